#pragma once

// Start-up timing for measuring how fast the window shows its first frame. With
// CORVANE_STARTUP_TRACE=1 every step is printed to standard error as
// "startup: <step> after <ms> ms", counted from the start of the process.
namespace startup {

// Remembers the time as the process start where the system cannot tell it; call first in main.
void markProcessStart();
void trace(const char* step);

} // namespace startup
