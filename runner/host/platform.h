#pragma once

// The windowing layer underneath the host window. The host's logic (Win32Window, HostWindow)
// is written against this interface only; runner/win32/ implements it with pure Win32 and
// runner/linux/ with Qt's windowing. The host speaks the Windows message vocabulary: the Qt
// layer translates its window events into the same message numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

using WindowHandle = void*;
using Message = std::uint32_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Laid out like the Win32 RECT, so a DPI-changed message's suggested rectangle can be read as one.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// The messages the host reacts to, with their Windows numbers.
namespace msg {
inline constexpr Message Destroy = 0x0002;
inline constexpr Message Size = 0x0005;
inline constexpr Message Activate = 0x0006;
inline constexpr Message Close = 0x0010;
inline constexpr Message FontChange = 0x001D;
inline constexpr Message NonClientCreate = 0x0081;
inline constexpr Message DpiChanged = 0x02E0;
inline constexpr Message DwmColorizationColorChanged = 0x0320;
} // namespace msg

// The desktop window manager's immersive dark mode attribute.
inline constexpr std::uint32_t kDarkModeAttribute = 20;
// 96 DPI is 100 %.
inline constexpr int kBaseDpi = 96;

class Platform {
public:
    virtual ~Platform() = default;

    // The window class HOST_RUNNER_WIN32_WINDOW, whose procedure passes every message to
    // Win32Window::WindowProcedure.
    virtual bool RegisterWindowClass() = 0;
    virtual void UnregisterWindowClass() = 0;

    // The DPI of the monitor nearest to `point` (logical, unscaled coordinates).
    virtual int MonitorDpiNear(Point point) = 0;

    // Creates a hidden top-level window of the host class at `position` with `size` (physical
    // pixels). The non-client creation message reaches WindowProcedure with `creationParameter`
    // before this returns. Null on failure.
    virtual WindowHandle CreateHostWindow(std::u16string_view title, Point position, Size size,
                                          void* creationParameter) = 0;
    // Destroys a window; the destroy message reaches WindowProcedure before this returns.
    virtual void DestroyWindow(WindowHandle window) = 0;
    // Shows the window in its normal state; returns whether it was visible before.
    virtual bool ShowNormal(WindowHandle window) = 0;
    // Restores the window if it is minimised, puts it above the others and gives it the
    // keyboard focus, as far as the desktop allows. A hidden window stays hidden.
    virtual void BringToFront(WindowHandle window) = 0;
    // Moves and sizes a window (physical pixels, parent-relative for a child), keeping its Z order
    // and activation, and repaints it.
    virtual void Move(WindowHandle window, const Rect& bounds) = 0;
    virtual Rect ClientRect(WindowHandle window) = 0;
    virtual void SetParent(WindowHandle child, WindowHandle parent) = 0;
    virtual void SetFocus(WindowHandle window) = 0;

    // The window's user-data slot, which WindowProcedure uses to find the window object.
    virtual void SetUserData(WindowHandle window, void* data) = 0;
    virtual void* UserData(WindowHandle window) = 0;
    // The creation parameter carried by the non-client creation message.
    virtual void* CreationParameter(LParam lparam) = 0;
    virtual LResult DefaultHandling(WindowHandle window, Message message, WParam wparam, LParam lparam) = 0;

    // A 32-bit value under HKEY_CURRENT_USER, or nothing when it cannot be read.
    virtual std::optional<std::uint32_t> ReadUserDword(std::u16string_view key, std::u16string_view value) = 0;
    // Sets a boolean attribute of the desktop window manager on the window.
    virtual void SetWindowManagerAttribute(WindowHandle window, std::uint32_t attribute, bool value) = 0;
    // Asks the system to scale the window's caption and borders with the DPI, where it can.
    virtual void EnableCaptionDpiScaling(WindowHandle window) = 0;

    // Posts the quit message with `exitCode` to the message loop.
    virtual void PostQuit(int exitCode) = 0;
    // The process's command line split by the system's argument splitter, program name first;
    // nothing when splitting fails.
    virtual std::optional<std::vector<std::u16string>> CommandLineArguments() = 0;
};

} // namespace host
