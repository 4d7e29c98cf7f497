#pragma once

#include "host/engine.h"

#include <string>

// The Windows program: console, COM, the host window with the engine, and the message loop
// until the window is closed. Returns the process's exit code.
int RunProgram(host::Platform& platform, host::Engine& engine, std::u16string appLibrary);
