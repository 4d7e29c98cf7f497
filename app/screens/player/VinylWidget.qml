import QtQuick
import Corvane

// The cover as a spinning record: the cover cut to a circle under the turning disc, the fixed
// layer, and the turning sheen, tinted and kept to a bright diagonal band. The speed eases
// towards 0.125 turns per second while playing (3 for the spin-round song) and runs down to a
// stop while paused. Only a change of the rotation redraws the record.
//
// Every redraw of the window costs the whole window where the GPU is a software rasteriser, so
// the record is cheap to draw and redrawn only as often as the eye needs: the cover and the disc
// are drawn once into one texture that turns as a whole, and the ticker steps the rotation when
// the rim has moved by a few pixels (PlayerMath.vinylTickInterval), not on every frame.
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
        speed = PlayerMath.vinylSpeedStep(speed, dt, isPlaying, spinRound)
        if (speed > 0)
            rotationTurns = PlayerMath.vinylRotationStep(rotationTurns, speed, dt)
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

        Item {
            id: spinner
            anchors.fill: parent
            rotation: vinyl.rotationTurns * 360

            // Drawn once (and again only when the cover or the size changes), then turned.
            Item {
                id: turningLayers
                anchors.fill: parent
                layer.enabled: true
                layer.smooth: true

                Image {
                    id: cover
                    source: vinyl.imageFile
                    sourceSize: Qt.size(512, 512)
                    asynchronous: true
                    visible: false
                    smooth: true
                    mipmap: true
                }
                ShaderEffect {
                    objectName: "vinylCover"
                    anchors.centerIn: parent
                    width: parent.width * 0.88
                    height: width
                    visible: cover.status === Image.Ready
                    property var source: cover
                    property vector2d crop: cover.implicitWidth > cover.implicitHeight
                        ? Qt.vector2d(cover.implicitHeight / cover.implicitWidth, 1)
                        : Qt.vector2d(1, cover.implicitWidth / Math.max(1, cover.implicitHeight))
                    property real edge: 2 / Math.max(1, width)
                    fragmentShader: "qrc:/shaders/circle_cover.frag.qsb"
                }
                Image {
                    anchors.fill: parent
                    source: "qrc:/assets/vinyl/vinyl-spinning.png"
                    sourceSize: Qt.size(1024, 1024)
                    fillMode: Image.PreserveAspectFit
                    mipmap: true
                }
            }
        }

        // Decoded at the size drawn (smoothly scaled), so that every frame samples them one to
        // one instead of through mipmaps.
        Image {
            anchors.fill: parent
            source: "qrc:/assets/vinyl/vinyl-static.png"
            sourceSize: Qt.size(disc.pixelSide, disc.pixelSide)
            fillMode: Image.PreserveAspectFit
            smooth: true
        }

        Image {
            id: effectImage
            source: "qrc:/assets/vinyl/vinyl-effect.png"
            sourceSize: Qt.size(disc.pixelSide, disc.pixelSide)
            visible: false
            smooth: true
        }
        ShaderEffect {
            id: sheen
            objectName: "vinylSheen"
            anchors.fill: parent
            property var source: effectImage
            property color tint: vinyl.sheenColor
            property real angle: vinyl.rotationTurns * 2 * Math.PI
            fragmentShader: "qrc:/shaders/vinyl_sheen.frag.qsb"
        }
    }
}
