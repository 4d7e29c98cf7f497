// CorvaneApp.exe: the Win32 host window running the application library in Qt Quick.
#include "host/command_line.h"
#include "host/host_support.h"
#include "host/host_window.h"
#include "program.h"
#include "qt/qt_engine.h"
#include "qt/scene_graph_backend.h"
#include "qt/single_instance.h"
#include "qt/startup_trace.h"
#include "win32_platform.h"

#include <QGuiApplication>
#include <QWindow>

#include <windows.h>

namespace {

// Embeds the Qt Quick view through Qt, so that Qt knows its window is a child of the host's.
class QtEmbeddingPlatform final : public Win32Platform {
public:
    void SetParent(host::WindowHandle child, host::WindowHandle parent) override
    {
        for (QWindow* window : QGuiApplication::allWindows()) {
            if (window->handle() && window->winId() == reinterpret_cast<WId>(child)) {
                window->setParent(QWindow::fromWinId(reinterpret_cast<WId>(parent)));
                window->setVisible(true);
                return;
            }
        }
        Win32Platform::SetParent(child, parent);
    }
};

// --version and --help are answered before anything touches a display: where the output is
// redirected to, or else on the console the program was started from.
bool answeredWithoutWindow(host::Platform& platform)
{
    std::string text;
    switch (host::RequestOf(host::CollectArguments(platform))) {
    case host::CommandLineRequest::Version: text = host::VersionText("CorvaneApp", CORVANE_APP_VERSION); break;
    case host::CommandLineRequest::Help: text = host::HelpText("CorvaneApp"); break;
    case host::CommandLineRequest::Run: return false;
    }
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if ((!out || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS))
        out = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD written = 0;
    if (out && out != INVALID_HANDLE_VALUE) WriteFile(out, text.data(), DWORD(text.size()), &written, nullptr);
    return true;
}

} // namespace

int APIENTRY wWinMain(_In_ HINSTANCE, _In_opt_ HINSTANCE, _In_ wchar_t*, _In_ int)
{
    startup::markProcessStart();
    {
        Win32Platform commandLine;
        if (answeredWithoutWindow(commandLine)) return 0;
    }
    QGuiApplication::setOrganizationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationName(QStringLiteral("CorvaneApp"));
    // Qt reads the real command line itself on Windows.
    int argc = 1;
    char program[] = "CorvaneApp";
    char* argv[] = {program, nullptr};
    QGuiApplication app(argc, argv);
    // A second launch hands its arguments to the program already running and ends, before
    // anything of the application (its downloads, its media session) starts.
    SingleInstance instance(QStringLiteral("CorvaneApp"));
    if (const auto exitCode = claimForThisLaunch(instance)) return *exitCode;
    QGuiApplication::setQuitOnLastWindowClosed(false);
    applySceneGraphBackend();

    QtEmbeddingPlatform platform;
    QtEngine engine([&platform](int status) { platform.PostQuit(status); });
    // The application library lies in "data" beside the executable.
    return RunProgram(platform, engine, u"data\\" CORVANE_APP_LIBRARY_NAME,
                      [&instance](host::HostWindow& window) { raiseOnActivation(instance, window); });
}
