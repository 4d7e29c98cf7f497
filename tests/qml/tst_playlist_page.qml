import QtQuick
import QtQuick.Controls
import QtTest
import Corvane

// The playlist page over its own contents holder: header, songs, errors, reloads after every new
// library tree, and the song rows' sheet.
AppTestCase {
    id: testCase
    name: "PlaylistPage"
    width: 1280
    height: 720
    visible: true
    when: windowShown

    readonly property string user: "/api/users/u1"
    readonly property string tree: JSON.stringify({ ID: "root", Name: "Root", Folders: [],
        Playlists: [{ ID: "p1", Name: "Mix", PlaylistFolderID: null, Songs: [] }] })
    function playlist(name, songs) {
        return JSON.stringify({ ID: "p1", Name: name, PlaylistFolderID: null, Songs: songs })
    }
    function song(id, title, files) {
        return { ID: id, Title: title, Album: { ID: "a-" + id, Title: "Album", Artist: { Name: "Artist " + id } },
                 SongFiles: files }
    }

    Component {
        id: page
        PlaylistScreen { width: testCase.width; height: testCase.height }
    }

    function initTestCase() {
        testServer.reply("POST", "/api/users/login", 200, '{"id":"u1","username":"me","token":"t"}')
        testServer.reply("GET", user + "/folders", 200, tree)
        if (AuthCubit.kind !== "AuthAuthenticated") AuthCubit.login("me", "secret")
        tryCompare(AuthCubit, "kind", "AuthAuthenticated")
        tryCompare(PlaylistsCubit, "kind", "PlaylistsLoaded")
    }

    function init() {
        Router.reset()
        testServer.reply("GET", user + "/folders", 200, tree)
    }

    function open() {
        const screen = createTemporaryObject(page, testCase, { playlistId: "p1" })
        verify(screen)
        waitForRendering(screen)
        return screen
    }

    function test_headerAloneWithoutSongs() {
        testServer.reply("GET", user + "/playlists/p1", 200, playlist("Mix", []))
        const screen = open()
        tryCompare(screen.contents, "kind", "PlaylistLoaded")
        const list = findChild(screen, "songList")
        compare(list.count, 0)
        tryCompare(findChild(screen, "playlistName"), "text", "Mix")
        compare(findChild(screen, "title").text, "Playlist")
    }

    function test_failureShowsTheMessage() {
        testServer.reply("GET", user + "/playlists/p1", 500, "")
        const screen = open()
        tryCompare(screen.contents, "kind", "PlaylistError")
        const error = findChild(screen, "errorMessage")
        verify(error.visible)
        compare(error.message, screen.contents.state.message)
        verify(!findChild(screen, "songList").visible)
    }

    function test_reloadsOnEveryNewTree() {
        testServer.reply("GET", user + "/playlists/p1", 200, playlist("Mix", []))
        const screen = open()
        tryCompare(screen.contents, "kind", "PlaylistLoaded")
        testServer.reply("GET", user + "/playlists/p1", 200, playlist("Renamed", [song("s1", "One", [])]))
        PlaylistsCubit.fetchPlaylists()
        tryCompare(findChild(screen, "playlistName"), "text", "Renamed")
        tryCompare(findChild(screen, "songList"), "count", 1)
    }

    function test_songWithoutFilesSaysSo() {
        testServer.reply("GET", user + "/playlists/p1", 200, playlist("Mix", [song("s1", "One", [])]))
        const screen = open()
        const list = findChild(screen, "songList")
        tryCompare(list, "count", 1)
        tryVerify(function() { return list.itemAtIndex(0) !== null })
        const tile = list.itemAtIndex(0)
        waitForRendering(tile)
        compare(findChild(tile, "songTitle").text, "One")
        compare(findChild(tile, "songArtist").text, "Artist s1")
        compare(findChild(tile, "downloadIcon").text, "cloud_queue")
        mouseClick(tile)
        const snackbar = findChild(screen, "snackbar")
        tryCompare(snackbar, "opened", true)
        compare(snackbar.text, "No available file to play.")
    }

    function test_removeFromPlaylist() {
        testServer.reply("GET", user + "/playlists/p1", 200,
                         playlist("Mix", [song("s1", "One", [{ ID: "x1", Format: "mp3" }])]))
        testServer.reply("DELETE", user + "/playlists/p1/songs/s1", 204, "")
        const before = testServer.requestCount(user + "/playlists/p1/songs/s1")
        const screen = open()
        const list = findChild(screen, "songList")
        tryCompare(list, "count", 1)
        tryVerify(function() { return list.itemAtIndex(0) !== null })
        const sheet = list.itemAtIndex(0).showOptions()
        tryCompare(sheet, "opened", true)
        // Not downloaded: no entry for the downloads.
        verify(!findChild(sheet, "removeFromDownloadsRow").visible)
        mouseClick(findChild(sheet, "removeFromPlaylistRow"))
        tryVerify(function() { return testServer.requestCount(user + "/playlists/p1/songs/s1") === before + 1 })
        tryVerify(function() { return sheet.visible !== true })
    }

    // "Play" queues the playlist from its first song, fetching what is not on disk; the row of
    // the song playing now is marked and follows the queue.
    function test_playQueuesThePlaylistAndMarksTheRow() {
        const songs = []
        for (const n of [1, 2, 3]) {
            songs.push(song("q" + n, "Queued " + n, [{ ID: "qf" + n, Format: "flac" }]))
            verify(testServer.replyFixture("GET", "/api/songs/download/qf" + n, "silence-90s.flac"))
        }
        testServer.reply("GET", user + "/playlists/p1", 200, playlist("Mix", songs))
        const screen = open()
        tryCompare(findChild(screen, "songList"), "count", 3)
        const play = findChild(screen, "playAllButton")
        verify(play.enabled)
        mouseClick(play)
        tryCompare(MusicPlayerCubit, "currentSongId", "q1", 30000)
        compare(MusicPlayerCubit.queue.length, 3)
        compare(MusicPlayerCubit.queueIndex, 0)
        compare(MusicPlayerCubit.queue.map(item => item.title), ["Queued 1", "Queued 2", "Queued 3"])
        verify(!MusicPlayerCubit.shuffle)
        const list = findChild(screen, "songList")
        tryVerify(() => list.itemAtIndex(0) && findChild(list.itemAtIndex(0), "playingIcon").visible)
        MusicPlayerCubit.next()
        tryCompare(MusicPlayerCubit, "currentSongId", "q2", 30000)
        tryVerify(() => findChild(list.itemAtIndex(1), "playingIcon").visible)
        verify(!findChild(list.itemAtIndex(0), "playingIcon").visible)
        // "Shuffle" turns shuffle on and plays the whole playlist in a random order.
        mouseClick(findChild(screen, "shuffleAllButton"))
        tryCompare(MusicPlayerCubit, "shuffle", true)
        tryCompare(MusicPlayerCubit, "queueIndex", 0, 30000)
        compare(MusicPlayerCubit.queue.map(item => item.title).sort(), ["Queued 1", "Queued 2", "Queued 3"])
        MusicPlayerCubit.setShuffle(false)
        MusicPlayerCubit.togglePlayPause()
        tryCompare(MusicPlayerCubit, "isPlaying", false)
    }
}
