/*
 * Carries the host's window calls over to Qt and Qt's events back to the host. CreateHostWindow
 * makes a HostFrame whose address is the handle, and SetParent later gives it the QWindow that
 * appears on screen. From then on the frame filters that window's events and passes them through
 * Send to the host's window procedure, whose handlers call back into this platform. The set of
 * frames tells frame handles from QWindow handles, so nearly every operation starts with a lookup
 * in it.
 */
#include "qt_platform.h"

#include "host/win32_window.h"
#include "qt/startup_trace.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace {

// A missing screen counts as 100 %; a ratio of 1.25 gives 120 DPI.
int dpiOf(const QScreen* screen) { return qRound(host::kBaseDpi * (screen ? screen->devicePixelRatio() : 1.0)); }

// Physical pixels to Qt's device-independent ones.
QRect toLogical(const host::Rect& r, qreal ratio)
{
    // Position and size are rounded separately: at ratio 1.5, left 15 and right 1935 give x 10 and
    // width 1280.
    return QRect(qRound(r.left / ratio), qRound(r.top / ratio), qRound(r.Width() / ratio), qRound(r.Height() / ratio));
}

host::Rect toPhysical(const QRect& r, qreal ratio)
{
    // Rounds the edges, not the size, so rectangles that touch in logical pixels still touch in
    // physical ones. At ratio 1.5, x 1 and width 1 give left 2 and right 3, a width of 1, where
    // the width alone would round to 2.
    return {int(std::lround(r.x() * ratio)), int(std::lround(r.y() * ratio)),
            int(std::lround((r.x() + r.width()) * ratio)), int(std::lround((r.y() + r.height()) * ratio))};
}

} // namespace

// The host's top-level window. Until the content is attached it only keeps what the host set
// on it (title, screen, geometry); the content window then becomes the top-level window itself,
// with that title and geometry, and its events reach the host as the frame's messages.
class HostFrame final : public QObject {
public:
    HostFrame(QtPlatform& platform, const QString& title, QScreen* screen)
        : _platform(platform), _title(title), _screen(screen), _dpi(dpiOf(screen))
    {
        // The frame is the connection's context, so Qt drops the connection when the frame is
        // deleted.
        connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this,
                [this] { _platform.Send(this, host::msg::FontChange, 0, 0); });
    }

    void* userData = nullptr;

    QWindow* content() const { return _content; }
    qreal ratio() const
    {
        // Before there is content, the chosen screen's ratio stands in, so the geometry set at
        // creation is already converted at that screen's scale.
        return _content ? _content->devicePixelRatio() : (_screen ? _screen->devicePixelRatio() : 1.0);
    }
    QRect geometry() const { return _content ? _content->geometry() : _geometry; }

    void setGeometry(const QRect& geometry)
    {
        // Kept even without content, because adopt applies it later.
        _geometry = geometry;
        if (_content) _content->setGeometry(geometry);
    }

    void adopt(QWindow* content)
    {
        if (_content) _content->removeEventFilter(this);
        _content = content;
        // The filter and the screen connection follow these settings, so events sent while they
        // are applied do not reach the host as size or DPI messages.
        content->setTitle(_title);
        if (_screen) content->setScreen(_screen);
        content->setGeometry(_geometry);
        content->installEventFilter(this);
        connect(content, &QWindow::screenChanged, this, &HostFrame::screenMoved);
    }

    void release()
    {
        // The content may be gone already: the host can delete it while handling the destroy
        // message, and the QPointer then reads null.
        if (!_content) return;
        _content->removeEventFilter(this);
        disconnect(_content, nullptr, this, nullptr);
        _content->hide();
        _content = nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != _content) return false;
        switch (event->type()) {
        case QEvent::Resize: {
            const host::Rect client = _platform.ClientRect(this);
            // The height goes in the upper half and the width in the low 16 bits: 1280 by 720
            // gives 0x02D00500. Win32Window does not read it but asks for ClientBounds.
            _platform.Send(this, host::msg::Size, 0, (host::LParam(client.Height()) << 16) | (client.Width() & 0xFFFF));
            break;
        }
        case QEvent::FocusIn: _platform.Send(this, host::msg::Activate, 1, 0); break;
        case QEvent::Close:
            // The close request is the host's to act on (by default it destroys the window, and
            // with it the content); it is handled once the content's own event is over.
            event->ignore();
            QMetaObject::invokeMethod(
                this, [this] { _platform.Send(this, host::msg::Close, 0, 0); }, Qt::QueuedConnection);
            // Keeps the event from the window itself, so the content is not closed before the host
            // has decided.
            return true;
        default: break;
        }
        return false;
    }

private:
    void screenMoved(QScreen* screen)
    {
        const int dpi = dpiOf(screen);
        if (!screen || dpi == _dpi) return;
        // Stored before sending, since the move that answers the message may change the screen
        // again and come back here.
        _dpi = dpi;
        // The suggested rectangle keeps the window's logical geometry at the new scale.
        host::Rect suggested = toPhysical(geometry(), screen->devicePixelRatio());
        // Send returns only after the host has handled the message, so the address of the local
        // rectangle stays valid while it is used. The DPI fills both halves of the wparam: 144
        // gives 0x00900090.
        _platform.Send(this, host::msg::DpiChanged, host::WParam(dpi) << 16 | host::WParam(dpi),
                       reinterpret_cast<host::LParam>(&suggested));
    }

    QtPlatform& _platform;
    QString _title;
    QPointer<QScreen> _screen;
    // In logical pixels; once content is attached, geometry() reads the content's own geometry
    // instead.
    QRect _geometry;
    QPointer<QWindow> _content;
    int _dpi;
};

QtPlatform::QtPlatform() = default;

QtPlatform::~QtPlatform() = default;

HostFrame* QtPlatform::frameOf(host::WindowHandle handle) const
{
    // Looks the address up without reading through it, so the handle of a frame already removed
    // gives null.
    return _frames.contains(handle) ? static_cast<HostFrame*>(handle) : nullptr;
}

QWindow* QtPlatform::windowOf(host::WindowHandle handle) const
{
    if (HostFrame* frame = frameOf(handle)) return frame->content();
    // Whatever is not in the set is taken for a QWindow, so the handle must be a live one or null.
    return static_cast<QWindow*>(handle);
}

HostFrame* QtPlatform::adoptedBy(const QWindow* window) const
{
    for (void* handle : _frames) {
        auto* frame = static_cast<HostFrame*>(handle);
        // The null check keeps a frame that has no content yet from matching a null window.
        if (window && frame->content() == window) return frame;
    }
    return nullptr;
}

bool QtPlatform::RegisterWindowClass() { return true; }

void QtPlatform::UnregisterWindowClass() { }

int QtPlatform::MonitorDpiNear(host::Point point)
{
    QScreen* screen = QGuiApplication::screenAt(QPoint(point.x, point.y));
    return dpiOf(screen ? screen : QGuiApplication::primaryScreen());
}

host::WindowHandle QtPlatform::CreateHostWindow(std::u16string_view title, host::Point position, host::Size size,
                                                void* creationParameter)
{
    QScreen* screen = QGuiApplication::screenAt(QPoint(position.x, position.y));
    if (!screen) screen = QGuiApplication::primaryScreen();
    auto* frame = new HostFrame(*this, QString::fromUtf16(title.data(), qsizetype(title.size())), screen);
    // Must come before the first message: the host stores its object with SetUserData, which finds
    // the frame only through the set.
    _frames.insert(frame);
    Send(frame, host::msg::NonClientCreate, 0, reinterpret_cast<host::LParam>(creationParameter));
    frame->setGeometry(
        toLogical({position.x, position.y, position.x + size.width, position.y + size.height}, frame->ratio()));
    return frame;
}

void QtPlatform::DestroyWindow(host::WindowHandle handle)
{
    HostFrame* frame = frameOf(handle);
    if (!frame) {
        // A handle that is not a frame is hidden, not deleted, and gets no destroy message.
        if (QWindow* window = windowOf(handle)) window->hide();
        return;
    }
    // Sent while the frame is still in the set and holds its user data; otherwise the message
    // would not reach the host's object.
    Send(frame, host::msg::Destroy, 0, 0);
    frame->userData = nullptr;
    frame->release();
    _frames.remove(frame);
    // The window may be destroyed from inside one of its own messages.
    frame->deleteLater();
}

bool QtPlatform::ShowNormal(host::WindowHandle handle)
{
    // Null until content is attached: a frame alone has nothing to show.
    QWindow* window = windowOf(handle);
    if (!window) return false;
    const bool wasVisible = window->isVisible();
    window->showNormal();
    startup::trace("window shown");
    return wasVisible;
}

void QtPlatform::BringToFront(host::WindowHandle handle)
{
    QWindow* window = windowOf(handle);
    if (!window || !window->isVisible()) return;
    // Clears only the minimised flag, so a window that was also maximised stays so.
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->raise();
    window->requestActivate();
}

void QtPlatform::Move(host::WindowHandle handle, const host::Rect& bounds)
{
    if (HostFrame* frame = frameOf(handle)) {
        frame->setGeometry(toLogical(bounds, frame->ratio()));
        return;
    }
    // Answering a size message asks for the size the content already has, so the exchange settles:
    // at ratio 1.25, a width of 801 is reported as 1001 and converts back to 801.
    QWindow* window = windowOf(handle);
    // Content that is its frame's top-level window fills it: only its size follows.
    if (adoptedBy(window)) window->resize(toLogical(bounds, window->devicePixelRatio()).size());
    else window->setGeometry(toLogical(bounds, window->devicePixelRatio()));
}

host::Rect QtPlatform::ClientRect(host::WindowHandle handle)
{
    HostFrame* frame = frameOf(handle);
    const QWindow* window = windowOf(handle);
    const qreal ratio = frame ? frame->ratio() : window->devicePixelRatio();
    const QSize size = frame ? frame->geometry().size() : window->size();
    return {0, 0, int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio))};
}

void QtPlatform::SetParent(host::WindowHandle child, host::WindowHandle parent)
{
    // No native child window: Wayland would make it a subsurface that is never drawn. The content
    // becomes the frame's top-level window instead, showing when the frame does.
    if (HostFrame* frame = frameOf(parent)) frame->adopt(windowOf(child));
    else windowOf(child)->setParent(windowOf(parent));
}

void QtPlatform::SetFocus(host::WindowHandle handle)
{
    QWindow* window = windowOf(handle);
    // An active window is left alone: its own focus-in leads here through the activate message and
    // would otherwise request activation again.
    if (window && !window->isActive()) window->requestActivate();
}

void QtPlatform::SetUserData(host::WindowHandle window, void* data)
{
    if (HostFrame* frame = frameOf(window)) frame->userData = data;
}

void* QtPlatform::UserData(host::WindowHandle window)
{
    HostFrame* frame = frameOf(window);
    return frame ? frame->userData : nullptr;
}

void* QtPlatform::CreationParameter(host::LParam lparam) { return reinterpret_cast<void*>(lparam); }

host::LResult QtPlatform::DefaultHandling(host::WindowHandle window, host::Message message, host::WParam, host::LParam)
{
    if (message == host::msg::Close) DestroyWindow(window);
    return 0;
}

std::optional<std::uint32_t> QtPlatform::ReadUserDword(std::u16string_view, std::u16string_view)
{
    // With no value to read, ApplyTitleBarTheme returns before it sets an attribute.
    return std::nullopt;
}

void QtPlatform::SetWindowManagerAttribute(host::WindowHandle, std::uint32_t, bool) { }

void QtPlatform::EnableCaptionDpiScaling(host::WindowHandle) { }

void QtPlatform::PostQuit(int exitCode)
{
    // Queued, because exit has no effect before the event loop runs; a quit posted earlier takes
    // effect once it does.
    QMetaObject::invokeMethod(
        qApp, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

std::optional<std::vector<std::u16string>> QtPlatform::CommandLineArguments()
{
    std::vector<std::u16string> arguments;
    for (const QString& argument : QCoreApplication::arguments()) arguments.push_back(argument.toStdU16String());
    return arguments;
}

host::LResult QtPlatform::Send(host::WindowHandle window, host::Message message, host::WParam wparam,
                               host::LParam lparam)
{
    // Runs the host's handler directly, before returning. The handler may destroy the window,
    // which is why frames are deleted later and not at once.
    return host::Win32Window::WindowProcedure(*this, window, message, wparam, lparam);
}
