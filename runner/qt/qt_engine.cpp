#include "qt_engine.h"

#include "startup_trace.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QPointer>
#include <QQuickView>
#include <QScreen>

#include <iostream>
#include <utility>

namespace {

using AppEntry = void (*)(QQuickView* view, void (*done)(int status, void* context), void* context);

// The background the window shows before the screens paint over it.
const QColor kBackground(0x12, 0x12, 0x12);

// A QQuickView running the application.
//
// "Next frame" on a hidden window: a window that is not mapped draws nothing (on X11 nothing
// renders into an unmapped window; on Windows a hidden window gets no paint), so while the view
// is not exposed its next frame counts as drawn once the application has built its whole scene
// (screens loaded, dark background set). The host then shows the window, and the frame is drawn
// right after mapping, already complete. Once the view is exposed, the next frame is the next
// frameSwapped.
class QtViewController final : public QObject, public host::ViewController {
public:
    explicit QtViewController(std::function<void(int)> onAppFailure) : _onAppFailure(std::move(onAppFailure)) { }

    ~QtViewController() override { delete _view.data(); }

    bool start(const QString& libraryPath, int width, int height)
    {
        _library.setFileName(libraryPath);
        auto entry = reinterpret_cast<AppEntry>(_library.resolve("corvane_app_main"));
        if (!entry) {
            std::cerr << "Cannot start the application library: " << _library.errorString().toStdString() << std::endl;
            return false;
        }

        _view = new QQuickView;
        _view->setColor(kBackground);
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        const qreal ratio = _view->screen() ? _view->screen()->devicePixelRatio() : 1.0;
        _view->resize(qRound(width / ratio), qRound(height / ratio));
        QObject::connect(_view, &QQuickWindow::frameSwapped, this, &QtViewController::frameSwapped);

        // The application reports once, perhaps after this object is gone.
        auto* self = new QPointer<QtViewController>(this);
        entry(
            _view,
            [](int status, void* context) {
                auto* guard = static_cast<QPointer<QtViewController>*>(context);
                if (QtViewController* controller = *guard) controller->appStarted(status);
                delete guard;
            },
            self);
        return true;
    }

    bool HasEngine() const override { return _view; }

    host::WindowHandle ViewWindow() const override
    {
        if (!_view) return nullptr;
#ifdef Q_OS_WIN
        return reinterpret_cast<host::WindowHandle>(_view->winId());
#else
        return static_cast<QWindow*>(_view.data());
#endif
    }

    void SetNextFrameCallback(std::function<void()> callback) override
    {
        _nextFrame = std::move(callback);
        reportIfHiddenAndReady();
    }

    void ForceRedraw() override
    {
        if (_view && _view->isExposed()) _view->update();
        else reportIfHiddenAndReady();
    }

    std::optional<host::LResult> HandleTopLevelMessage(host::WindowHandle, host::Message, host::WParam,
                                                       host::LParam) override
    {
        // The view receives its own input and paint events from Qt; the top-level window's
        // messages are the host's.
        return std::nullopt;
    }

    void ReloadSystemFonts() override
    {
        // Qt reads the installed fonts through its own font database, and the screens use the
        // fonts built into the application.
    }

private:
    void appStarted(int status)
    {
        if (status != 0) {
            if (_onAppFailure) _onAppFailure(status);
            return;
        }
        _sceneReady = true;
        startup::trace("scene ready");
        reportIfHiddenAndReady();
    }

    void reportIfHiddenAndReady()
    {
        if (!_nextFrame || !_sceneReady || !_view || _view->isExposed()) return;
        QMetaObject::invokeMethod(this, &QtViewController::runNextFrameCallback, Qt::QueuedConnection);
    }

    void frameSwapped()
    {
        if (!_firstFrameSwapped) {
            _firstFrameSwapped = true;
            startup::trace("first frame");
        }
        runNextFrameCallback();
    }

    void runNextFrameCallback()
    {
        if (auto callback = std::exchange(_nextFrame, {})) callback();
    }

    std::function<void(int)> _onAppFailure;
    QLibrary _library;
    QPointer<QQuickView> _view;
    std::function<void()> _nextFrame;
    bool _sceneReady = false;
    bool _firstFrameSwapped = false;
};

} // namespace

QtEngine::QtEngine(std::function<void(int)> onAppFailure) : _onAppFailure(std::move(onAppFailure)) { }

std::unique_ptr<host::ViewController> QtEngine::CreateViewController(const host::EngineSettings& settings, int width,
                                                                     int height)
{
    const QString library = QString::fromStdU16String(settings.appLibrary);
    const QString path = QDir::isAbsolutePath(library)
        ? library
        : QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + library);
    auto controller = std::make_unique<QtViewController>(_onAppFailure);
    if (!controller->start(path, width, height)) return nullptr;
    return controller;
}

void QtEngine::ResyncOutputStreams()
{
    // Qt writes its diagnostics through the C standard streams, which the console reopened.
}
