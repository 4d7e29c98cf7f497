import QtQuick
import QtQuick.Controls
import QtTest
import Corvane

// The song rows of a playlist page over the shared download and player holders: a tap
// downloads, the next one plays; taps queue, two downloads at a time; the progress ring; retry
// and cancel; every row of a file follows its download; the downloads entry of the sheet. Files really land in the program's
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
        PlaylistScreen {
            width: testCase.width
            height: testCase.height
            // The window's own backdrop, as under the program's root.
            Rectangle { anchors.fill: parent; z: -1; color: Theme.scheme.surface }
        }
    }
    Component {
        id: downloadsPage
        DownloadsScreen {
            width: testCase.width
            height: testCase.height
            Rectangle { anchors.fill: parent; z: -1; color: Theme.scheme.surface }
        }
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
        tryCompare(DownloadCubit, "pending", 0, 10000)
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

    // With "Play songs while they download" on, one tap on a song not on disk plays it, and its
    // file still lands on disk, fetched once.
    function test_tapPlaysWhileDownloadingWhenOn() {
        verify(testServer.replyFixture("GET", download("f-pwd"), "tone.wav"))
        const before = testServer.requestCount(download("f-pwd"))
        SettingsCubit.setPlayWhileDownloading(true)
        tryCompare(SettingsCubit.state, "playWhileDownloading", true)
        try {
            const view = openWith([song("s-pwd", "f-pwd")])
            const row = view.rows[0]
            compare(icon(row).text, "cloud_queue")
            mouseClick(row)
            tryVerify(function() {
                const current = MusicPlayerCubit.state.currentSong
                return current && current.id === "s-pwd"
            })
            tryCompare(icon(row), "text", "check")
            compare(testServer.requestCount(download("f-pwd")), before + 1)
        } finally {
            SettingsCubit.setPlayWhileDownloading(false)
            tryCompare(SettingsCubit.state, "playWhileDownloading", false)
        }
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

    // Taps while downloads run queue their songs: two run at a time, each row showing its own
    // state, and the long-press sheet of a running or waiting row cancels it.
    function test_tapsQueueTwoAtATime() {
        testServer.neverAnswer("GET", download("f-q1"))
        testServer.neverAnswer("GET", download("f-q2"))
        verify(testServer.replyFixture("GET", download("f-q3"), "tone.wav"))
        const view = openWith([song("s-q1", "f-q1"), song("s-q2", "f-q2"), song("s-q3", "f-q3")])
        const [one, two, three] = view.rows

        mouseClick(one)
        mouseClick(two)
        mouseClick(three)
        tryCompare(progress(one), "visible", true)
        tryCompare(progress(two), "visible", true)
        verify(progress(one).indeterminate) // nothing has come: the length is not known yet
        compare(icon(three).text, "schedule")
        compare(three.download.status, SongDownload.Waiting)
        compare(testServer.requestCount(download("f-q3")), 0)
        compare(DownloadCubit.pending, 3)

        // A tap on a waiting row does not start it early.
        mouseClick(three)
        compare(three.download.status, SongDownload.Waiting)

        // Cancelling the first lets the third run.
        let sheet = one.showOptions()
        tryCompare(sheet, "opened", true)
        const cancel = findChild(sheet, "cancelDownloadRow")
        verify(cancel.visible)
        compare(cancel.text, "Cancel download")
        mouseClick(cancel)
        tryCompare(icon(one), "text", "cloud_queue")
        tryCompare(icon(three), "text", "check", 10000)
        compare(icon(one).text, "cloud_queue")

        // The waiting or running row is the only one offering the cancel.
        sheet = three.showOptions()
        tryCompare(sheet, "opened", true)
        verify(!findChild(sheet, "cancelDownloadRow").visible)
        sheet.close()
        tryVerify(function() { return findChild(view.screen, "songOptions") === null })
        sheet = two.showOptions()
        tryCompare(sheet, "opened", true)
        mouseClick(findChild(sheet, "cancelDownloadRow"))
        tryCompare(DownloadCubit, "pending", 0)
        compare(icon(two).text, "cloud_queue")
    }

    // "Download All" from the playlist's sheet: the header counts the batch while it runs and
    // its cancel control ends it, with a message; taps on the rows meanwhile join the queue.
    function test_downloadAllShowsItsProgressInTheHeader() {
        testServer.replyStalled("GET", download("f-all1"), 400000, 200000)
        testServer.replyStalled("GET", download("f-all2"), 400000, 100000)
        testServer.neverAnswer("GET", download("f-all3"))
        const view = openWith([song("s-all1", "f-all1"), song("s-all2", "f-all2"), song("s-all3", "f-all3")])
        const status = findChild(view.screen, "downloadAllStatus")
        verify(!status.visible)

        mouseClick(findChild(view.screen, "optionsButton"))
        const sheet = findChild(view.screen, "playlistOptions")
        tryCompare(sheet, "opened", true)
        const row = findChild(sheet, "downloadAllRow")
        verify(row.visible)
        mouseClick(row)
        tryVerify(function() { return findChild(view.screen, "playlistOptions") === null })
        tryCompare(status, "visible", true)
        compare(findChild(view.screen, "downloadAllText").text, "Downloading 1 of 3")
        // (Progress is told per whole percent: the last few bytes of each half may not show.)
        tryVerify(function() { return view.rows[0].download.progress > 0.4 && view.rows[1].download.progress > 0.2 },
                  10000)
        compare(view.rows[2].download.status, SongDownload.Waiting)
        waitForRendering(view.screen)
        if (testShots) grabImage(testCase).save(testShots + "/download-all.png")

        mouseClick(findChild(view.screen, "cancelDownloadAllButton"))
        tryCompare(status, "visible", false)
        tryCompare(findChild(view.screen, "snackbar"), "text", "Downloads cancelled")
        tryCompare(DownloadCubit, "pending", 0)
        for (const r of view.rows) compare(icon(r).text, "cloud_queue")
    }

    // The downloads page lists a song downloaded from its row by title, artist and size; "Remove
    // all downloads" asks first, then empties the folder, and the row goes back to the cloud.
    function test_downloadsPageListsAndRemovesAll() {
        verify(testServer.replyFixture("GET", download("f-kept"), "tone.wav"))
        const view = openWith([song("s-kept", "f-kept")])
        const row = view.rows[0]
        mouseClick(row)
        tryCompare(icon(row), "text", "check")

        const pageView = createTemporaryObject(downloadsPage, testCase)
        verify(pageView)
        const list = findChild(pageView, "downloadsList")
        tryVerify(function() { return pageView.songs.count > 0 })
        let found = null
        for (let i = 0; i < list.count && !found; ++i) {
            tryVerify(function() { return list.itemAtIndex(i) !== null })
            const item = list.itemAtIndex(i)
            if (item.fileName === "f-kept.wav") found = item
        }
        verify(found, "the downloaded song is listed")
        compare(found.title, "Title s-kept")
        compare(found.artist, "Artist s-kept")
        verify(found.sizeText.endsWith("KB"))
        verify(pageView.songs.summary.indexOf(" · ") > 0)
        waitForRendering(pageView)
        if (testShots) grabImage(testCase).save(testShots + "/downloads-page.png")

        mouseClick(findChild(pageView, "removeAllButton"))
        const dialog = findChild(pageView, "removeAllDialog")
        tryCompare(dialog, "opened", true)
        mouseClick(findChild(dialog, "actionButton"))
        tryCompare(pageView.songs, "count", 0)
        compare(pageView.songs.summary, "No songs downloaded")
        tryCompare(findChild(pageView, "snackbar"), "text", "All downloads removed")
        tryCompare(icon(row), "text", "cloud_queue")
    }

    // The ring shows how much of the file has come: determinate once the length is known.
    function test_ringFollowsTheProgress() {
        testServer.replyStalled("GET", download("f-ring"), 400000, 100000)
        const view = openWith([song("s-ring", "f-ring")])
        const row = view.rows[0]
        mouseClick(row)
        const ring = progress(row)
        tryCompare(ring, "visible", true)
        // A quarter of the file comes, then nothing more.
        tryVerify(function() { return !ring.indeterminate && ring.value > 0.2 }, 10000)
        verify(ring.value <= 0.25)
        compare(ring.value, row.download.progress)
        compare(ring.width, 24)
        compare(ring.height, 24)
        compare(ring.strokeWidth, 2)
        verify(row.Accessible.description.startsWith("Downloading, 2"))
        DownloadCubit.cancel(row.firstFile)
        tryCompare(ring, "visible", false)
        compare(icon(row).text, "cloud_queue")
    }

    // A failed download shows a retry control on its row; retried, it downloads.
    function test_failedDownloadOffersRetry() {
        testServer.reply("GET", download("f-fail"), 500, "")
        const view = openWith([song("s-fail", "f-fail")])
        const row = view.rows[0]
        mouseClick(row)
        tryCompare(DownloadCubit, "kind", "DownloadError")
        compare(DownloadCubit.state.fileId, "f-fail")
        verify(!progress(row).visible)
        const retry = findChild(row, "retryButton")
        tryCompare(retry, "visible", true)
        verify(!icon(row).visible)
        verify(findChild(row, "songArtist").text.startsWith("Download failed"))

        verify(testServer.replyFixture("GET", download("f-fail"), "tone.wav"))
        mouseClick(retry)
        tryCompare(icon(row), "text", "check")
        verify(!retry.visible)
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
