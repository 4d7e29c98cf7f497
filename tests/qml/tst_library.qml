import QtQuick
import QtQuick.Controls
import QtTest
import Corvane

// The library browser in its three modes, its pickers and the management sheets, over the
// real library state holder and a scripted server.
AppTestCase {
    id: testCase
    name: "Library"
    width: 1280
    height: 720
    visible: true
    when: windowShown

    readonly property string user: "/api/users/u1"
    // Two folders, then one playlist; "Alpha" holds a folder three levels deep, "Empty" nothing.
    readonly property string tree: JSON.stringify({
        ID: "root", Name: "Root",
        Folders: [
            { ID: "f1", Name: "Alpha", Playlists: [], Folders: [
                { ID: "f2", Name: "Inner", Playlists: [], Folders: [
                    { ID: "f3", Name: "Deep", Folders: [], Playlists: [
                        { ID: "p3", Name: "Deep list", PlaylistFolderID: "f3", Songs: [] }] }] }] },
            { ID: "fe", Name: "Empty", Folders: [], Playlists: [] }
        ],
        Playlists: [{ ID: "p1", Name: "Mix", PlaylistFolderID: null, Songs: [] }]
    })

    Component {
        id: libraryScreen
        LibraryScreen { width: testCase.width; height: testCase.height }
    }
    Component {
        id: appRoot
        AppRoot { width: testCase.width; height: testCase.height }
    }
    Component { id: playlistOptions; PlaylistOptionsScreen {} }
    Component { id: folderOptions; FolderOptionsScreen {} }
    Component { id: creationSheet; PlaylistAndFolderCreationScreen {} }
    Component { id: songOptions; SongOptionsSheet {} }

    function initTestCase() {
        testServer.reply("POST", "/api/users/login", 200, '{"id":"u1","username":"me","token":"t"}')
        testServer.reply("GET", user + "/folders", 200, tree)
        AuthCubit.login("me", "secret")
        tryCompare(AuthCubit, "kind", "AuthAuthenticated")
        tryCompare(PlaylistsCubit, "kind", "PlaylistsLoaded")
    }

    function init() {
        Router.reset()
        SettingsCubit.setHasAcceptedEula(true)
        testServer.reply("GET", user + "/folders", 200, tree)
        if (PlaylistsCubit.kind !== "PlaylistsLoaded") PlaylistsCubit.fetchPlaylists()
        tryCompare(PlaylistsCubit, "kind", "PlaylistsLoaded")
    }

    function cleanup() {
        testServer.setReachable(true)
    }

    function screenWith(props) {
        const screen = createTemporaryObject(libraryScreen, testCase, props)
        verify(screen)
        waitForRendering(screen)
        return screen
    }

    function rowNames(screen) {
        const list = findChild(screen, "folderList")
        tryVerify(function() { return list.visible && list.count > 0 })
        const names = []
        for (let i = 0; i < list.count; ++i) {
            // Delegates are made on the next polish; wait for each rather than the first frame.
            tryVerify(function() { return list.itemAtIndex(i) !== null })
            names.push(list.itemAtIndex(i).objectName)
        }
        return names
    }

    function test_titlesAndControls_data() {
        const pick = function() {}
        return [
            { tag: "library", props: {}, title: "Library", logo: true, add: true, back: false, moveHere: false },
            { tag: "folder", props: { folderId: "f1" }, title: "Folder", logo: true, add: true, back: true, moveHere: false },
            { tag: "playlist picker", props: { onPlaylistSelected: pick, fullscreenDialog: true, routeQuery: { songId: "s1" } },
              title: "Select Playlist", logo: false, add: false, back: false, close: true, moveHere: false },
            { tag: "playlist picker folder", props: { folderId: "f1", onPlaylistSelected: pick, routeQuery: { songId: "s1" } },
              title: "Select Playlist", logo: false, add: false, back: true, moveHere: false },
            { tag: "folder picker", props: { onFolderSelected: pick, fullscreenDialog: true, routeQuery: { itemId: "p1" } },
              title: "Select Folder", logo: false, add: false, back: false, close: true, moveHere: true },
        ]
    }

    function test_titlesAndControls(data) {
        const screen = screenWith(data.props)
        compare(findChild(screen, "title").text, data.title)
        compare(findChild(screen, "logo").visible, data.logo)
        compare(findChild(screen, "addButton").visible, data.add)
        compare(findChild(screen, "moveHereButton").visible, data.moveHere)
        const back = findChild(screen, "backButton")
        compare(!!back && back.visible, data.back)
        const close = findChild(screen, "closeButton")
        compare(!!close && close.visible, !!data.close)
    }

    function test_foldersThenPlaylistsInServerOrder() {
        const screen = screenWith({})
        compare(rowNames(screen), ["folderRow_f1", "folderRow_fe", "playlistRow_p1"])
        const list = findChild(screen, "folderList")
        compare(list.bottomMargin, 80)
        screen.playerHasCurrentSong = true
        compare(list.bottomMargin, 100)
    }

    function test_emptyAndMissingFolders_data() {
        return [
            { tag: "empty", folderId: "fe", shown: "emptyView" },
            { tag: "missing", folderId: "nope", shown: "notFoundText" },
        ]
    }

    function test_emptyAndMissingFolders(data) {
        const screen = screenWith({ folderId: data.folderId })
        tryVerify(function() { return findChild(screen, data.shown).visible })
        verify(!findChild(screen, "folderList").visible)
        if (data.shown === "emptyView") compare(findChild(screen, "emptyText").text, "Woah, such empty!")
        else compare(findChild(screen, "notFoundText").text, "Folder not found")
    }

    function test_browseRowsPush() {
        const screen = screenWith({})
        rowNames(screen)
        mouseClick(findChild(screen, "folderRow_f1"))
        compare(Router.location, "/library/f1")
        Router.reset()
        mouseClick(findChild(screen, "playlistRow_p1"))
        compare(Router.location, "/library/playlist/p1")
    }

    function test_playlistPickerThreeFoldersDeep() {
        const root = createTemporaryObject(appRoot, testCase)
        waitForRendering(root)
        testServer.reply("POST", user + "/playlists/p3/songs", 200, tree)
        const before = testServer.requestCount(user + "/playlists/p3/songs")
        const pages = findChild(root, "rootPages")
        Router.push("/picker?songId=s1")
        for (const folder of ["f1", "f2", "f3"]) {
            tryCompare(pages, "busy", false)
            tryVerify(function() { return findChild(pages.currentItem, "folderRow_" + folder) !== null }, 30000, folder)
            const row = findChild(pages.currentItem, "folderRow_" + folder)
            waitForRendering(row)
            mouseClick(row)
        }
        tryCompare(pages, "depth", 4)
        tryCompare(pages, "busy", false)
        compare(pages.currentItem.screen.routeQuery.songId, "s1")
        tryVerify(function() { return findChild(pages.currentItem, "playlistRow_p3") !== null })
        const playlistRow = findChild(pages.currentItem, "playlistRow_p3")
        waitForRendering(playlistRow)
        mouseClick(playlistRow)
        // Every picker page closes at once; the add goes to the server.
        compare(Router.pages(-1).length, 0)
        tryCompare(pages, "depth", 0)
        tryVerify(function() { return testServer.requestCount(user + "/playlists/p3/songs") === before + 1 })
    }

    function test_moveHere_data() {
        return [
            { tag: "top level", folderId: "", target: "root" },
            { tag: "folder", folderId: "f2", target: "f2" },
        ]
    }

    function test_moveHere(data) {
        let picked = null
        const screen = screenWith({ folderId: data.folderId, routeQuery: { itemId: "p1" },
                                    onFolderSelected: function(id) { picked = id } })
        mouseClick(findChild(screen, "moveHereButton"))
        compare(picked, data.target)
    }

    function test_folderPickerKeepsTheQuery() {
        const screen = screenWith({ routeQuery: { itemId: "f 1", isFolder: "true" }, onFolderSelected: function() {} })
        rowNames(screen)
        mouseClick(findChild(screen, "folderRow_fe"))
        compare(Router.location, "/folder-picker/fe?itemId=f%201&isFolder=true")
    }

    function openSheet(component, props) {
        const sheet = createTemporaryObject(component, testCase, props)
        sheet.open()
        tryCompare(sheet, "opened", true)
        return sheet
    }

    // Every sheet closes on a press above it and on Escape, also after one of its dialogs was
    // open and cancelled.
    function test_sheetsCloseOutsideAndOnEscape_data() {
        const rows = []
        for (const how of ["press outside", "escape"]) {
            rows.push({ tag: "playlist options, " + how, sheet: playlistOptions, props: { playlistId: "p1" }, how: how })
            rows.push({ tag: "creation, " + how, sheet: creationSheet, props: { parentFolderId: "" }, how: how })
            rows.push({ tag: "folder options after a dialog, " + how, sheet: folderOptions, props: {}, how: how,
                        dialogRow: "renameFolderRow", dialog: "renameFolderDialog" })
        }
        return rows
    }

    function test_sheetsCloseOutsideAndOnEscape(data) {
        const props = data.sheet === folderOptions ? { folder: PlaylistsCubit.state.rootFolder.find("f1") } : data.props
        const sheet = openSheet(data.sheet, props)
        let closed = false
        sheet.closed.connect(function() { closed = true })
        if (data.dialogRow) {
            mouseClick(findChild(sheet, data.dialogRow))
            const dialog = findChild(sheet, data.dialog)
            tryCompare(dialog, "opened", true)
            mouseClick(findChild(dialog, "cancelButton"))
            tryCompare(dialog, "visible", false)
            verify(sheet.opened)
        }
        if (data.how === "escape") keyClick(Qt.Key_Escape)
        else mouseClick(testCase, testCase.width / 2, 40)
        tryVerify(function() { return closed })
    }

    function test_renamePlaylistToBlanksKeepsTheDialog() {
        const sheet = openSheet(playlistOptions, { playlistId: "p1" })
        const before = testServer.requestCount(user + "/playlists/p1/rename")
        mouseClick(findChild(sheet, "renamePlaylistRow"))
        const dialog = findChild(sheet, "renamePlaylistDialog")
        tryCompare(dialog, "opened", true)
        const field = findChild(dialog, "nameField")
        compare(field.text, "")
        tryVerify(function() { return field.activeFocus })
        keyClick(Qt.Key_Space); keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        mouseClick(findChild(dialog, "actionButton"))
        verify(dialog.opened)
        verify(sheet.opened)
        compare(testServer.requestCount(user + "/playlists/p1/rename"), before)
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)
    }

    function test_renameFolderToItsOwnName() {
        const folder = PlaylistsCubit.state.rootFolder.find("f1")
        const sheet = openSheet(folderOptions, { folder: folder })
        const before = testServer.requestCount(user + "/folders/f1/rename")
        mouseClick(findChild(sheet, "renameFolderRow"))
        const dialog = findChild(sheet, "renameFolderDialog")
        tryCompare(dialog, "opened", true)
        compare(findChild(dialog, "nameField").text, "Alpha")
        keyClick(Qt.Key_End)
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        tryCompare(dialog, "visible", false)
        verify(sheet.opened)
        compare(testServer.requestCount(user + "/folders/f1/rename"), before)
    }

    function test_renamePlaylistSendsTheTrimmedName() {
        testServer.reply("PATCH", user + "/playlists/p1/rename", 200, tree)
        const sheet = openSheet(playlistOptions, { playlistId: "p1" })
        mouseClick(findChild(sheet, "renamePlaylistRow"))
        const dialog = findChild(sheet, "renamePlaylistDialog")
        tryCompare(dialog, "opened", true)
        findChild(dialog, "nameField").text = "  New name "
        mouseClick(findChild(dialog, "actionButton"))
        // Both close; the sheet then goes away with its dialogs.
        tryVerify(function() { return dialog.visible !== true && sheet.visible !== true })
        compare(JSON.parse(testServer.lastBody(user + "/playlists/p1/rename")).name, "New name")
    }

    function test_deleteFolderConfirmation() {
        const sheet = openSheet(folderOptions, { folder: PlaylistsCubit.state.rootFolder.find("f1") })
        mouseClick(findChild(sheet, "deleteFolderRow"))
        const dialog = findChild(sheet, "deleteFolderDialog")
        tryCompare(dialog, "opened", true)
        compare(findChild(dialog, "confirmText").text,
                "Are you sure you want to delete \"Alpha\"? This will also delete all playlists and folders"
                + " inside it. This action cannot be undone.")
        mouseClick(findChild(dialog, "cancelButton"))
        tryCompare(dialog, "visible", false)
        verify(sheet.opened)
    }

    function test_shareDoesNothing() {
        const sheet = openSheet(playlistOptions, { playlistId: "p1" })
        mouseClick(findChild(sheet, "sharePlaylistRow"))
        verify(sheet.opened)
        compare(Router.location, "/library")
    }

    // "Download All" in the sheet of a playlist's row (a right-click here, a long press on a
    // touch screen): the playlist's songs are loaded, then each one not on disk is downloaded.
    // A playlist that cannot be loaded says why and downloads nothing.
    function test_downloadAllFromTheLibrary_data() {
        return [
            { tag: "two songs", status: 200, files: ["f-lib1", "f-lib2"], message: "Downloading 2 songs" },
            { tag: "playlist not loaded", status: 500, files: ["f-lib3"], message: "" },
        ]
    }

    function test_downloadAllFromTheLibrary(data) {
        const songs = data.files.map(function(file) {
            return { ID: "s-" + file, Title: "Title " + file, Album: { ID: "a1", Title: "Album", Artist: { Name: "Artist" } },
                     SongFiles: [{ ID: file, Format: "wav" }] }
        })
        for (const file of data.files) verify(testServer.replyFixture("GET", "/api/songs/download/" + file, "tone.wav"))
        testServer.reply("GET", user + "/playlists/p1", data.status,
                         data.status === 200 ? JSON.stringify({ ID: "p1", Name: "Mix", PlaylistFolderID: null, Songs: songs })
                                             : "broken")
        const loads = testServer.requestCount(user + "/playlists/p1")
        const screen = screenWith({})
        rowNames(screen)
        const row = findChild(screen, "playlistRow_p1")
        mouseClick(row, row.width / 2, row.height / 2, Qt.RightButton)
        let sheet = null
        tryVerify(function() { sheet = findChild(screen, "playlistOptions"); return sheet !== null && sheet.opened })
        const downloadAll = findChild(sheet, "downloadAllRow")
        verify(downloadAll.visible)
        waitForRendering(screen)
        if (testShots) grabImage(testCase).save(testShots + "/library-playlist-sheet.png")

        mouseClick(downloadAll)
        tryVerify(function() { return findChild(screen, "playlistOptions") === null })
        tryVerify(function() { return testServer.requestCount(user + "/playlists/p1") === loads + 1 })
        const snackbar = findChild(screen, "snackbar")
        if (data.status === 200) {
            tryCompare(snackbar, "text", data.message)
            for (const file of data.files)
                tryVerify(function() { return testServer.requestCount("/api/songs/download/" + file) === 1 })
            tryCompare(DownloadCubit, "pending", 0)
        } else {
            tryVerify(function() { return snackbar.text !== "" && snackbar.text.indexOf("Downloading") < 0 })
            tryCompare(DownloadCubit, "pending", 0)
            compare(testServer.requestCount("/api/songs/download/" + data.files[0]), 0)
        }
        compare(Router.location, "/library")
    }

    function test_creationSheet_data() {
        return [
            { tag: "playlist in a folder", row: "newPlaylistRow", title: "New Playlist", path: "/playlists", parent: "f1" },
            { tag: "folder at the top", row: "newFolderRow", title: "New Folder", path: "/folders", parent: "" },
        ]
    }

    function test_creationSheet(data) {
        // Refused, so that no fetch of the tree follows on the same path.
        testServer.reply("POST", user + data.path, 500, "")
        const before = testServer.requestCount(user + data.path)
        const sheet = openSheet(creationSheet, { parentFolderId: data.parent })
        mouseClick(findChild(sheet, data.row))
        compare(findChild(sheet, "formTitle").text, data.title)
        const field = findChild(sheet, "nameField")
        verify(!field.activeFocus)
        // Blank names create nothing.
        field.text = "   "
        mouseClick(findChild(sheet, "createButton"))
        verify(sheet.opened)
        field.text = "  Road trip  "
        mouseClick(findChild(sheet, "createButton"))
        tryVerify(function() { return testServer.requestCount(user + data.path) === before + 1 })
        const body = JSON.parse(testServer.lastBody(user + data.path))
        compare(body.name, "Road trip")
        compare(body.parent_folder_id, data.parent !== "" ? data.parent : "root")
    }

    // Every edit the server refuses is told at the bottom of the window, with what it was about
    // and why; the dialog (or sheet) that asked stays open with what was typed, ready to retry.
    function test_refusedEditsAreShown_data() {
        const status = "The server answered with status 500 (server error)"
        return [
            { tag: "rename playlist", sheet: playlistOptions, props: { playlistId: "p1" }, row: "renamePlaylistRow",
              dialog: "renamePlaylistDialog", name: "Road Trip", action: "actionButton",
              method: "PATCH", path: "/playlists/p1/rename",
              message: "Could not rename \"Mix\": Error renaming playlist: " + status },
            { tag: "delete playlist", sheet: playlistOptions, props: { playlistId: "p1" }, row: "deletePlaylistRow",
              dialog: "deletePlaylistDialog", action: "actionButton", method: "DELETE", path: "/playlists/p1",
              message: "Could not delete \"Mix\": Error deleting playlist: " + status },
            { tag: "rename folder", sheet: folderOptions, folder: "f1", row: "renameFolderRow",
              dialog: "renameFolderDialog", name: "Road Trip", action: "actionButton",
              method: "PATCH", path: "/folders/f1/rename",
              message: "Could not rename \"Alpha\": Error renaming folder: " + status },
            { tag: "delete folder", sheet: folderOptions, folder: "f1", row: "deleteFolderRow",
              dialog: "deleteFolderDialog", action: "actionButton", method: "DELETE", path: "/folders/f1",
              message: "Could not delete \"Alpha\": Error deleting folder: " + status },
            { tag: "create playlist", sheet: creationSheet, props: { parentFolderId: "" }, row: "newPlaylistRow",
              name: "Road Trip", action: "createButton", method: "POST", path: "/playlists",
              message: "Could not create \"Road Trip\": Error creating playlist: " + status },
            { tag: "remove from playlist", sheet: songOptions, props: { playlistId: "p1", songId: "s1" },
              row: "removeFromPlaylistRow", method: "DELETE", path: "/playlists/p1/songs/s1",
              message: "Could not remove the song from \"Mix\": Error removing song from playlist: " + status },
        ]
    }

    function test_refusedEditsAreShown(data) {
        const root = createTemporaryObject(appRoot, testCase)
        waitForRendering(root)
        testServer.reply(data.method, user + data.path, 500, "")
        const before = testServer.requestCount(user + data.path)
        const props = data.folder ? { folder: PlaylistsCubit.state.rootFolder.find(data.folder) } : data.props
        const sheet = openSheet(data.sheet, props)
        mouseClick(findChild(sheet, data.row))
        let asking = sheet
        if (data.dialog) {
            asking = findChild(sheet, data.dialog)
            tryCompare(asking, "opened", true)
        }
        if (data.name) findChild(asking, "nameField").text = data.name
        if (data.action) mouseClick(findChild(asking, data.action))

        const message = findChild(root, "failureMessage")
        tryCompare(message, "opened", true)
        compare(message.text, data.message)
        compare(testServer.requestCount(user + data.path), before + 1)
        verify(asking.opened)
        verify(sheet.opened)
        if (data.name) compare(findChild(asking, "nameField").text, data.name)
        if (data.action) tryCompare(findChild(asking, data.action), "enabled", true)
        compare(PlaylistsCubit.kind, "PlaylistsLoaded")
        keyClick(Qt.Key_Escape)
    }

    // A move refused after its picker has closed is told all the same.
    function test_refusedMoveFromThePickerIsShown() {
        const root = createTemporaryObject(appRoot, testCase)
        waitForRendering(root)
        testServer.reply("PATCH", user + "/playlists/p1/move", 500, "")
        const pages = findChild(root, "rootPages")
        Router.push("/folder-picker?itemId=p1")
        tryCompare(pages, "depth", 1)
        tryCompare(pages, "busy", false)
        const moveHere = findChild(pages.currentItem, "moveHereButton")
        waitForRendering(moveHere)
        mouseClick(moveHere)
        tryCompare(pages, "depth", 0)
        const message = findChild(root, "failureMessage")
        tryCompare(message, "opened", true)
        compare(message.text, "Could not move \"Mix\": Error moving playlist: The server answered with status 500"
                              + " (server error)")
    }

    // The desktop's ways to a row's options: a right-click, the Menu key on the focused row.
    function test_rowOptionsFromTheDesktop_data() {
        return [
            { tag: "right-click on a playlist", row: "playlistRow_p1", sheet: "playlistOptions", how: "click" },
            { tag: "right-click on a folder", row: "folderRow_f1", sheet: "folderOptions", how: "click" },
            { tag: "Menu key on a playlist", row: "playlistRow_p1", sheet: "playlistOptions", how: "menu" },
            { tag: "Shift+F10 on a folder", row: "folderRow_f1", sheet: "folderOptions", how: "shiftF10" },
        ]
    }

    function test_rowOptionsFromTheDesktop(data) {
        const screen = screenWith({})
        rowNames(screen)
        const row = findChild(screen, data.row)
        if (data.how === "click") {
            mouseClick(row, row.width / 2, row.height / 2, Qt.RightButton)
        } else {
            row.forceActiveFocus()
            if (data.how === "menu") keyClick(Qt.Key_Menu)
            else keyClick(Qt.Key_F10, Qt.ShiftModifier)
        }
        let sheet = null
        tryVerify(function() { sheet = findChild(screen, data.sheet); return sheet !== null && sheet.opened })
        compare(Router.location, "/library") // nothing was opened but the sheet
        sheet.close()
        tryVerify(function() { return findChild(screen, data.sheet) === null })
    }

    // The server gone: the library shows the copy kept on disk under the banner, and an edit is
    // refused with its message and sends nothing. Once the server is back, "Try again" brings
    // its tree and the banner goes.
    function test_offlineBanner() {
        const root = createTemporaryObject(appRoot, testCase)
        waitForRendering(root)
        const banner = findChild(root, "offlineBanner")
        verify(banner)
        verify(!banner.visible)
        compare(banner.height, 0)
        const screen = banner.parent
        compare(rowNames(screen), ["folderRow_f1", "folderRow_fe", "playlistRow_p1"])

        verify(testServer.setReachable(false))
        PlaylistsCubit.fetchPlaylists()
        tryCompare(OfflineLibrary, "offline", true)
        tryCompare(PlaylistsCubit, "kind", "PlaylistsLoaded")
        tryCompare(banner, "visible", true)
        compare(findChild(banner, "offlineText").text, "Offline \u2014 showing your library as last seen")
        compare(rowNames(screen), ["folderRow_f1", "folderRow_fe", "playlistRow_p1"])
        const list = findChild(screen, "folderList")
        verify(list.mapToItem(screen, 0, 0).y >= banner.y + banner.height, "the list starts under the banner")
        waitForRendering(root)
        if (testShots) grabImage(testCase).save(testShots + "/offline-banner.png")

        const before = testServer.requestCount(user + "/playlists/p1/rename")
        let result
        PlaylistsCubit.renamePlaylist("p1", "Road Trip").then(function(r) { result = r })
        tryVerify(function() { return result !== undefined })
        compare(ErrorText.forDisplay(result), "You are offline: changes can't be saved until the server can be reached")
        const message = findChild(root, "failureMessage")
        tryCompare(message, "opened", true)
        compare(message.text, "Could not rename \"Mix\": You are offline: changes can't be saved until the server can"
                              + " be reached")

        verify(testServer.setReachable(true))
        const retry = findChild(banner, "offlineRetryButton")
        waitForRendering(retry)
        mouseClick(retry)
        tryCompare(OfflineLibrary, "offline", false)
        tryCompare(banner, "visible", false)
        compare(banner.height, 0)
        compare(testServer.requestCount(user + "/playlists/p1/rename"), before)
    }

    // Logged out, the library offers to log in; without an address it asks for one first.
    function test_logInFromTheLibrary() {
        const screen = screenWith({})
        const address = SettingsCubit.state.serverURL
        AuthCubit.logout()
        tryCompare(AuthCubit, "kind", "AuthInitial")
        const button = findChild(screen, "logInButton")
        tryCompare(button, "visible", true)
        compare(findChild(screen, "loggedOutText").text, "Please log in to view your library.")

        SettingsCubit.setServerURL("")
        tryVerify(function() { return SettingsCubit.state.serverURL === "" })
        mouseClick(button)
        const serverDialog = findChild(screen, "serverUrlDialog")
        tryCompare(serverDialog, "opened", true)
        findChild(serverDialog, "urlField").text = address
        mouseClick(findChild(serverDialog, "saveButton"))
        const loginDialog = findChild(screen, "loginDialog")
        tryCompare(loginDialog, "opened", true)
        compare(SettingsCubit.state.serverURL, address)
        findChild(loginDialog, "usernameField").text = "me"
        findChild(loginDialog, "passwordField").text = "secret"
        mouseClick(findChild(loginDialog, "loginButton"))
        tryCompare(AuthCubit, "kind", "AuthAuthenticated")
        const snackbar = findChild(screen, "snackbar")
        tryCompare(snackbar, "opened", true)
        compare(snackbar.text, "Logged in successfully as me")
        tryCompare(button, "visible", false)
        tryCompare(PlaylistsCubit, "kind", "PlaylistsLoaded")

        // With the address set, the log-in dialog comes at once.
        AuthCubit.logout()
        tryCompare(button, "visible", true)
        mouseClick(button)
        tryCompare(loginDialog, "opened", true)
        verify(!serverDialog.visible)
        findChild(loginDialog, "usernameField").text = "me"
        findChild(loginDialog, "passwordField").text = "secret"
        mouseClick(findChild(loginDialog, "loginButton"))
        tryCompare(AuthCubit, "kind", "AuthAuthenticated")
    }
}
