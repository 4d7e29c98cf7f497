// Draws the expanded player once, paused, over a given cover, and saves the window as a PNG:
// the look of the player, to compare between builds and between scene-graph back-ends
// (QT_QUICK_BACKEND=software).
//
//   player_shot OUT.png COVER_FILE [ROTATION_TURNS [EXPANSION]]
#include "main.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Renders one still of the player from a small QML scene and saves it. main fills in the template,
// writes it to a temporary file and loads that into a view, then polls the player's properties
// until covers and entry animation are finished. Only then does it set the record's rotation, let
// more frames pass and grab the window. The exit code is 2 for missing arguments, 1 for a failure
// and 0 once the image is saved.
const char* const kScene = R"(
import QtQuick
import Corvane
Rectangle {
    color: "#141218"
    MusicPlayer {
        anchors.fill: parent
        songKey: "s1"
        song: ({ title: "Money", artist: "Pink Floyd" })
        isPlaying: false
        dominantColor: "#6A1B9A"
        lightMutedColor: "#CE93D8"
        contrastColor: "#F3E5F5"
        durationMs: 200000
        positionMs: 65000
        hqCoverFile: "%1"
        expandValue: %2
    }
}
)";

// Runs the event loop until `done` holds or `ms` milliseconds have passed.
bool waitFor(const std::function<bool()>& done, int ms)
{
    // The 50 only caps one round of event handling; processEvents returns sooner when nothing is
    // pending. A condition that is never true turns this into a plain delay that keeps events
    // running.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: player_shot OUT.png COVER_FILE [ROTATION_TURNS [EXPANSION]]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QUrl cover = QUrl::fromLocalFile(QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath());
    const double rotation = argc > 3 ? std::atof(argv[3]) : 0.0;
    const double expansion = argc > 4 ? std::atof(argv[4]) : 1.0;

    QTemporaryDir dir;
    QFile scene(dir.filePath(QStringLiteral("scene.qml")));
    const QString text = QString::fromUtf8(kScene).arg(cover.toString()).arg(expansion);
    if (!scene.open(QIODevice::WriteOnly) || scene.write(text.toUtf8()) < 0) return 1;
    // Closing flushes the buffered text, so the view reads a complete scene.
    scene.close();

    QQuickView view;
    // Must come before setSource, which is when the scene's Corvane import is resolved.
    prepareQmlEngine(view.engine());
    // The scene's Rectangle has no size of its own and takes 1280 by 720 from the view.
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 720);
    view.setSource(QUrl::fromLocalFile(scene.fileName()));
    if (view.status() != QQuickView::Ready) {
        for (const auto& e : view.errors()) std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        return 1;
    }
    auto* player = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("musicPlayer"));
    view.show();

    // The cover is read asynchronously, by the background and by the record.
    const auto ready = [&] {
        // Looked up afresh on each poll, so an item that does not exist yet just counts as not
        // ready.
        auto* backdrop = player->findChild<QObject*>(QStringLiteral("playerBackdrop"));
        auto* background = backdrop ? backdrop->property("current").value<QObject*>() : nullptr;
        auto* record = player->findChild<QQuickItem*>(QStringLiteral("vinylCover"));
        auto* sheen = player->findChild<QQuickItem*>(QStringLiteral("vinylSheen"));
        // With expansion 0 the record is not waited for; at 0.5, say, both its cover and its sheen
        // must be ready.
        const bool recordShown = expansion == 0 ||
            (record && record->property("coverReady").toBool() && sheen && sheen->property("ready").toBool());
        return background && recordShown && background->property("ready").toBool() &&
            background->property("opacity").toDouble() == 1.0 && player->property("enterValue").toDouble() == 1.0;
    };
    if (!waitFor(ready, 30000)) {
        std::fprintf(stderr, "player_shot: the player did not settle (enterValue %g)\n",
                     player->property("enterValue").toDouble());
        return 1;
    }
    if (auto* vinyl = player->findChild<QObject*>(QStringLiteral("vinyl")))
        vinyl->setProperty("rotationTurns", rotation);
    // Let every cross-fade and cached texture settle, then take the window's pixels.
    int frames = 0;
    // Naming the view as context delivers the signal on its thread, so the plain counter is safe
    // even if frames are swapped on a render thread.
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&frames] { ++frames; });
    // A paused scene may have nothing left to redraw, so this asks for another frame.
    QTimer::singleShot(1500, &view, [&view] { view.update(); });
    waitFor([&frames] { return frames >= 3; }, 30000);
    waitFor([] { return false; }, 1500);
    const QImage image = view.grabWindow();
    if (!image.save(out)) {
        std::fprintf(stderr, "player_shot: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
