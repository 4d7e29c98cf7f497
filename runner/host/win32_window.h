#pragma once

#include "platform.h"

#include <string_view>

namespace host {

// The native top-level window: owns its window handle and at most one child (the content), and
// turns the window's messages into calls of HandleMessage. Every system call goes through the
// Platform, so the same logic runs over Win32, over Qt's windowing and over a test double.
class Win32Window {
public:
    explicit Win32Window(Platform& platform);
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Virtual operations, in slot order: the destructor, HandleMessage, AfterCreate, BeforeDestroy.
    virtual ~Win32Window();

    // Creates the hidden native window at `origin` with `size`, both in logical pixels scaled
    // to the DPI of the nearest monitor. True when the window exists and AfterCreate succeeded.
    bool Open(std::u16string_view title, Point origin, Size size);
    // Shows the window in its normal state; returns whether it was visible before.
    bool Reveal();
    // Restores, raises and focuses the window once it is shown (a later launch asked for it).
    void BringToFront();
    // Runs BeforeDestroy, destroys the native window if it still exists, and unregisters the
    // window class once no window object is left.
    void Close();
    // Makes `content` this window's child, filling the client area, with the keyboard focus.
    void AttachContent(WindowHandle content);
    Rect ClientBounds() const;
    // When set, destroying the window posts the quit message with exit code 0.
    void SetExitOnClose(bool exitOnClose);

    WindowHandle NativeWindow() const { return _window; }
    WindowHandle Content() const { return _content; }

    // The procedure of the window class: binds a new window to its object and passes every
    // later message to that object's HandleMessage.
    static LResult WindowProcedure(Platform& platform, WindowHandle window, Message message, WParam wparam,
                                   LParam lparam);

    static int LiveWindowCount() { return s_liveWindows; }
    static bool WindowClassRegistered() { return s_classRegistered; }

protected:
    virtual LResult HandleMessage(WindowHandle window, Message message, WParam wparam, LParam lparam);
    virtual bool AfterCreate();
    virtual void BeforeDestroy();

    Platform& platform() const { return _platform; }

private:
    Platform& _platform;
    WindowHandle _window = nullptr;
    WindowHandle _content = nullptr;
    bool _exitOnClose = false;

    static inline int s_liveWindows = 0;
    static inline bool s_classRegistered = false;
};

} // namespace host
