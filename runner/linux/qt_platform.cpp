#include "qt_platform.h"

#include "host/win32_window.h"
#include "qt/startup_trace.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace {

int dpiOf(const QScreen* screen) { return qRound(host::kBaseDpi * (screen ? screen->devicePixelRatio() : 1.0)); }

// The host's top-level window: carries the user-data slot and turns its events into messages.
class HostQWindow final : public QWindow {
public:
    explicit HostQWindow(QtPlatform& platform) : _platform(platform), _dpi(dpiOf(screen()))
    {
        connect(this, &QWindow::screenChanged, this, &HostQWindow::screenMoved);
        connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this,
                [this] { _platform.Send(this, host::msg::FontChange, 0, 0); });
    }

    void* userData = nullptr;

    // Makes the window (and so the view inside it) one of the application's accessible windows.
    QAccessibleInterface* accessibleRoot() const override
    {
        return QAccessible::queryAccessibleInterface(const_cast<HostQWindow*>(this));
    }

protected:
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Resize: {
            const qreal ratio = devicePixelRatio();
            const auto width = static_cast<host::LParam>(std::lround(this->width() * ratio));
            const auto height = static_cast<host::LParam>(std::lround(this->height() * ratio));
            _platform.Send(this, host::msg::Size, 0, (height << 16) | (width & 0xFFFF));
            break;
        }
        case QEvent::FocusIn: _platform.Send(this, host::msg::Activate, 1, 0); break;
        case QEvent::Close:
            // The close request is the host's to act on: by default it destroys the window.
            event->ignore();
            _platform.Send(this, host::msg::Close, 0, 0);
            return true;
        default: break;
        }
        return QWindow::event(event);
    }

private:
    void screenMoved(QScreen* screen)
    {
        const int dpi = dpiOf(screen);
        if (!screen || dpi == _dpi) return;
        _dpi = dpi;
        // The suggested rectangle keeps the window's logical geometry at the new scale.
        const qreal ratio = screen->devicePixelRatio();
        const QRect g = geometry();
        host::Rect suggested{int(std::lround(g.x() * ratio)), int(std::lround(g.y() * ratio)),
                             int(std::lround((g.x() + g.width()) * ratio)),
                             int(std::lround((g.y() + g.height()) * ratio))};
        _platform.Send(this, host::msg::DpiChanged, host::WParam(dpi) << 16 | host::WParam(dpi),
                       reinterpret_cast<host::LParam>(&suggested));
    }

    QtPlatform& _platform;
    int _dpi;
};

// The host window as assistive tools (AT-SPI) see it: a window named by its title whose
// children are the windows embedded in it (the Qt Quick view). Without it the view, a child
// window, is not reachable from the application's accessible object at all.
class HostWindowAccessible final : public QAccessibleInterface {
public:
    explicit HostWindowAccessible(QWindow* window) : _window(window) { }

    bool isValid() const override { return !_window.isNull(); }
    QObject* object() const override { return _window; }
    QWindow* window() const override { return _window; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
    int childCount() const override { return int(embedded().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QWindow*> windows = embedded();
        return index >= 0 && index < windows.size() ? QAccessible::queryAccessibleInterface(windows[index]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? int(embedded().indexOf(child->window())) : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (QWindow* window : embedded()) {
            if (QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(window);
        }
        return nullptr;
    }

    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name && _window ? _window->title() : QString();
    }
    void setText(QAccessible::Text, const QString&) override { }

    QRect rect() const override
    {
        return _window ? QRect(_window->mapToGlobal(QPoint(0, 0)), _window->size()) : QRect();
    }

    QAccessible::Role role() const override { return QAccessible::Window; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !_window || !_window->isVisible();
        state.active = _window && _window->isActive();
        return state;
    }

private:
    QList<QWindow*> embedded() const
    {
        QList<QWindow*> windows;
        if (!_window) return windows;
        for (QWindow* window : _window->findChildren<QWindow*>(Qt::FindDirectChildrenOnly)) {
            if (QAccessible::queryAccessibleInterface(window)) windows.append(window);
        }
        return windows;
    }

    QPointer<QWindow> _window;
};

QAccessibleInterface* hostWindowAccessible(const QString&, QObject* object)
{
    auto* window = dynamic_cast<HostQWindow*>(object);
    return window ? new HostWindowAccessible(window) : nullptr;
}

QWindow* windowOf(host::WindowHandle handle) { return static_cast<QWindow*>(handle); }

// Physical pixels to Qt's device-independent ones.
QRect toLogical(const host::Rect& r, qreal ratio)
{
    return QRect(qRound(r.left / ratio), qRound(r.top / ratio), qRound(r.Width() / ratio), qRound(r.Height() / ratio));
}

} // namespace

QtPlatform::QtPlatform() { QAccessible::installFactory(hostWindowAccessible); }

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
    auto* window = new HostQWindow(*this);
    window->setTitle(QString::fromUtf16(title.data(), qsizetype(title.size())));
    Send(window, host::msg::NonClientCreate, 0, reinterpret_cast<host::LParam>(creationParameter));
    QScreen* screen = QGuiApplication::screenAt(QPoint(position.x, position.y));
    if (screen) window->setScreen(screen);
    window->setGeometry(toLogical({position.x, position.y, position.x + size.width, position.y + size.height},
                                  window->devicePixelRatio()));
    return window;
}

void QtPlatform::DestroyWindow(host::WindowHandle handle)
{
    QWindow* window = windowOf(handle);
    Send(window, host::msg::Destroy, 0, 0);
    if (auto* host = dynamic_cast<HostQWindow*>(window)) host->userData = nullptr;
    window->hide();
    // The window may be destroyed from inside one of its own events.
    window->deleteLater();
}

bool QtPlatform::ShowNormal(host::WindowHandle handle)
{
    QWindow* window = windowOf(handle);
    const bool wasVisible = window->isVisible();
    window->showNormal();
    startup::trace("window shown");
    return wasVisible;
}

void QtPlatform::Move(host::WindowHandle handle, const host::Rect& bounds)
{
    QWindow* window = windowOf(handle);
    window->setGeometry(toLogical(bounds, window->devicePixelRatio()));
}

host::Rect QtPlatform::ClientRect(host::WindowHandle handle)
{
    const QWindow* window = windowOf(handle);
    const qreal ratio = window->devicePixelRatio();
    return {0, 0, int(std::lround(window->width() * ratio)), int(std::lround(window->height() * ratio))};
}

void QtPlatform::SetParent(host::WindowHandle child, host::WindowHandle parent)
{
    QWindow* content = windowOf(child);
    content->setParent(windowOf(parent));
    // An embedded child is visible inside its parent: it shows when the parent does.
    content->setVisible(true);
}

void QtPlatform::SetFocus(host::WindowHandle window) { windowOf(window)->requestActivate(); }

void QtPlatform::SetUserData(host::WindowHandle window, void* data)
{
    if (auto* host = dynamic_cast<HostQWindow*>(windowOf(window))) host->userData = data;
}

void* QtPlatform::UserData(host::WindowHandle window)
{
    auto* host = dynamic_cast<HostQWindow*>(windowOf(window));
    return host ? host->userData : nullptr;
}

void* QtPlatform::CreationParameter(host::LParam lparam) { return reinterpret_cast<void*>(lparam); }

host::LResult QtPlatform::DefaultHandling(host::WindowHandle window, host::Message message, host::WParam, host::LParam)
{
    if (message == host::msg::Close) DestroyWindow(window);
    return 0;
}

std::optional<std::uint32_t> QtPlatform::ReadUserDword(std::u16string_view, std::u16string_view)
{
    return std::nullopt;
}

void QtPlatform::SetWindowManagerAttribute(host::WindowHandle, std::uint32_t, bool) { }

void QtPlatform::EnableCaptionDpiScaling(host::WindowHandle) { }

void QtPlatform::PostQuit(int exitCode)
{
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
    return host::Win32Window::WindowProcedure(*this, window, message, wparam, lparam);
}
