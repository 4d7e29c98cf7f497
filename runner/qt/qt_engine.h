#pragma once

// The UI engine on Qt Quick: a view controller is a QQuickView running the application library,
// which the engine loads with QLibrary and starts through its entry point corvane_app_main.
#include "host/engine.h"

#include <functional>

class QtEngine final : public host::Engine {
public:
    // `onAppFailure` runs with the application's status when its start-up fails.
    explicit QtEngine(std::function<void(int status)> onAppFailure);

    std::unique_ptr<host::ViewController> CreateViewController(const host::EngineSettings& settings, int width,
                                                               int height) override;
    void ResyncOutputStreams() override;

private:
    std::function<void(int)> _onAppFailure;
};
