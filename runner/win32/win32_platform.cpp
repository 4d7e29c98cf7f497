/*
 * Carries out the host's window requests with direct Win32 calls. Windows of the registered class
 * send their messages to one procedure, which passes them to the host's own handler together with
 * a platform object; that handler can come back here for the creation parameter, the user data and
 * the default handling. Nothing is kept in the object itself: the per-window pointer lives in the
 * window's user data slot. The class has to be registered before a host window can be created.
 */
#include "win32_platform.h"

#include "host/win32_window.h"
#include "resource.h"

#include <windows.h>

#include <dwmapi.h>
#include <shellapi.h>
#include <shellscalingapi.h>

#include <cstddef>
#include <string>

using host::LParam;
using host::LResult;
using host::Message;
using host::WindowHandle;
using host::WParam;

// The host's message numbers and rectangle are the system's own.
static_assert(host::msg::Destroy == WM_DESTROY && host::msg::Size == WM_SIZE && host::msg::Activate == WM_ACTIVATE &&
              host::msg::Close == WM_CLOSE && host::msg::FontChange == WM_FONTCHANGE &&
              host::msg::NonClientCreate == WM_NCCREATE && host::msg::DpiChanged == WM_DPICHANGED &&
              host::msg::DwmColorizationColorChanged == WM_DWMCOLORIZATIONCOLORCHANGED);
static_assert(sizeof(host::Rect) == sizeof(RECT) && offsetof(host::Rect, left) == offsetof(RECT, left) &&
              offsetof(host::Rect, top) == offsetof(RECT, top) &&
              offsetof(host::Rect, right) == offsetof(RECT, right) &&
              offsetof(host::Rect, bottom) == offsetof(RECT, bottom));

namespace {

HWND hwnd(WindowHandle window) { return static_cast<HWND>(window); }

// Copies code unit by code unit, which keeps surrogate pairs intact because wchar_t has 16 bits on
// Windows. The copy also supplies the terminating null that a view need not have.
std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The platform holds no state: any instance serves.
    static Win32Platform platform;
    return host::Win32Window::WindowProcedure(platform, window, message, wparam, lparam);
}

} // namespace

bool Win32Platform::RegisterWindowClass()
{
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = Procedure;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Without a background brush the system does not paint the client area when it is erased.
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kWindowClassName;
    return RegisterClassW(&windowClass) != 0;
}

void Win32Platform::UnregisterWindowClass() { UnregisterClassW(kWindowClassName, GetModuleHandleW(nullptr)); }

int Win32Platform::MonitorDpiNear(host::Point point)
{
    // The nearest monitor is taken even for a point outside every screen, so there is a handle to
    // ask about.
    const HMONITOR monitor = MonitorFromPoint(POINT{point.x, point.y}, MONITOR_DEFAULTTONEAREST);
    UINT dpiX = 0;
    UINT dpiY = 0;
    // A failed query falls back to the base DPI, so callers do not get a scale of zero.
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiX == 0) return host::kBaseDpi;
    return static_cast<int>(dpiX);
}

WindowHandle Win32Platform::CreateHostWindow(std::u16string_view title, host::Point position, host::Size size,
                                             void* creationParameter)
{
    // The procedure already receives messages while this call runs; creationParameter travels in
    // the CREATESTRUCTW that CreationParameter reads. The result is null when creation fails.
    return CreateWindowExW(0, kWindowClassName, wide(title).c_str(), WS_OVERLAPPEDWINDOW, position.x, position.y,
                           size.width, size.height, nullptr, nullptr, GetModuleHandleW(nullptr), creationParameter);
}

void Win32Platform::DestroyWindow(WindowHandle window) { ::DestroyWindow(hwnd(window)); }

// ShowWindow reports whether the window was visible before, so the first showing of a hidden
// window returns false.
bool Win32Platform::ShowNormal(WindowHandle window) { return ShowWindow(hwnd(window), SW_SHOWNORMAL) != 0; }

void Win32Platform::BringToFront(WindowHandle window)
{
    if (!IsWindowVisible(hwnd(window))) return;
    // Restoring is limited to minimised windows, because SW_RESTORE would also shrink a maximised
    // one to its normal size.
    if (IsIconic(hwnd(window))) ShowWindow(hwnd(window), SW_RESTORE);
    SetForegroundWindow(hwnd(window));
}

void Win32Platform::Move(WindowHandle window, const host::Rect& bounds)
{
    SetWindowPos(hwnd(window), nullptr, bounds.left, bounds.top, bounds.Width(), bounds.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

host::Rect Win32Platform::ClientRect(WindowHandle window)
{
    RECT rect{};
    GetClientRect(hwnd(window), &rect);
    return {rect.left, rect.top, rect.right, rect.bottom};
}

void Win32Platform::SetParent(WindowHandle child, WindowHandle parent)
{
    // A view made as a top-level window becomes a child window first.
    const LONG_PTR style = GetWindowLongPtrW(hwnd(child), GWL_STYLE);
    // SetParent does not change styles itself, and WS_CHILD cannot be combined with WS_POPUP. The
    // caption and frame bits go too, while others such as WS_VISIBLE stay.
    if (!(style & WS_CHILD))
        SetWindowLongPtrW(hwnd(child), GWL_STYLE, (style & ~(WS_POPUP | WS_OVERLAPPEDWINDOW)) | WS_CHILD);
    ::SetParent(hwnd(child), hwnd(parent));
    // Shows the child without activating it; keyboard focus is given separately through SetFocus.
    ShowWindow(hwnd(child), SW_SHOWNA);
}

void Win32Platform::SetFocus(WindowHandle window) { ::SetFocus(hwnd(window)); }

void Win32Platform::SetUserData(WindowHandle window, void* data)
{
    SetWindowLongPtrW(hwnd(window), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
}

void* Win32Platform::UserData(WindowHandle window)
{
    return reinterpret_cast<void*>(GetWindowLongPtrW(hwnd(window), GWLP_USERDATA));
}

void* Win32Platform::CreationParameter(LParam lparam)
{
    // Valid only for the lparam of WM_NCCREATE or WM_CREATE, where it points to a CREATESTRUCTW.
    return reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams;
}

LResult Win32Platform::DefaultHandling(WindowHandle window, Message message, WParam wparam, LParam lparam)
{
    return DefWindowProcW(hwnd(window), message, wparam, lparam);
}

std::optional<std::uint32_t> Win32Platform::ReadUserDword(std::u16string_view key, std::u16string_view value)
{
    DWORD data = 0;
    DWORD size = sizeof(data);
    // The type filter makes a value of another registry type fail just like a missing one, so both
    // give nullopt.
    if (RegGetValueW(HKEY_CURRENT_USER, wide(key).c_str(), wide(value).c_str(), RRF_RT_REG_DWORD, nullptr, &data,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    return data;
}

void Win32Platform::SetWindowManagerAttribute(WindowHandle window, std::uint32_t attribute, bool value)
{
    // The attribute is passed as a four-byte BOOL; the address of a one-byte bool would not match
    // what the call reads.
    const BOOL flag = value ? TRUE : FALSE;
    DwmSetWindowAttribute(hwnd(window), attribute, &flag, sizeof(flag));
}

void Win32Platform::EnableCaptionDpiScaling(WindowHandle window)
{
    const HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32) return;
    using EnableNonClientDpiScaling = BOOL(WINAPI*)(HWND);
    // Looked up at run time because older systems lack this function; a direct import would keep
    // the program from starting there.
    auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable) enable(hwnd(window));
    FreeLibrary(user32);
}

// The code comes back as wParam of WM_QUIT, which ends the loop in RunProgram and becomes its
// result.
void Win32Platform::PostQuit(int exitCode) { PostQuitMessage(exitCode); }

std::optional<std::vector<std::u16string>> Win32Platform::CommandLineArguments()
{
    return SplitCommandLine(GetCommandLineW());
}

std::optional<std::vector<std::u16string>> Win32Platform::SplitCommandLine(const wchar_t* commandLine)
{
    int count = 0;
    wchar_t** split = CommandLineToArgvW(commandLine, &count);
    if (!split) return std::nullopt;
    std::vector<std::u16string> arguments;
    for (int i = 0; i < count; ++i) {
        const std::wstring_view argument(split[i]);
        arguments.emplace_back(argument.begin(), argument.end());
    }
    // The array and its strings are one allocation, released by this single call, so the copies
    // must be finished first.
    LocalFree(split);
    return arguments;
}
