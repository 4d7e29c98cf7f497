#pragma once

#include "host/engine.h"

#include <functional>
#include <string>

namespace host {
class HostWindow;
}

// The Windows program: console, COM, the host window with the engine, and the message loop
// until the window is closed. `opened` (optional) runs once the window is open. Returns the
// process's exit code.
int RunProgram(host::Platform& platform, host::Engine& engine, std::u16string appLibrary,
               const std::function<void(host::HostWindow&)>& opened = {});
