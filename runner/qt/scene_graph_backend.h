#pragma once

// The scene-graph back-end of the program's window: Qt Quick's default (the graphics hardware
// through OpenGL, Direct3D, ...) or its software back-end (QPainter into the window, redrawing only
// what changed).
//
// Where the only OpenGL is a software rasteriser (Mesa's llvmpipe: no GPU, a virtual display, a
// remote X display), the default back-end loads the rasteriser (tens of MiB of LLVM), starts
// slower and redraws the whole window for every change; the software back-end draws the same
// screens with far less. The choice is made from what the machine shows without creating an
// OpenGL context, since creating one is exactly the cost to avoid.
#include <QString>

#include <optional>

// Default: the program sets nothing and Qt chooses (its default, or what QT_QUICK_BACKEND or
// QSG_RHI_BACKEND ask for).
enum class SceneGraphBackend { Default, Software };

// What the choice is made from.
struct GraphicsFacts {
    // The user's own requests to Qt (QT_QUICK_BACKEND, QSG_RHI_BACKEND): when either is set,
    // Qt's choice stands.
    QString qtQuickBackend;
    QString rhiBackend;
    // The program's override, CORVANE_RENDERER: "software" or "gpu".
    QString override;
    // Mesa's LIBGL_ALWAYS_SOFTWARE.
    QString mesaAlwaysSoftware;
    // Linux (and other systems with Mesa); on Windows only the requests above count.
    bool mesa = true;
    // A DRM render node (/dev/dri/renderD*) exists: some driver can render in hardware.
    bool renderNode = true;
    // On X11, whether the display offers direct rendering (DRI3 or DRI2). Without either,
    // Mesa's GLX renders in software even on a machine with a GPU (Xvfb, a remote display).
    // Empty where there is no X11 display (Wayland, Windows).
    std::optional<bool> x11DirectRendering;
};

struct SceneGraphChoice {
    SceneGraphBackend backend = SceneGraphBackend::Default;
    // Why, in a few words, for the log.
    QString reason;
};

SceneGraphChoice chooseSceneGraphBackend(const GraphicsFacts& facts);

// Gathers the facts of this process and machine, applies the choice and logs it once
// (category corvane.graphics). Call after the QGuiApplication is made and before the first window.
void applySceneGraphBackend();
