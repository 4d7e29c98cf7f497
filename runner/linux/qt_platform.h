#pragma once

// The host's windowing layer on Qt: windows are QWindows (the handle is the QWindow*), sizes
// cross in physical pixels and are converted with the window's device pixel ratio, and the
// top-level window's events reach Win32Window::WindowProcedure as the matching messages:
// resize as size, focus-in as activate, a close request as close (whose default handling
// destroys the window, sending destroy), a screen with another DPI as DPI changed, and a change
// of the installed fonts as font change. There is no registry and no window-manager attribute:
// the title bar is the desktop's.
#include "host/platform.h"

#include <QObject>

class QtPlatform final : public QObject, public host::Platform {
public:
    QtPlatform();

    bool RegisterWindowClass() override;
    void UnregisterWindowClass() override;
    int MonitorDpiNear(host::Point point) override;
    host::WindowHandle CreateHostWindow(std::u16string_view title, host::Point position, host::Size size,
                                        void* creationParameter) override;
    void DestroyWindow(host::WindowHandle window) override;
    bool ShowNormal(host::WindowHandle window) override;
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
};
