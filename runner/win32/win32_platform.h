/*
 * Declares the Win32 implementation of the host's platform interface, through which windows are
 * created, moved, parented and given their per-window data. It has no data members, so separate
 * instances are interchangeable, and the window class name is the one thing its methods share.
 */
#pragma once

// The host's windowing layer on pure Win32.
#include "host/platform.h"

// Left open for derivation: the Qt program overrides SetParent and falls back to this version when
// the child is not one of Qt's windows.
class Win32Platform : public host::Platform {
public:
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

    // `commandLine` split by the system's argument splitter; nothing when that fails.
    static std::optional<std::vector<std::u16string>> SplitCommandLine(const wchar_t* commandLine);

    // Registration, window creation and unregistration must all use this same name, or the system
    // will not find the class.
    static constexpr const wchar_t* kWindowClassName = L"HOST_RUNNER_WIN32_WINDOW";
};
