#pragma once

// The UI engine as the host uses it: a view controller owns a running engine and the view it
// renders into; the host embeds the view's window as its only child.
#include "platform.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Engine start-up settings: fixed at compile time except the arguments.
struct EngineSettings {
    // The application library (absolute, or relative to the executable's folder).
    std::u16string appLibrary;
    // The command-line arguments after the program name, in UTF-8. The application does not use them.
    std::vector<std::string> arguments;
};

class ViewController {
public:
    // Shuts the view and the engine down.
    virtual ~ViewController() = default;

    virtual bool HasEngine() const = 0;
    // The view's native window, null when there is no view.
    virtual WindowHandle ViewWindow() const = 0;
    // `callback` runs once, after the engine has drawn its next frame.
    virtual void SetNextFrameCallback(std::function<void()> callback) = 0;
    // Makes the engine produce a frame even if the first frame was already drawn.
    virtual void ForceRedraw() = 0;
    // Offers a top-level window message to the engine: its result when it handled it.
    virtual std::optional<LResult> HandleTopLevelMessage(WindowHandle window, Message message, WParam wparam,
                                                         LParam lparam) = 0;
    virtual void ReloadSystemFonts() = 0;
};

class Engine {
public:
    virtual ~Engine() = default;

    // Starts an engine from `settings` with a view of `width` x `height` physical pixels. Null
    // when it cannot be made.
    virtual std::unique_ptr<ViewController> CreateViewController(const EngineSettings& settings, int width,
                                                                 int height) = 0;
    // Points the engine's diagnostic output at the process's current standard streams.
    virtual void ResyncOutputStreams() = 0;
};

} // namespace host
