// CorvaneApp on Linux: the host window over Qt's windowing, running the application library in
// Qt Quick. The window stays hidden until the application has built its screens.
#include "host/command_line.h"
#include "host/host_support.h"
#include "host/host_window.h"
#include "qt/qt_engine.h"
#include "qt/scene_graph_backend.h"
#include "qt/single_instance.h"
#include "qt/startup_trace.h"
#include "qt_platform.h"
#include "seatless_wayland.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <malloc.h>

namespace {

// CORVANE_APP_LIBRARY points the host at another application library (for tests); by default
// the library lies in ../lib beside the executable's folder.
std::u16string appLibrary()
{
    if (const char* path = std::getenv("CORVANE_APP_LIBRARY"); path && *path)
        return QString::fromLocal8Bit(path).toStdU16String();
    return u"../lib/" CORVANE_APP_LIBRARY_NAME;
}

// --version and --help are answered before anything touches a display.
bool answeredWithoutWindow(int argc, char* argv[])
{
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    switch (host::RequestOf(arguments)) {
    case host::CommandLineRequest::Version: std::cout << host::VersionText("CorvaneApp", CORVANE_APP_VERSION); break;
    case host::CommandLineRequest::Help: std::cout << host::HelpText("CorvaneApp"); break;
    case host::CommandLineRequest::Run: return false;
    }
    std::cout.flush();
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    startup::markProcessStart();
    if (answeredWithoutWindow(argc, argv)) return 0;
#ifdef __GLIBC__
    // Pictures (a window-sized backdrop is 3.5 MiB) come and go while the player moves: blocks
    // this large are mapped and returned to the system when freed, instead of staying in the
    // heap once glibc's moving threshold has grown past them.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    QGuiApplication::setOrganizationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationName(QStringLiteral("CorvaneApp"));
    // The app id on Wayland (and the desktop-file hint on X11): the name of the desktop entry,
    // so that the desktop shows the entry's name and icon for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral(CORVANE_DESKTOP_FILE_NAME));
    const bool composeInput = chooseComposeInputWithoutSeat();
    QGuiApplication app(argc, argv);
    if (composeInput) qunsetenv("QT_IM_MODULE");
    // A second launch hands its arguments to the program already running and ends, before
    // anything of the application (its downloads, its media session) starts.
    SingleInstance instance(QStringLiteral("CorvaneApp"));
    if (const auto exitCode = claimForThisLaunch(instance)) return *exitCode;
    applySceneGraphBackend();
    // Only the host window's destroy message ends the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    QtPlatform platform;
    QtEngine engine([&platform](int status) { platform.PostQuit(status); });
    host::HostWindow window(platform, engine, {appLibrary(), host::CollectArguments(platform)});
    if (!window.Open(u"CorvaneApp", {10, 10}, {1280, 720})) return 1;
    window.SetExitOnClose(true);
    raiseOnActivation(instance, window);
    const int exitCode = QGuiApplication::exec();
    // The destroyed native window is deleted once its own events are done.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return exitCode;
}
