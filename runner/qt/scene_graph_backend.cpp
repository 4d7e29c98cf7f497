/*
 * Decides whether Qt Quick draws with its default back-end or in software, and says why. The
 * environment and a few cheap probes of the machine are collected into one GraphicsFacts, a
 * decision function that reads nothing else turns it into a choice, and the last step applies and
 * logs that choice. The X11 probe borrows the connection of the running application, so the
 * application object has to exist first.
 */
#include "scene_graph_backend.h"

#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGRendererInterface>

#if defined(Q_OS_LINUX)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

Q_LOGGING_CATEGORY(lcGraphics, "corvane.graphics")

namespace {

// Mesa's reading of a boolean variable: "1", "true", "yes" and "y" are true.
bool mesaTrue(const QString& value)
{
    const QString v = value.trimmed().toLower();
    return v == u"1" || v == u"true" || v == u"yes" || v == u"y";
}

SceneGraphChoice software(const QString& reason) { return {SceneGraphBackend::Software, reason}; }
SceneGraphChoice gpu(const QString& reason) { return {SceneGraphBackend::Default, reason}; }

} // namespace

// The first matching rule wins, so the order is the precedence: requests to Qt, the program's
// override, then the machine. With CORVANE_RENDERER=gpu and LIBGL_ALWAYS_SOFTWARE=1 the result is
// the default back-end, because the override is tested earlier.
SceneGraphChoice chooseSceneGraphBackend(const GraphicsFacts& facts)
{
    if (!facts.qtQuickBackend.isEmpty()) return gpu(QStringLiteral("QT_QUICK_BACKEND=") + facts.qtQuickBackend);
    if (!facts.rhiBackend.isEmpty()) return gpu(QStringLiteral("QSG_RHI_BACKEND=") + facts.rhiBackend);
    const QString override = facts.override.trimmed().toLower();
    if (override == u"software") return software(QStringLiteral("CORVANE_RENDERER=software"));
    if (override == u"gpu") return gpu(QStringLiteral("CORVANE_RENDERER=gpu"));
    // An unknown value such as "cpu" does not stop the choice; it falls through to the machine's
    // facts and is only mentioned in the reason.
    const QString unknown = override.isEmpty() ? QString() : QStringLiteral(" (CORVANE_RENDERER not understood)");
    if (!facts.mesa) return gpu(QStringLiteral("default") + unknown);
    if (mesaTrue(facts.mesaAlwaysSoftware)) return software(QStringLiteral("LIBGL_ALWAYS_SOFTWARE") + unknown);
    if (!facts.renderNode) return software(QStringLiteral("no DRM render node") + unknown);
    // An empty optional is not equal to false, so an unknown answer (no X11 connection) does not
    // force software.
    if (facts.x11DirectRendering == false)
        return software(QStringLiteral("the X display offers no direct rendering") + unknown);
    return gpu(QStringLiteral("a DRM render node") + unknown);
}

namespace {

#if defined(Q_OS_LINUX)
bool hasExtension(xcb_connection_t* connection, const char* name)
{
    const auto cookie = xcb_query_extension(connection, std::strlen(name), name);
    xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookie, nullptr);
    const bool present = reply && reply->present;
    // The caller owns the reply; it is null when the request failed, which free accepts.
    std::free(reply);
    return present;
}

// Asked of Qt's own X connection: one round trip, no OpenGL.
std::optional<bool> x11DirectRendering()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // The connection stays Qt's and must not be closed here.
    if (!connection) return std::nullopt;
    return hasExtension(connection, "DRI3") || hasExtension(connection, "DRI2");
}
#endif

GraphicsFacts factsOfThisMachine()
{
    GraphicsFacts facts;
    facts.qtQuickBackend = qEnvironmentVariable("QT_QUICK_BACKEND");
    facts.rhiBackend = qEnvironmentVariable("QSG_RHI_BACKEND");
    facts.override = qEnvironmentVariable("CORVANE_RENDERER");
#if defined(Q_OS_WIN)
    facts.mesa = false;
#else
    facts.mesaAlwaysSoftware = qEnvironmentVariable("LIBGL_ALWAYS_SOFTWARE");
    // QDir::System is needed because device nodes are neither regular files nor folders. A missing
    // /dev/dri gives an empty list, hence no render node.
    facts.renderNode =
        !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
#endif
#if defined(Q_OS_LINUX)
    facts.x11DirectRendering = x11DirectRendering();
#endif
    return facts;
}

} // namespace

void applySceneGraphBackend()
{
    const SceneGraphChoice choice = chooseSceneGraphBackend(factsOfThisMachine());
    if (choice.backend == SceneGraphBackend::Software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    qCInfo(lcGraphics).noquote() << "scene graph:"
                                 << (choice.backend == SceneGraphBackend::Software ? "software" : "Qt's choice") << "-"
                                 << choice.reason;
}
