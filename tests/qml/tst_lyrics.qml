import QtQuick
import QtTest
import Corvane

// The lyrics in the full player over the real composition: a song whose file carries synced
// lyrics is downloaded and played (into no device); the highlighted line follows the position,
// sits in the middle, and a click on a line moves the song there; the view stands beside the
// record at 1280 wide and in its place when narrower; a song without lyrics says so.
AppTestCase {
    id: testCase
    name: "Lyrics"
    width: 1280
    height: 720
    visible: true
    when: windowShown

    readonly property string user: "/api/users/u1"
    readonly property string tree: JSON.stringify({ ID: "root", Name: "Root", Folders: [],
        Playlists: [{ ID: "p1", Name: "Mix", PlaylistFolderID: null, Songs: [] }] })
    readonly property color accent: "#ff8800"
    // Lines at 5, 10, 20, 30, 40 and 50 s; a pause at 60 s.
    readonly property string lrc: "[ti:Ninety seconds]\n[00:10.00]second line\n[00:05.00]first line\n" +
        "[00:20.00]third line\n[00:30.00]fourth line\n[00:40.00]fifth line\n[00:50.00]sixth line\n[01:00.00]"

    function song(id, fileId, format) {
        return { ID: id, Title: "Title " + id, Album: { ID: "a-" + id, Title: "Album", Artist: { Name: "Artist" } },
                 SongFiles: [{ ID: fileId, Format: format }] }
    }
    function download(fileId) { return "/api/songs/download/" + fileId }

    Component {
        id: page
        PlaylistScreen { width: testCase.width; height: testCase.height }
    }
    Component {
        id: fullPlayer
        FullPlayerContent {
            width: testCase.width
            height: testCase.height
            lightMutedColor: testCase.accent
            hqCoverFile: "qrc:/assets/default-cover.png"
            Rectangle { anchors.fill: parent; z: -1; color: "#202020" }
        }
    }

    function initTestCase() {
        testServer.reply("POST", "/api/users/login", 200, '{"id":"u1","username":"me","token":"t"}')
        testServer.reply("GET", user + "/folders", 200, tree)
        if (AuthCubit.kind !== "AuthAuthenticated") AuthCubit.login("me", "secret")
        tryCompare(AuthCubit, "kind", "AuthAuthenticated")
        tryCompare(PlaylistsCubit, "kind", "PlaylistsLoaded")
    }

    function cleanup() {
        if (MusicPlayerCubit.isPlaying) MusicPlayerCubit.togglePlayPause()
        tryCompare(MusicPlayerCubit, "isPlaying", false)
    }

    // Downloads the song from a playlist page (first tap) and plays it (second tap).
    function play(track) {
        testServer.reply("GET", user + "/playlists/p1", 200,
                         JSON.stringify({ ID: "p1", Name: "Mix", PlaylistFolderID: null, Songs: [track] }))
        const screen = createTemporaryObject(page, testCase, { playlistId: "p1" })
        const list = findChild(screen, "songList")
        tryCompare(list, "count", 1)
        tryVerify(() => list.itemAtIndex(0) !== null)
        const row = list.itemAtIndex(0)
        waitForRendering(list)
        mouseClick(row)
        tryCompare(findChild(row, "downloadIcon"), "text", "check")
        mouseClick(row)
        tryCompare(MusicPlayerCubit, "currentSongId", track.ID)
        screen.destroy()
    }

    // The middle of the row, relative to the list's own top.
    function centreOf(list, row) { return row.y - list.contentY + row.height / 2 }

    function test_linesFollowThePositionAndAClickSeeks() {
        verify(testServer.replyFixtureWithLyrics("GET", download("f-lyrics"), "silence-90s.flac", lrc))
        LyricsCubit.shown = false
        const content = createTemporaryObject(fullPlayer, testCase)
        play(song("s-lyrics", "f-lyrics", "flac"))
        tryCompare(LyricsCubit, "status", LyricsStatus.Synced)
        compare(LyricsCubit.lines, ["first line", "second line", "third line", "fourth line", "fifth line",
                                    "sixth line", ""])

        // The Lyrics button beside Up next shows them beside the record at 1280 wide.
        const button = findChild(content, "lyricsButton")
        waitForRendering(button)
        mouseClick(button)
        verify(LyricsCubit.shown)
        tryVerify(() => findChild(content, "lyricsBeside").item !== null)
        verify(findChild(content, "recordLoader").active)
        const list = findChild(content, "lyricsList")
        verify(list)
        waitForRendering(list)

        // The position moves: the line sung then is highlighted in the accent colour, in the middle.
        MusicPlayerCubit.seek(20500)
        tryCompare(LyricsCubit, "currentLine", 2)
        let row = findChild(list, "lyricsLine2")
        verify(row.current)
        tryCompare(row.children[0], "color", accent)
        verify(!findChild(list, "lyricsLine1").current)
        tryVerify(() => Math.abs(centreOf(list, row) - list.height / 2) < 2, 30000, "the line sung sits in the middle")

        // A click on a line moves the song to it.
        const fifth = findChild(list, "lyricsLine4")
        mouseClick(fifth)
        tryVerify(() => PositionCubit.position >= 40000 && PositionCubit.position < 50000)
        tryCompare(LyricsCubit, "currentLine", 4)
        tryVerify(() => Math.abs(centreOf(list, fifth) - list.height / 2) < 2)

        // Narrower than 1280, the lyrics take the record's place.
        content.width = 900
        tryVerify(() => findChild(content, "lyricsInPlace").item !== null)
        verify(!findChild(content, "recordLoader").active)
        verify(!findChild(content, "lyricsBeside").active)

        // The button hides them again; the record is back.
        mouseClick(findChild(content, "lyricsButton"))
        verify(!LyricsCubit.shown)
        tryVerify(() => findChild(content, "recordLoader").active)
    }

    // Scrolling by hand stops the following; it resumes by itself after a while.
    function test_scrollingByHandPausesTheFollowing() {
        verify(testServer.replyFixtureWithLyrics("GET", download("f-scroll"), "silence-90s.flac", lrc))
        LyricsCubit.shown = true
        const content = createTemporaryObject(fullPlayer, testCase)
        play(song("s-scroll", "f-scroll", "flac"))
        tryCompare(LyricsCubit, "status", LyricsStatus.Synced)
        const view = findChild(content, "lyricsView")
        const list = findChild(content, "lyricsList")
        waitForRendering(list)
        verify(view.following)
        mouseDrag(list, list.width / 2, list.height / 2, 0, -150)
        verify(!view.following)
        tryVerify(() => view.following, 30000)
    }

    function test_aSongWithoutLyricsSaysSo() {
        verify(testServer.replyFixture("GET", download("f-none"), "tone.flac"))
        LyricsCubit.shown = true
        const content = createTemporaryObject(fullPlayer, testCase)
        play(song("s-none", "f-none", "flac"))
        tryCompare(LyricsCubit, "status", LyricsStatus.Missing)
        const none = findChild(content, "noLyrics")
        verify(none.visible)
        compare(none.text, "No lyrics for this song")
        verify(!findChild(content, "lyricsList").visible)
    }
}
