#pragma once

#include "engine.h"
#include "win32_window.h"

#include <memory>

namespace host {

// The main window: embeds the UI engine's view as its only child, passes every message to the
// engine first, and stays hidden until the engine has drawn its first frame.
class HostWindow : public Win32Window {
public:
    HostWindow(Platform& platform, Engine& engine, EngineSettings settings);
    ~HostWindow() override;

    ViewController* viewController() const { return _viewController.get(); }

protected:
    LResult HandleMessage(WindowHandle window, Message message, WParam wparam, LParam lparam) override;
    bool AfterCreate() override;
    void BeforeDestroy() override;

private:
    Engine& _engine;
    const EngineSettings _settings;
    // Owns the engine: releasing it shuts the engine and the application down.
    std::unique_ptr<ViewController> _viewController;
};

} // namespace host
