// CorvaneApp: the host program. It opens the main window, starts the UI engine with the
// application library and shows the window once the application has built its screens.
#include <QDir>
#include <QGuiApplication>
#include <QLibrary>
#include <QQuickView>

#include <iostream>

namespace {

using AppEntry = void (*)(QQuickView*, void (*)(int, void*), void*);

// Tries ../lib first, then the program's own folder: for a program in /opt/app/bin that is
// /opt/app/lib, then /opt/app/bin. With neither file there, the bare name is returned, which
// leaves the search to the system's loader. Needs the application object, which applicationDirPath
// relies on.
QString appLibraryPath()
{
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {here + QStringLiteral("/../lib/"), here + QStringLiteral("/")}) {
        const QString path = QDir::cleanPath(candidate + QStringLiteral(CORVANE_APP_LIBRARY));
        if (QFileInfo::exists(path)) return path;
    }
    return QStringLiteral(CORVANE_APP_LIBRARY);
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication::setOrganizationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationName(QStringLiteral("CorvaneApp"));
    QGuiApplication app(argc, argv);

    QLibrary library(appLibraryPath());
    // resolve loads the library on demand, so a null entry means either a failed load or a missing
    // symbol; errorString tells which.
    auto entry = reinterpret_cast<AppEntry>(library.resolve("corvane_app_main"));
    if (!entry) {
        std::cerr << "Failed to create view controller." << std::endl;
        std::cerr << library.errorString().toStdString() << std::endl;
        return 1;
    }

    // Declared after app, so it is destroyed before it, as a window must be.
    QQuickView view;
    view.setTitle(QStringLiteral("CorvaneApp"));
    view.setColor(QColor(0x12, 0x12, 0x12));
    view.resize(1280, 720);

    struct Startup {
        QQuickView* view;
    } startup{&view};
    // The entry point takes a plain function pointer, so the lambda captures nothing and gets the
    // view through context. startup lives in main's frame, which lasts until app.exec returns.
    entry(&view, [](int status, void* context) {
        auto* s = static_cast<Startup*>(context);
        if (status != 0) {
            QCoreApplication::exit(status);
            return;
        }
        s->view->show();
    }, &startup);

    return app.exec();
}
