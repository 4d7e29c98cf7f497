/*
 * Carries the program from its console to its exit code. Settings and window are built from the
 * arguments, the caller's hook sees the window once it is open, and the message loop then runs
 * until a quit message arrives.
 */
#include "program.h"

#include "console.h"
#include "host/host_support.h"
#include "host/host_window.h"

#include <windows.h>

#include <objbase.h>

#include <memory>
#include <utility>

int RunProgram(host::Platform& platform, host::Engine& engine, std::u16string appLibrary,
               const std::function<void(host::HostWindow&)>& opened)
{
    // Started from a console, the diagnostics go to it; under a debugger without one, to a new one.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) OpenDebugConsole(engine);

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    host::EngineSettings settings{std::move(appLibrary), host::CollectArguments(platform)};
    auto window = std::make_unique<host::HostWindow>(platform, engine, settings);
    if (!window->Open(u"CorvaneApp", {10, 10}, {1280, 720})) {
        window.reset();
        CoUninitialize();
        return 1;
    }
    window->SetExitOnClose(true);
    if (opened) opened(*window);

    MSG message{};
    BOOL got = 0;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error, so a plain truth test would loop on
    // errors; after -1, wParam is not used and the result is 1.
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    window.reset();
    return got == 0 ? static_cast<int>(message.wParam) : 1;
}
