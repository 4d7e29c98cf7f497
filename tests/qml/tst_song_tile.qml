import QtQuick
import QtQuick.Controls
import QtTest
import Corvane

// The song rows of a playlist page over the shared download and player holders: a tap
// downloads, the next one plays; one download at a time; every row of a file follows its
// download; the downloads entry of the long-press sheet. Files really land in the program's
// download folder and really play (into no device).
AppTestCase {
    id: testCase
    name: "SongTile"
    width: 1280
    height: 720
    visible: true
    when: windowShown

    readonly property string user: "/api/users/u1"
    readonly property string tree: JSON.stringify({ ID: "root", Name: "Root", Folders: [],
        Playlists: [{ ID: "p1", Name: "Mix", PlaylistFolderID: null, Songs: [] }] })

    // A song whose only file is `fileId`.wav.
    function song(id, fileId) {
        return { ID: id, Title: "Title " + id, Album: { ID: "a-" + id, Title: "Album", Artist: { Name: "Artist " + id } },
                 SongFiles: [{ ID: fileId, Format: "wav" }] }
    }
    function download(fileId) { return "/api/songs/download/" + fileId }

    Component {
        id: page
        PlaylistScreen { width: testCase.width; height: testCase.height }
    }
    Component {
        id: appRoot
        AppRoot { width: testCase.width; height: testCase.height }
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
        // No download of an earlier test is still running.
        tryVerify(function() { return DownloadCubit.kind !== "DownloadLoading" }, 5000)
    }

    // A playlist page with these songs; returns its rows once all are built.
    function openWith(songs) {
        testServer.reply("GET", user + "/playlists/p1", 200,
                         JSON.stringify({ ID: "p1", Name: "Mix", PlaylistFolderID: null, Songs: songs }))
        const screen = createTemporaryObject(page, testCase, { playlistId: "p1" })
        verify(screen)
        const list = findChild(screen, "songList")
        tryCompare(list, "count", songs.length)
        const rows = []
        for (let i = 0; i < songs.length; ++i) {
            tryVerify(function() { return list.itemAtIndex(i) !== null })
            rows.push(list.itemAtIndex(i))
        }
        waitForRendering(list)
        return { screen: screen, rows: rows }
    }
    function icon(row) { return findChild(row, "downloadIcon") }
    function progress(row) { return findChild(row, "downloadProgress") }

    function test_tapDownloadsThenPlays() {
        verify(testServer.replyFixture("GET", download("f-play"), "tone.wav"))
        const before = testServer.requestCount(download("f-play"))
        let view = openWith([song("s-play", "f-play")])
        let row = view.rows[0]
        compare(icon(row).text, "cloud_queue")

        mouseClick(row)
        tryCompare(icon(row), "text", "check")
        verify(!progress(row).visible)
        compare(testServer.requestCount(download("f-play")), before + 1)
        // The tap only downloaded.
        verify(!MusicPlayerCubit.state.currentSong || MusicPlayerCubit.state.currentSong.id !== "s-play")

        // A row whose file is already on disk shows the check mark at once, and its first tap plays.
        view.screen.destroy()
        view = openWith([song("s-play", "f-play")])
        row = view.rows[0]
        tryCompare(icon(row), "text", "check")
        mouseClick(row)
        tryVerify(function() {
            const current = MusicPlayerCubit.state.currentSong
            return current && current.id === "s-play"
        }, 5000)
        compare(MusicPlayerCubit.state.currentSong.title, "Title s-play")
        // The list leaves room under its last row for the mini player now floating over it.
        compare(findChild(view.screen, "songList").bottomMargin, 100)
        compare(testServer.requestCount(download("f-play")), before + 1)
    }

    function test_everyRowOfTheFileFollowsOneDownload() {
        verify(testServer.replyFixture("GET", download("f-twice"), "tone.wav"))
        const before = testServer.requestCount(download("f-twice"))
        // The same song twice, and another song of the same file.
        const view = openWith([song("s-twice", "f-twice"), song("s-other", "f-other"),
                               song("s-twice", "f-twice"), song("s-same-file", "f-twice")])
        mouseClick(view.rows[0])
        tryCompare(icon(view.rows[0]), "text", "check")
        tryCompare(icon(view.rows[2]), "text", "check")
        tryCompare(icon(view.rows[3]), "text", "check")
        compare(icon(view.rows[1]).text, "cloud_queue")
        compare(testServer.requestCount(download("f-twice")), before + 1)
    }

    function test_tapsWaitForTheRunningDownload() {
        // The first file takes a while to come; the second would come at once.
        verify(testServer.replyFixture("GET", download("f-slow"), "tone.wav", 1500))
        verify(testServer.replyFixture("GET", download("f-quick"), "tone.wav"))
        const quickBefore = testServer.requestCount(download("f-quick"))
        const view = openWith([song("s-slow", "f-slow"), song("s-quick", "f-quick")])
        const slow = view.rows[0], quick = view.rows[1]

        mouseClick(slow)
        tryCompare(DownloadCubit, "kind", "DownloadLoading")
        tryCompare(progress(slow), "visible", true)
        verify(!icon(slow).visible)

        mouseClick(quick)
        mouseClick(slow)
        compare(DownloadCubit.state.fileId, "f-slow")
        verify(!progress(quick).visible)
        compare(icon(quick).text, "cloud_queue")

        tryCompare(icon(slow), "text", "check", 5000)
        verify(!progress(slow).visible)
        compare(icon(quick).text, "cloud_queue")
        compare(testServer.requestCount(download("f-quick")), quickBefore)
    }

    function test_failedDownloadLeavesTheCloud() {
        testServer.reply("GET", download("f-fail"), 500, "")
        const view = openWith([song("s-fail", "f-fail")])
        mouseClick(view.rows[0])
        tryCompare(DownloadCubit, "kind", "DownloadError")
        verify(!progress(view.rows[0]).visible)
        compare(icon(view.rows[0]).text, "cloud_queue")
    }

    function test_removeFromDownloads() {
        verify(testServer.replyFixture("GET", download("f-remove"), "tone.wav"))
        const view = openWith([song("s-remove", "f-remove"), song("s-remove", "f-remove")])
        const row = view.rows[0]

        // Not on disk: the sheet offers only the removal from the playlist.
        let sheet = row.showOptions()
        tryCompare(sheet, "opened", true)
        verify(findChild(sheet, "removeFromPlaylistRow").visible)
        verify(!findChild(sheet, "removeFromDownloadsRow").visible)
        sheet.close()
        tryVerify(function() { return findChild(view.screen, "songOptions") === null })

        mouseClick(row)
        tryCompare(icon(row), "text", "check")
        const file = row.firstFile
        let onDisk = null
        MusicPlayerCubit.isFileAvailableLocally(file).then(function(available) { onDisk = available })
        tryVerify(function() { return onDisk === true })

        // On disk: a long press offers the downloads entry, which removes the file.
        row.pressAndHold()
        sheet = findChild(view.screen, "songOptions")
        verify(sheet)
        tryCompare(sheet, "opened", true)
        const entry = findChild(sheet, "removeFromDownloadsRow")
        verify(entry.visible)
        compare(entry.text, "Remove from Downloads")
        mouseClick(entry)

        tryCompare(icon(row), "text", "cloud_queue")
        tryCompare(icon(view.rows[1]), "text", "cloud_queue")
        const snackbar = findChild(view.screen, "snackbar")
        tryCompare(snackbar, "opened", true)
        compare(snackbar.text, "Removed from downloads")
        let stillThere = null
        MusicPlayerCubit.isFileAvailableLocally(file).then(function(available) { stillThere = available })
        tryVerify(function() { return stillThere === false })
    }

    // A file on disk that cannot be played: the failure is told, and the row stays as it was.
    function test_failedPlaybackStartIsShown() {
        const root = createTemporaryObject(appRoot, testCase)
        waitForRendering(root)
        testServer.reply("GET", download("f-damaged"), 200, "this is no sound at all")
        const view = openWith([song("s-damaged", "f-damaged")])
        const row = view.rows[0]
        mouseClick(row)
        tryCompare(icon(row), "text", "check")
        const current = MusicPlayerCubit.state.currentSong ? MusicPlayerCubit.state.currentSong.id : null

        mouseClick(row)
        const message = findChild(root, "failureMessage")
        tryCompare(message, "opened", true)
        const prefix = "Could not play \"Title s-damaged\": "
        compare(message.text.slice(0, prefix.length), prefix)
        verify(message.text.length > prefix.length)
        verify(message.text.indexOf("Exception") < 0)
        compare(icon(row).text, "check")
        verify(!progress(row).visible)
        compare(MusicPlayerCubit.state.currentSong ? MusicPlayerCubit.state.currentSong.id : null, current)
    }

    // A right-click, or the Menu key on the focused row, opens the same sheet as a long press.
    function test_rowOptionsFromTheDesktop_data() {
        return [ { tag: "right-click", how: "click" }, { tag: "Menu key", how: "menu" } ]
    }

    function test_rowOptionsFromTheDesktop(data) {
        const view = openWith([song("s-menu", "f-menu")])
        const row = view.rows[0]
        if (data.how === "click") {
            mouseClick(row, row.width / 2, row.height / 2, Qt.RightButton)
        } else {
            row.forceActiveFocus()
            keyClick(Qt.Key_Menu)
        }
        let sheet = null
        tryVerify(function() { sheet = findChild(view.screen, "songOptions"); return sheet !== null && sheet.opened })
        verify(findChild(sheet, "removeFromPlaylistRow").visible)
        // The click did not start a download as a tap would.
        compare(icon(row).text, "cloud_queue")
        verify(DownloadCubit.kind !== "DownloadLoading" || DownloadCubit.state.fileId !== "f-menu")
        sheet.close()
        tryVerify(function() { return findChild(view.screen, "songOptions") === null })
    }
}
