import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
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
    RectangularGlow {
        x: panel.x
        y: panel.y + 4
        width: panel.width
        height: panel.height
        glowRadius: 5
        spread: 0
        cornerRadius: player.geometry.radius + glowRadius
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

        // The backdrop (the dominant colour, the blurred picture and the veil) is drawn into
        // a texture only when t, the size, the colours or the pictures change; every other
        // frame (the record turning) draws it as one plain picture.
        Item {
            id: backdrop
            anchors.fill: parent

            Rectangle {
                anchors.fill: parent
                radius: player.geometry.radius
                color: player.dominantColor
                antialiasing: true
            }

            // The background picture: the cover (or the default cover) cross-fading on change,
            // scaled about its centre.
            Item {
                id: backgroundSource
                anchors.fill: parent

                readonly property string key: player.hqCoverFile.toString() !== ""
                                              ? player.hqCoverFile.toString() : "default"
                property bool showFirst: true
                function url(k) { return k === "default" ? "qrc:/assets/default-cover.png" : k }
                onKeyChanged: {
                    if (showFirst) second.source = url(key); else first.source = url(key)
                    showFirst = !showFirst
                }

                component BackgroundImage: Image {
                    property bool shown: false
                    anchors.fill: parent
                    fillMode: Image.PreserveAspectCrop
                    sourceSize: Qt.size(800, 800)
                    asynchronous: true
                    smooth: true
                    scale: 1.2 - 0.2 * player.t
                    opacity: shown ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 300 } }
                    onOpacityChanged: panel.refreshBackground()
                    onStatusChanged: panel.refreshBackground()
                }
                BackgroundImage {
                    id: first
                    objectName: "backgroundFirst"
                    shown: backgroundSource.showFirst
                    Component.onCompleted: source = backgroundSource.url(backgroundSource.key)
                }
                BackgroundImage {
                    id: second
                    shown: !backgroundSource.showFirst
                }
            }

            // The graded two-pass blur, at half resolution.
            ShaderEffectSource {
                id: backgroundTexture
                sourceItem: backgroundSource
                hideSource: true
                live: false
                visible: false
                textureSize: panel._textureSize
                anchors.fill: parent
            }
            ShaderEffect {
                id: horizontalBlur
                anchors.fill: parent
                property var source: backgroundTexture
                property vector2d direction: Qt.vector2d(1, 0)
                property vector2d size: Qt.vector2d(width, height)
                property real strength: player.blur.strength
                property real topEdge: player.blur.topEdge
                property real bottomEdge: player.blur.bottomEdge
                property real radius: 0
                fragmentShader: "qrc:/shaders/blur_pass.frag.qsb"
            }
            ShaderEffectSource {
                id: horizontalTexture
                sourceItem: horizontalBlur
                hideSource: true
                live: false
                visible: false
                textureSize: panel._textureSize
                anchors.fill: parent
            }
            ShaderEffect {
                objectName: "playerBackground"
                anchors.fill: parent
                property var source: horizontalTexture
                property vector2d direction: Qt.vector2d(0, 1)
                property vector2d size: Qt.vector2d(width, height)
                property real strength: player.blur.strength
                property real topEdge: player.blur.topEdge
                property real bottomEdge: player.blur.bottomEdge
                property real radius: player.geometry.radius
                fragmentShader: "qrc:/shaders/blur_pass.frag.qsb"
            }

            Rectangle {
                objectName: "playerVeil"
                anchors.fill: parent
                radius: player.geometry.radius
                antialiasing: true
                color: "black"
                opacity: Math.floor((0.3 + 0.3 * player.t) * 255) / 255
            }
        }
        ShaderEffectSource {
            id: backdropTexture
            objectName: "playerBackdrop"
            sourceItem: backdrop
            hideSource: true
            live: false
            smooth: false // drawn one texel to one pixel
            anchors.fill: parent
        }

        // Every input of the backdrop marks its texture for an update in the next frame. The
        // marks are made at once (not later), so that no frame draws the backdrop of a t that
        // has already changed.
        function refreshBackground() {
            backgroundTexture.scheduleUpdate()
            horizontalTexture.scheduleUpdate()
            backdropTexture.scheduleUpdate()
        }
        onWidthChanged: refreshBackground()
        onHeightChanged: refreshBackground()
        Connections {
            target: player
            function onTChanged() { panel.refreshBackground() }
            function onDominantColorChanged() { panel.refreshBackground() }
        }

        readonly property size _textureSize: Qt.size(Math.max(1, Math.ceil(width / 2)),
                                                     Math.max(1, Math.ceil(height / 2)))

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

    // Compiles the player's shaders with the first frame, so the first use does not stall:
    // each effect draws once, nearly transparent and one pixel large, then goes away.
    Loader {
        id: shaderWarmUp
        active: true
        sourceComponent: Item {
            x: 0
            y: player.height - 1
            width: 1
            height: 1
            opacity: 0.01
            Image { id: warmImage; source: "qrc:/assets/vinyl/vinyl-effect.png"; sourceSize: Qt.size(8, 8); visible: false }
            ShaderEffect { width: 1; height: 1; property var source: warmImage; property vector2d direction: Qt.vector2d(1, 0)
                property vector2d size: Qt.vector2d(1, 1); property real strength: 1; property real topEdge: 0
                property real bottomEdge: 0; property real radius: 0; fragmentShader: "qrc:/shaders/blur_pass.frag.qsb" }
            ShaderEffect { width: 1; height: 1; property var source: warmImage; property color tint: "white"
                property real angle: 0; fragmentShader: "qrc:/shaders/vinyl_sheen.frag.qsb" }
            ShaderEffect { width: 1; height: 1; property var source: warmImage; property vector2d crop: Qt.vector2d(1, 1)
                property real edge: 0.1; fragmentShader: "qrc:/shaders/circle_cover.frag.qsb" }
        }
    }
    Connections {
        target: player.Window.window
        enabled: shaderWarmUp.active
        function onFrameSwapped() { shaderWarmUp.active = false }
    }
}
