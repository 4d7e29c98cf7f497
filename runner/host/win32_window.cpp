/*
 * Runs the life of a native window over the Platform. Open creates it, its messages come back
 * through WindowProcedure to HandleMessage, and Close or a destroy message ends it. Creation binds
 * the object to the window through the creation parameter and the user-data slot, so later
 * messages find the object. The object count and the class flag are shared by all windows and
 * decide when the window class is registered and unregistered.
 */
#include "win32_window.h"

#include "host_support.h"

#include <utility>

namespace host {

Win32Window::Win32Window(Platform& platform) : _platform(platform) { ++s_liveWindows; }

Win32Window::~Win32Window()
{
    // Lowered before Close, so that the last object's Close sees zero and unregisters the class.
    // The derived part is already gone here, so Close runs this class's own BeforeDestroy, not an
    // override.
    --s_liveWindows;
    // A window destroyed with its object no longer reaches the half-destroyed object.
    if (_window) _platform.SetUserData(_window, nullptr);
    Close();
}

bool Win32Window::Open(std::u16string_view title, Point origin, Size size)
{
    Close();
    if (!s_classRegistered) s_classRegistered = _platform.RegisterWindowClass();

    // At 144 DPI the scale is 1.5: an origin of 10 becomes 15 and a width of 1280 becomes 1920.
    const double scale = static_cast<double>(_platform.MonitorDpiNear(origin)) / kBaseDpi;
    const Point position{ScaleToDpi(origin.x, scale), ScaleToDpi(origin.y, scale)};
    const Size scaled{ScaleToDpi(size.width, scale), ScaleToDpi(size.height, scale)};
    // The creation message sets _window during this call; the returned handle only tells whether
    // creation succeeded.
    const WindowHandle window = _platform.CreateHostWindow(title, position, scaled, this);
    if (!window) return false;

    ApplyTitleBarTheme(_platform, window);
    return AfterCreate();
}

bool Win32Window::Reveal() { return _window && _platform.ShowNormal(_window); }

void Win32Window::BringToFront()
{
    if (_window) _platform.BringToFront(_window);
}

void Win32Window::Close()
{
    // Runs even when there is no window, and again when the destroy message closes once more, so
    // an override must bear repeated calls.
    BeforeDestroy();
    // Cleared first: destroying the window sends the destroy message, which closes again.
    if (WindowHandle window = std::exchange(_window, nullptr)) _platform.DestroyWindow(window);
    if (s_liveWindows == 0 && s_classRegistered) {
        _platform.UnregisterWindowClass();
        s_classRegistered = false;
    }
}

void Win32Window::AttachContent(WindowHandle content)
{
    _content = content;
    _platform.SetParent(content, _window);
    _platform.Move(content, ClientBounds());
    _platform.SetFocus(content);
}

Rect Win32Window::ClientBounds() const { return _window ? _platform.ClientRect(_window) : Rect{}; }

void Win32Window::SetExitOnClose(bool exitOnClose) { _exitOnClose = exitOnClose; }

LResult Win32Window::WindowProcedure(Platform& platform, WindowHandle window, Message message, WParam wparam,
                                     LParam lparam)
{
    if (message == msg::NonClientCreate) {
        auto* object = static_cast<Win32Window*>(platform.CreationParameter(lparam));
        platform.SetUserData(window, object);
        platform.EnableCaptionDpiScaling(window);
        if (object) object->_window = window;
        return platform.DefaultHandling(window, message, wparam, lparam);
    }
    if (auto* object = static_cast<Win32Window*>(platform.UserData(window)))
        return object->HandleMessage(window, message, wparam, lparam);
    return platform.DefaultHandling(window, message, wparam, lparam);
}

LResult Win32Window::HandleMessage(WindowHandle window, Message message, WParam wparam, LParam lparam)
{
    switch (message) {
    case msg::Destroy:
        // The window is already going: with the handle cleared, Close does its clean-up without
        // destroying it a second time.
        _window = nullptr;
        Close();
        if (_exitOnClose) _platform.PostQuit(0);
        return 0;
    // The lparam must hold the address of a Rect that stays valid until this call returns.
    case msg::DpiChanged: _platform.Move(window, *reinterpret_cast<const Rect*>(lparam)); return 0;
    case msg::Size:
        if (_content) _platform.Move(_content, ClientBounds());
        return 0;
    case msg::Activate:
        if (_content) _platform.SetFocus(_content);
        return 0;
    case msg::DwmColorizationColorChanged: ApplyTitleBarTheme(_platform, window); return 0;
    default: return _platform.DefaultHandling(window, message, wparam, lparam);
    }
}

bool Win32Window::AfterCreate() { return true; }

void Win32Window::BeforeDestroy() { }

} // namespace host
