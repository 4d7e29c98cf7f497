import QtQuick
import QtQuick.Controls
import Corvane

// The player floating over the whole shell: a bar above the tab bar while collapsed, the whole
// window while expanded, morphing between the two as the expansion t runs from 0 to 1.
// Its inputs are plain properties; ScaffoldWithNavBar binds them to the player state holders.
Item {
    id: player
    objectName: "musicPlayer"

    // --- inputs
    // Identity of the current song ("" for none): a new key slides the bar in, "" hides it.
    property string songKey: ""
    property var song: null                 // {title, artist} or null
    property bool isPlaying: false
    property url hqCoverFile                // the high-quality cover file, or empty
    property color dominantColor: "#424242"
    property color lightMutedColor: "#E0E0E0"
    property color contrastColor: "white"
    property real durationMs: 0
    property real positionMs: 0
    property real bottomInset: 0            // the window's bottom safe-area inset
    signal togglePlayPause()
    signal seek(real ms)

    // --- the two animations' linear values
    property real enterValue: 0
    property real expandValue: 0
    // Whether the expand animation last ran forward (its curve depends on it).
    property bool _expandForward: false

    readonly property real slide: PlayerMath.enterSlide(enterValue)
    readonly property real fade: PlayerMath.enterFade(enterValue)
    readonly property real t: PlayerMath.expansion(expandValue,
        _expandForward && expandValue > 0 && expandValue < 1)
    readonly property var geometry: PlayerMath.panelGeometry(t, slide, width, height, bottomInset)
    readonly property var blur: PlayerMath.blurAmounts(t)
    readonly property bool expanded: expandValue === 1 && !expandAnimation.running
    // "full player expanded" / "collapsed" in the log when corvane.player.view's info
    // messages are on (off by default): the benchmarks check the state they measure by it.
    onExpandedChanged: console.info(viewLog, expanded ? "full player expanded" : "full player collapsed")
    LoggingCategory {
        id: viewLog
        name: "corvane.player.view"
        defaultLogLevel: LoggingCategory.Warning
    }

    // Hidden and taking no input while there is no song and the bar has slid away.
    readonly property bool shown: songKey !== "" || enterValue > 0

    function _run(animation, target, fullDuration, forward) {
        animation.stop()
        const from = animation === enterAnimation ? enterValue : expandValue
        animation.to = target
        animation.duration = fullDuration * Math.abs(target - from)
        if (animation === expandAnimation)
            _expandForward = forward
        animation.start()
    }
    function _expand() { _run(expandAnimation, 1, 550, true) }
    function _collapse() { _run(expandAnimation, 0, 300, false) }

    function _onExpandTap() {
        if (expandValue === 0 && !expandAnimation.running)
            _expand()
    }
    function _onCloseTap() {
        if (expandValue === 1 && !expandAnimation.running)
            _collapse()
    }

    onSongKeyChanged: {
        if (songKey === "") {
            _collapse()
            _run(enterAnimation, 0, 300, false)
        } else {
            _run(enterAnimation, 1, 300, true)
        }
    }
    Component.onCompleted: if (songKey !== "") enterValue = 1

    NumberAnimation { id: enterAnimation; target: player; property: "enterValue" }
    NumberAnimation { id: expandAnimation; target: player; property: "expandValue" }

    // --- the panel
    PanelGlow {
        x: panel.x - glowRadius
        y: panel.y + 4 - glowRadius
        width: panel.width + 2 * glowRadius
        height: panel.height + 2 * glowRadius
        glowRadius: 5
        cornerRadius: player.geometry.radius
        color: Qt.rgba(0, 0, 0, 51 / 255)
        opacity: player.fade
        visible: player.shown && player.t < 1
    }

    Item {
        id: panel
        objectName: "playerPanel"
        x: player.geometry.x
        y: player.geometry.y
        width: player.geometry.width
        height: player.geometry.height
        opacity: player.fade
        visible: player.shown
        clip: true

        // The backdrop (the dominant colour, the cover blurred and the veil) is one picture,
        // made again only when t, the size, the colours or the cover change; the record turning
        // draws it as it is. A new cover fades in over the old one.
        Item {
            id: backdrop
            objectName: "playerBackdrop"
            anchors.fill: parent
            // The picture shown now (the other one is the picture before it, or nothing).
            readonly property PlayerBackdrop current: showFirst ? first : second

            readonly property string key: player.hqCoverFile.toString() !== ""
                                          ? player.hqCoverFile.toString() : "default"
            property bool showFirst: true
            function url(k) { return k === "default" ? "qrc:/assets/default-cover.png" : k }
            onKeyChanged: {
                if (showFirst) second.source = url(key); else first.source = url(key)
                showFirst = !showFirst
            }

            component Backdrop: PlayerBackdrop {
                id: layer
                property bool shown: false
                property PlayerBackdrop other
                anchors.fill: parent
                z: shown ? 1 : 0
                dominantColor: player.dominantColor
                pictureScale: 1.2 - 0.2 * player.t
                blurStrength: player.blur.strength
                topEdge: player.blur.topEdge
                bottomEdge: player.blur.bottomEdge
                radius: player.geometry.radius
                veil: Math.floor((0.3 + 0.3 * player.t) * 255) / 255
                // The one going stays until the one coming is fully drawn over it.
                opacity: shown ? (ready ? 1 : 0) : (other.opacity < 1 ? 1 : 0)
                visible: opacity > 0
                Behavior on opacity {
                    enabled: layer.shown
                    NumberAnimation { duration: 300 }
                }
            }
            Backdrop {
                id: first
                shown: backdrop.showFirst
                other: second
                Component.onCompleted: source = backdrop.url(backdrop.key)
            }
            Backdrop {
                id: second
                shown: !backdrop.showFirst
                other: first
            }
        }

        // Taps and vertical drags; the contents' buttons get their clicks first.
        MouseArea {
            id: gestures
            objectName: "playerGestures"
            anchors.fill: parent
            property bool dragging: false
            property real lastY: 0
            property var samples: []    // [{y, time}] of the last 100 ms, scene coordinates

            function velocity() {
                if (samples.length < 2) return 0
                const a = samples[0], b = samples[samples.length - 1]
                return (b.y - a.y) / Math.max(0.001, (b.time - a.time) / 1000)
            }
            function record(sceneY) {
                const now = Date.now()
                samples.push({ y: sceneY, time: now })
                while (samples.length > 2 && now - samples[0].time > 100)
                    samples.shift()
            }

            onPressed: mouse => {
                const p = mapToItem(null, mouse.x, mouse.y)
                dragging = false
                lastY = p.y
                samples = []
                record(p.y)
            }
            onPositionChanged: mouse => {
                const p = mapToItem(null, mouse.x, mouse.y)
                if (!dragging && Math.abs(p.y - samples[0].y) >= Qt.styleHints.startDragDistance) {
                    dragging = true
                    expandAnimation.stop()
                }
                record(p.y)
                if (dragging) {
                    const range = Math.max(1, player.height - 85)
                    player.expandValue = Math.min(1, Math.max(0,
                        player.expandValue - (p.y - lastY) / range))
                }
                lastY = p.y
            }
            onReleased: mouse => {
                if (!dragging) return
                dragging = false
                if (PlayerMath.releaseExpands(velocity(), player.expandValue))
                    player._expand()
                else
                    player._collapse()
            }
            onClicked: if (!dragging) player._onExpandTap()

            // The collapsed bar opens the full player for assistive tools too.
            Accessible.role: Accessible.Button
            Accessible.name: "Expand player"
            Accessible.ignored: player.t > 0
            Accessible.onPressAction: player._onExpandTap()
        }

        MiniPlayerContent {
            objectName: "mini_player"
            width: panel.width
            height: 85
            y: -50 * player.t
            visible: player.t < 1
            opacity: Math.min(1, Math.max(0, 1 - player.t))
            song: player.song
            isPlaying: player.isPlaying
            onTogglePlayPause: player.togglePlayPause()
        }

        Loader {
            objectName: "full_player"
            width: player.width
            height: player.height
            x: -panel.x
            y: 50 * (1 - player.t)
            active: player.t > 0
            opacity: Math.min(1, Math.max(0, player.t))
            sourceComponent: FullPlayerContent {
                song: player.song
                isPlaying: player.isPlaying
                hqCoverFile: player.hqCoverFile
                contrastColor: player.contrastColor
                lightMutedColor: player.lightMutedColor
                durationMs: player.durationMs
                positionMs: player.positionMs
                onClose: player._onCloseTap()
                onSeek: ms => player.seek(ms)
            }
        }
    }
}
