#pragma once

#include "host/engine.h"

// Opens a new console and points the standard output and error streams (and the engine's
// diagnostics) at it. Without a console, nothing changes.
void OpenDebugConsole(host::Engine& engine);
