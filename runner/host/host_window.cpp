#include "host_window.h"

#include <iostream>
#include <utility>

namespace host {

HostWindow::HostWindow(Platform& platform, Engine& engine, EngineSettings settings)
    : Win32Window(platform), _engine(engine), _settings(std::move(settings))
{
}

HostWindow::~HostWindow() = default;

bool HostWindow::AfterCreate()
{
    if (!Win32Window::AfterCreate()) return false;

    const Rect frame = ClientBounds();
    _viewController = _engine.CreateViewController(_settings, frame.Width(), frame.Height());
    if (!_viewController || !_viewController->HasEngine() || !_viewController->ViewWindow()) {
        std::cerr << "Failed to create view controller." << std::endl;
        return false;
    }
    // No native plug-ins are registered: the application loads what it needs itself.
    AttachContent(_viewController->ViewWindow());

    // Hidden until the engine has drawn its first frame; the redraw makes sure a frame is
    // pending even if the first one was drawn before the callback was set.
    _viewController->SetNextFrameCallback([this] { Reveal(); });
    _viewController->ForceRedraw();
    return true;
}

LResult HostWindow::HandleMessage(WindowHandle window, Message message, WParam wparam, LParam lparam)
{
    if (_viewController) {
        if (const auto result = _viewController->HandleTopLevelMessage(window, message, wparam, lparam)) return *result;
    }
    if (message == msg::FontChange && _viewController) _viewController->ReloadSystemFonts();
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void HostWindow::BeforeDestroy()
{
    _viewController.reset();
    Win32Window::BeforeDestroy();
}

} // namespace host
