import QtQuick
import QtTest
import Corvane

// The floating player, driven through its plain inputs: appearing, tap, close, drag and fling,
// the song's heart, and the pixels of the background blur and the record's sheen.
AppTestCase {
    id: testCase
    name: "Player"
    width: 1280
    height: 720
    visible: true
    when: windowShown

    Component {
        id: playerComponent
        MusicPlayer {
            width: testCase.width
            height: testCase.height
        }
    }
    Component {
        id: vinylComponent
        VinylWidget {
            width: 400
            height: 400
        }
    }

    function showPlayer() {
        const player = createTemporaryObject(playerComponent, testCase)
        player.song = { title: "Song", artist: "Artist" }
        player.songKey = "s1"
        tryCompare(player, "enterValue", 1)
        const panel = findChild(player, "playerPanel")
        waitForRendering(panel)
        return player
    }

    SignalSpy {
        id: refusals
        target: CatalogueActions
        signalName: "failed"
    }

    // The server at the test address becomes a Subsonic-compatible one (true) or Corvane's own.
    function serverKind(subsonic) {
        testServer.reply("GET", "/api/info", subsonic ? 404 : 200, subsonic ? "" : JSON.stringify(
            { version: "1.0", request_mail_announcement: "", request_mail_categories: [] }))
        testServer.reply("GET", "/rest/ping.view", subsonic ? 200 : 404,
                         subsonic ? '{"subsonic-response":{"status":"ok","version":"1.16.1"}}' : "")
        ServerStatusCubit.getServerInfo()
        tryCompare(ServerStatusCubit, "supportsCatalogue", subsonic)
        tryCompare(ServerStatusCubit, "connection", ServerStatusCubit.Connected)
    }
    function subsonicAnswer(status) {
        return JSON.stringify({ "subsonic-response": status === "ok"
            ? { status: "ok", version: "1.16.1" }
            : { status: "failed", version: "1.16.1", error: { code: 50, message: "Not you" } } })
    }

    function cleanup() {
        if (ServerStatusCubit.supportsCatalogue)
            serverKind(false)
        refusals.clear()
    }

    // The heart shows only for a server with a catalogue, fills at once when tapped in the mini
    // or the full player, follows the song playing, and the server hears each change.
    function test_heartStarsTheSongPlaying() {
        const player = showPlayer()
        player.song = { id: "heart-1", title: "Song", artist: "Artist" }
        const mini = findChild(player, "miniHeart")
        verify(!mini.visible)
        serverKind(true)
        verify(mini.visible)
        verify(!mini.starred)
        compare(mini.Accessible.name, "Add to favourites")
        testServer.reply("GET", "/rest/star.view", 200, subsonicAnswer("ok"))
        testServer.reply("GET", "/rest/unstar.view", 200, subsonicAnswer("ok"))
        const stars = testServer.requestCount("/rest/star.view")
        waitForRendering(mini)
        mouseClick(mini)
        verify(mini.starred)                  // before the server answered
        compare(player.expandValue, 0)        // the heart's click is not a tap on the bar
        tryVerify(() => testServer.requestCount("/rest/star.view") === stars + 1)

        // Another song has its own heart; the first keeps its star.
        player.song = { id: "heart-2", title: "Other", artist: "Artist" }
        verify(!mini.starred)
        player.song = { id: "heart-1", title: "Song", artist: "Artist" }
        verify(mini.starred)

        player.expandValue = 1
        tryVerify(() => findChild(player, "fullHeart") !== null)
        const full = findChild(player, "fullHeart")
        verify(full.visible)
        verify(full.starred)
        compare(full.Accessible.name, "Remove from favourites")
        waitForRendering(full)
        const unstars = testServer.requestCount("/rest/unstar.view")
        mouseClick(full)
        verify(!full.starred)
        verify(!mini.starred)
        tryVerify(() => testServer.requestCount("/rest/unstar.view") === unstars + 1)
        compare(refusals.count, 0)
    }

    // A star the server refuses is taken back, and the reason is told.
    function test_heartTakenBackWhenTheServerRefuses() {
        serverKind(true)
        const player = showPlayer()
        player.song = { id: "heart-refused", title: "Song", artist: "Artist" }
        testServer.reply("GET", "/rest/star.view", 200, subsonicAnswer("failed"))
        const mini = findChild(player, "miniHeart")
        waitForRendering(mini)
        mouseClick(mini)
        verify(mini.starred)
        tryCompare(refusals, "count", 1)
        verify(!mini.starred)
        verify(String(refusals.signalArguments[0][0]).indexOf("not allowed") >= 0, refusals.signalArguments[0][0])
    }

    function test_appearsWithTheFirstSongAndHidesWithout() {
        const player = createTemporaryObject(playerComponent, testCase)
        const panel = findChild(player, "playerPanel")
        verify(!panel.visible)
        compare(player.enterValue, 0)
        player.songKey = "s1"
        verify(panel.visible)
        tryCompare(player, "enterValue", 1)
        // The collapsed bar sits 86 above the bottom, 10 from each side.
        compare(panel.x, 10)
        compare(panel.width, 1260)
        compare(panel.height, 85)
        compare(panel.y, 720 - 86 - 85)
        compare(findChild(player, "miniTitle").text, "Unknown Title")
        compare(findChild(player, "miniArtist").text, "Unknown Artist")
        player.songKey = ""
        tryCompare(player, "enterValue", 0)
        verify(!panel.visible)
    }

    function test_tapExpandsAndTapsWhileExpandingDoNothing() {
        const player = showPlayer()
        const panel = findChild(player, "playerPanel")
        mouseClick(panel, 300, 40)
        tryVerify(() => player.expandValue > 0.2)
        const seen = player.expandValue
        mouseClick(panel, 300, 40)
        verify(player.expandValue >= seen)   // not restarted from 0
        tryCompare(player, "expanded", true)
        compare(panel.height, 720)
        mouseClick(panel, 300, 300)
        compare(player.expandValue, 1)
        verify(!findChild(player, "mini_player").visible)
    }

    function test_closeWorksOnlyWhenFullyExpanded() {
        const player = showPlayer()
        const panel = findChild(player, "playerPanel")
        player.expandValue = 0.6            // part way, as during a drag
        tryVerify(() => findChild(player, "closeButton") !== null)
        const close = findChild(player, "closeButton")
        compare(close.Accessible.name, "Close player")
        player._onCloseTap()
        compare(player.expandValue, 0.6)
        player.expandValue = 1
        waitForRendering(close)
        mouseClick(close)
        tryCompare(player, "expandValue", 0)
        compare(panel.height, 85)
    }

    function test_fastUpwardFlingExpands() {
        const player = showPlayer()
        const panel = findChild(player, "playerPanel")
        mousePress(panel, 300, 60)
        mouseMove(panel, 300, 50)
        mouseMove(panel, 300, 35)
        mouseMove(panel, 300, 20)
        verify(player.expandValue > 0 && player.expandValue < 0.1)
        mouseRelease(panel, 300, 20)
        tryCompare(player, "expandValue", 1)
    }

    function test_slowDragBelowHalfCollapses() {
        const player = showPlayer()
        const panel = findChild(player, "playerPanel")
        mousePress(panel, 300, 60)
        // About 100 units a second, well under the fling speed.
        for (let i = 1; i <= 8; ++i)
            mouseMove(panel, 300, 60 - 12 - 2 * i, 20)
        const dragged = player.expandValue
        verify(dragged > 0.02 && dragged < 0.5, dragged)
        mouseRelease(panel, 300, 60 - 12 - 16)
        tryCompare(player, "expandValue", 0)
    }

    function test_slowDragAboveHalfExpandsAndDownwardFlingCollapses() {
        const player = showPlayer()
        const panel = findChild(player, "playerPanel")
        mousePress(panel, 300, 60)
        for (let i = 1; i <= 20; ++i)
            mouseMove(panel, 300, 60 - 20 * i, 20)
        verify(player.expandValue > 0.5)
        mouseRelease(panel, 300, 60 - 400)
        tryCompare(player, "expandValue", 1)
        // Fully expanded: a quick downward flick collapses.
        mousePress(panel, 600, 100)
        mouseMove(panel, 600, 120)
        mouseMove(panel, 600, 140)
        mouseRelease(panel, 600, 140)
        tryCompare(player, "expandValue", 0)
    }

    function test_playPauseAndSeekReachTheInputs() {
        const player = showPlayer()
        let toggles = 0
        player.togglePlayPause.connect(() => ++toggles)
        const button = findChild(player, "miniPlayPause")
        compare(button.Accessible.name, "Play")
        mouseClick(button)
        compare(toggles, 1)
        compare(player.expandValue, 0)   // the button's click is not a tap on the bar
        player.isPlaying = true
        compare(button.Accessible.name, "Pause")
    }

    // Sum of the differences between neighbouring pixels along a row near the panel's top,
    // clear of the bar's texts and button.
    function detail(image, panel) {
        let sum = 0
        const y = Math.floor(panel.y + 20)
        for (let x = Math.floor(panel.width * 0.35); x < panel.width * 0.75; ++x) {
            const a = image.pixel(x - 1, y), b = image.pixel(x, y)
            sum += Math.abs(a.r - b.r) + Math.abs(a.g - b.g) + Math.abs(a.b - b.b)
        }
        return sum
    }
    // The window's pixels (grabImage takes an item's rectangle relative to its parent).
    function grab(item) {
        waitForRendering(item)
        return grabImage(testCase)
    }

    function test_backgroundIsBlurredCollapsedAndSharpHalfWay() {
        // The grooves of the record's disc make a picture full of detail.
        const player = createTemporaryObject(playerComponent, testCase,
            { hqCoverFile: "qrc:/assets/vinyl/vinyl-spinning.png", songKey: "s1" })
        const backdrop = findChild(player, "playerBackdrop")
        tryVerify(() => backdrop.current.source.toString() !== "" && backdrop.current.ready)
        const background = backdrop.current
        waitForRendering(background)
        const panel = findChild(player, "playerPanel")
        // The bar slides and fades in first.
        tryCompare(player, "enterValue", 1)
        tryCompare(background, "opacity", 1)
        const blurred = detail(grab(background), panel)
        player.expandValue = 0.5
        compare(player.blur.strength, player.t < 0.5 ? (0.5 - player.t) * 20 : (player.t - 0.5) * 20)
        verify(player.blur.strength < 0.5, player.blur.strength)
        waitForRendering(background)
        const sharp = detail(grab(background), panel)
        verify(sharp > 2 * blurred, "sharp " + sharp + " blurred " + blurred)
    }

    function test_sheenIsKeptToTheDiagonalBand() {
        const vinyl = createTemporaryObject(vinylComponent, testCase,
            { imageFile: "qrc:/assets/default-cover.png", tint: "#ff0000" })
        const sheen = findChild(vinyl, "vinylSheen")
        tryCompare(sheen, "ready", true)
        waitForRendering(sheen)
        const image = grab(sheen)
        // The record's other layers are grey; the red sheen shows as red over green. Same
        // distances from the centre: on the band (top-left to bottom-right) and across it.
        function red(x, y) { const c = image.pixel(Math.round(x), Math.round(y)); return Math.max(0, c.r - c.g) }
        let onBand = 0, offBand = 0
        for (let d = 0.1; d < 0.45; d += 0.05) {
            const s = 400 * (0.5 - d / Math.SQRT2), e = 400 * (0.5 + d / Math.SQRT2)
            onBand += red(s, s) + red(e, e)
            offBand += red(e, s) + red(s, e)
        }
        verify(onBand > 0.1, onBand)
        verify(onBand > 2 * offBand, "on " + onBand + " off " + offBand)
        // Money by Pink Floyd: amber.
        vinyl.money = true
        compare(sheen.tint, Qt.color("#FFC107"))
    }

    function test_recordSpinsUpWhilePlaying() {
        const vinyl = createTemporaryObject(vinylComponent, testCase,
            { imageFile: "qrc:/assets/default-cover.png", isPlaying: true })
        compare(vinyl.speed, 0.125)
        const start = vinyl.rotationTurns
        tryVerify(() => vinyl.rotationTurns !== start)
        vinyl.isPlaying = false
        tryCompare(vinyl, "speed", 0, 2000)
        verify(!findChild(vinyl, "vinylTicker").running)
    }

    function test_sliderSeeksWholeSecondsOnRelease() {
        const player = showPlayer()
        player.durationMs = 200000
        player.positionMs = 65400
        player.expandValue = 1
        tryVerify(() => findChild(player, "positionSlider") !== null)
        const slider = findChild(player, "positionSlider")
        compare(slider.value, 65)
        compare(slider.Accessible.name, "Position")
        compare(findChild(player, "durationText").text, "03:20")
        waitForRendering(slider)
        let seeks = []
        player.seek.connect(ms => seeks.push(ms))
        mousePress(slider, slider.width / 2, slider.height / 2)
        mouseMove(slider, slider.width / 2 + 5, slider.height / 2)
        compare(seeks.length, 0)
        mouseRelease(slider, slider.width / 2 + 5, slider.height / 2)
        compare(seeks.length, 1)
        compare(seeks[0] % 1000, 0)
        verify(Math.abs(seeks[0] - 100000) < 3000, seeks[0])
        compare(slider.value, seeks[0] / 1000)   // held until the next position
    }
}
