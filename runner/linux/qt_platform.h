#pragma once

// The host's windowing layer on Qt. The host's top-level window is a frame (HostFrame) that
// has no native window of its own: the content attached to it (the Qt Quick view, a QWindow)
// becomes the top-level window itself, with the frame's title and geometry. A native child
// window is what Wayland cannot show here (a subsurface of a surface that never draws), and a
// single window is what every desktop expects. Sizes cross in physical pixels, converted with
// the window's device pixel ratio, and the content's events reach Win32Window::WindowProcedure
// as the frame's messages: resize as size, focus-in as activate, a close request as close
// (whose default handling destroys the window, sending destroy), a screen with another DPI as
// DPI changed, and a change of the installed fonts as font change. There is no registry and no
// window-manager attribute: the title bar is the desktop's.
#include "host/platform.h"

#include <QObject>
#include <QSet>

class HostFrame;
class QWindow;

class QtPlatform final : public QObject, public host::Platform {
public:
    QtPlatform();
    ~QtPlatform() override;

    bool RegisterWindowClass() override;
    void UnregisterWindowClass() override;
    int MonitorDpiNear(host::Point point) override;
    host::WindowHandle CreateHostWindow(std::u16string_view title, host::Point position, host::Size size,
                                        void* creationParameter) override;
    void DestroyWindow(host::WindowHandle window) override;
    bool ShowNormal(host::WindowHandle window) override;
    void BringToFront(host::WindowHandle window) override;
    void Move(host::WindowHandle window, const host::Rect& bounds) override;
    host::Rect ClientRect(host::WindowHandle window) override;
    void SetParent(host::WindowHandle child, host::WindowHandle parent) override;
    void SetFocus(host::WindowHandle window) override;
    void SetUserData(host::WindowHandle window, void* data) override;
    void* UserData(host::WindowHandle window) override;
    void* CreationParameter(host::LParam lparam) override;
    host::LResult DefaultHandling(host::WindowHandle window, host::Message message, host::WParam wparam,
                                  host::LParam lparam) override;
    std::optional<std::uint32_t> ReadUserDword(std::u16string_view key, std::u16string_view value) override;
    void SetWindowManagerAttribute(host::WindowHandle window, std::uint32_t attribute, bool value) override;
    void EnableCaptionDpiScaling(host::WindowHandle window) override;
    void PostQuit(int exitCode) override;
    std::optional<std::vector<std::u16string>> CommandLineArguments() override;

    // Delivers a message to a window through the host's window procedure.
    host::LResult Send(host::WindowHandle window, host::Message message, host::WParam wparam, host::LParam lparam);

private:
    // Handles are frames (made by CreateHostWindow) or QWindows (the content).
    HostFrame* frameOf(host::WindowHandle handle) const;
    // The window on screen: a frame's content, or the QWindow itself.
    QWindow* windowOf(host::WindowHandle handle) const;
    // The frame whose top-level window `window` is, if any.
    HostFrame* adoptedBy(const QWindow* window) const;

    QSet<void*> _frames;
};
