#pragma once

// The executable's icon group.
#define IDI_APP_ICON 101
