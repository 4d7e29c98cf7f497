import QtQuick
import Corvane

// The cover as a spinning record: the cover cut to a circle under the turning disc, the fixed
// layer, and the turning sheen, tinted and kept to a bright diagonal band. The speed eases
// towards 0.125 turns per second while playing (3 for the spin-round song) and runs down to a
// stop while paused. Only a change of the rotation redraws the record.
//
// The record is cheap to draw and redrawn only as often as the eye needs: only the label (the
// cover in the disc's hole) turns, the sheen is made again for each step, and the ticker
// steps the rotation when the rim has moved by a few pixels (PlayerMath.vinylTickInterval), not
// on every frame. Where the scene graph draws on the processor, a step repaints only the record.
Item {
    id: vinyl

    property url imageFile
    property color tint: "white"
    property bool isPlaying: false
    property bool spinRound: false
    property bool money: false

    // Rotation in turns (0 <= r < 1) and speed in turns per second.
    property real rotationTurns: 0
    property real speed: 0
    readonly property color sheenColor: money ? "#FFC107" : tint
    readonly property real side: Math.min(width, height)

    function _onTick(dt) {
        const before = speed
        speed = PlayerMath.vinylSpeedStep(speed, dt, isPlaying, spinRound)
        if (speed > 0)
            rotationTurns = PlayerMath.vinylRotationStep(rotationTurns, speed, dt)
        // Once, when speeding up ends (a further second of play would change nothing).
        if (isPlaying && speed > before && PlayerMath.vinylSpeedStep(speed, 1, true, spinRound) === speed)
            console.info(viewLog, "record at full speed: " + speed + " turns per second")
    }

    // Off by default; the benchmarks turn its info messages on to check the speed they measure at.
    LoggingCategory {
        id: viewLog
        name: "corvane.player.view"
        defaultLogLevel: LoggingCategory.Warning
    }

    Component.onCompleted: if (isPlaying) speed = 0.125

    // A tick that finds the record paused and at rest changes nothing, so the ticker sleeps then.
    Timer {
        id: ticker
        objectName: "vinylTicker"
        property double last: 0
        running: vinyl.visible && (vinyl.isPlaying || vinyl.speed > 0)
        repeat: true
        interval: PlayerMath.vinylTickInterval(vinyl.speed, vinyl.side)
        onRunningChanged: last = PlayerMath.monotonicMs()
        onTriggered: {
            const now = PlayerMath.monotonicMs()
            vinyl._onTick((now - last) / 1000)
            last = now
        }
    }

    Item {
        id: disc
        objectName: "vinylDisc"
        anchors.centerIn: parent
        width: vinyl.side
        height: vinyl.side
        readonly property int pixelSide: Math.max(1, Math.ceil(vinyl.side))

        // The cover in the disc's hole, made once for the cover and the size, turns; the disc
        // looks the same at every angle, so it stays still with the fixed layer.
        RecordLabel {
            objectName: "vinylCover"
            anchors.centerIn: parent
            width: Math.ceil(parent.width * share)
            height: width
            cover: vinyl.imageFile
            rotation: vinyl.rotationTurns * 360
        }

        // Decoded at the size drawn, so that every step draws them one to one.
        Image {
            anchors.fill: parent
            source: "qrc:/assets/vinyl/vinyl-spinning.png"
            sourceSize: Qt.size(disc.pixelSide, disc.pixelSide)
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        Image {
            anchors.fill: parent
            source: "qrc:/assets/vinyl/vinyl-static.png"
            sourceSize: Qt.size(disc.pixelSide, disc.pixelSide)
            fillMode: Image.PreserveAspectFit
            smooth: true
        }

        RecordSheen {
            id: sheen
            objectName: "vinylSheen"
            anchors.fill: parent
            tint: vinyl.sheenColor
            turns: vinyl.rotationTurns
        }
    }
}
