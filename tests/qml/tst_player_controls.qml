import QtQuick
import QtQuick.Controls
import QtTest
import Corvane

// The player's transport controls and its Up next list, over a stand-in for the player state
// holder that records what they ask of it.
AppTestCase {
    id: testCase
    name: "PlayerControls"
    width: 1280
    height: 720
    visible: true
    when: windowShown

    Component {
        id: fakePlayer
        QtObject {
            property bool isPlaying: true
            property bool shuffle: false
            property int repeatMode: RepeatMode.Off
            property int volume: 80
            property bool canGoNext: true
            property bool canGoPrevious: true
            property int queueIndex: 1
            property var queue: [{ title: "First", artist: "A" }, { title: "Second", artist: "B" },
                                 { title: "Third", artist: "C" }]
            property var calls: []
            function record(call) { calls = calls.concat([call]) }
            function togglePlayPause() { record("togglePlayPause"); isPlaying = !isPlaying }
            function next() { record("next") }
            function previous() { record("previous") }
            function setShuffle(on) { record("shuffle " + on); shuffle = on }
            function cycleRepeatMode() {
                record("repeat")
                repeatMode = repeatMode === RepeatMode.Off ? RepeatMode.All
                           : repeatMode === RepeatMode.All ? RepeatMode.One : RepeatMode.Off
            }
            function setVolume(v) { record("volume " + v); volume = v }
            function playFromQueueIndex(i) { record("jump " + i); queueIndex = i }
        }
    }
    Component {
        id: controlsComponent
        PlayerControls { width: 600 }
    }
    Component {
        id: fullComponent
        FullPlayerContent { width: testCase.width; height: testCase.height }
    }
    Component {
        id: miniComponent
        MiniPlayerContent { width: 600; height: 85 }
    }

    function controls() {
        const player = createTemporaryObject(fakePlayer, testCase)
        const c = createTemporaryObject(controlsComponent, testCase, { playerCubit: player })
        waitForRendering(c)
        return c
    }

    function test_transportButtons_data() {
        return [
            { tag: "play/pause", name: "playPauseButton", call: "togglePlayPause" },
            { tag: "next", name: "nextButton", call: "next" },
            { tag: "previous", name: "previousButton", call: "previous" },
            { tag: "shuffle", name: "shuffleButton", call: "shuffle true" },
            { tag: "repeat", name: "repeatButton", call: "repeat" },
        ]
    }
    function test_transportButtons(data) {
        const c = controls()
        mouseClick(findChild(c, data.name))
        compare(c.playerCubit.calls, [data.call])
    }

    function test_playPauseAndTogglesShowTheState() {
        const c = controls()
        const playPause = findChild(c, "playPauseButton")
        compare(playPause.Accessible.name, "Pause")
        c.playerCubit.isPlaying = false
        compare(playPause.Accessible.name, "Play")

        const repeat = findChild(c, "repeatButton")
        compare(repeat.iconName, "repeat")
        verify(!repeat.checked)
        mouseClick(repeat)
        verify(repeat.checked)
        compare(repeat.Accessible.name, "Repeat all")
        mouseClick(repeat)
        compare(repeat.iconName, "repeat_one")
        compare(repeat.Accessible.name, "Repeat one")
        mouseClick(repeat)
        verify(!repeat.checked)

        // Next and previous follow whether they lead anywhere.
        c.playerCubit.canGoNext = false
        verify(!findChild(c, "nextButton").enabled)
    }

    function test_volume() {
        const c = controls()
        const slider = findChild(c, "volumeSlider")
        compare(slider.value, 80)
        compare(findChild(c, "volumeText").text, "80 %")
        // A press at the left end of the slider's groove sets the volume there.
        mousePress(slider, slider.leftPadding + 1, slider.height / 2)
        mouseRelease(slider, slider.leftPadding + 1, slider.height / 2)
        tryVerify(() => c.playerCubit.volume <= 2)
        verify(c.playerCubit.calls.length > 0 && c.playerCubit.calls[0].startsWith("volume "))
        // The mute button brings the volume back to where it was.
        c.playerCubit.volume = 60
        const mute = findChild(c, "muteButton")
        mouseClick(mute)
        compare(c.playerCubit.volume, 0)
        compare(mute.iconName, "volume_off")
        mouseClick(mute)
        compare(c.playerCubit.volume, 60)
    }

    function test_upNextMarksTheCurrentSongAndJumps() {
        const player = createTemporaryObject(fakePlayer, testCase)
        const full = createTemporaryObject(fullComponent, testCase, { playerCubit: player })
        waitForRendering(full)
        mouseClick(findChild(full, "upNextButton"))
        let list = null
        tryVerify(() => (list = findChild(testCase.Overlay.overlay, "upNextList")) !== null && list.count === 3)
        tryVerify(() => list.itemAtIndex(2) !== null)
        verify(list.itemAtIndex(1).current)
        verify(!list.itemAtIndex(0).current)
        waitForRendering(list)
        mouseClick(list.itemAtIndex(2))
        compare(player.calls, ["jump 2"])
        tryVerify(() => findChild(testCase.Overlay.overlay, "upNextList") === null)
    }

    function test_miniPlayerNext() {
        const player = createTemporaryObject(fakePlayer, testCase)
        const mini = createTemporaryObject(miniComponent, testCase, { playerCubit: player, isPlaying: true })
        waitForRendering(mini)
        const next = findChild(mini, "miniNext")
        mouseClick(next)
        compare(player.calls, ["next"])
        player.canGoNext = false
        verify(!next.enabled)
    }
}
