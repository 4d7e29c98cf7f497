// CorvaneApp on Linux: the host window over Qt's windowing, running the application library in
// Qt Quick. The window stays hidden until the application has built its screens.
#include "host/host_support.h"
#include "host/host_window.h"
#include "qt/qt_engine.h"
#include "qt/startup_trace.h"
#include "qt_platform.h"

#include <QGuiApplication>

#include <cstdlib>

namespace {

// CORVANE_APP_LIBRARY points the host at another application library (for tests); by default
// the library lies in ../lib beside the executable's folder.
std::u16string appLibrary()
{
    if (const char* path = std::getenv("CORVANE_APP_LIBRARY"); path && *path)
        return QString::fromLocal8Bit(path).toStdU16String();
    return u"../lib/" CORVANE_APP_LIBRARY_NAME;
}

} // namespace

int main(int argc, char* argv[])
{
    startup::markProcessStart();
    QGuiApplication::setOrganizationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationName(QStringLiteral("CorvaneApp"));
    QGuiApplication app(argc, argv);
    // Only the host window's destroy message ends the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    QtPlatform platform;
    QtEngine engine([&platform](int status) { platform.PostQuit(status); });
    host::HostWindow window(platform, engine, {appLibrary(), host::CollectArguments(platform)});
    if (!window.Open(u"CorvaneApp", {10, 10}, {1280, 720})) return 1;
    window.SetExitOnClose(true);
    const int exitCode = QGuiApplication::exec();
    // The destroyed native window is deleted once its own events are done.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return exitCode;
}
