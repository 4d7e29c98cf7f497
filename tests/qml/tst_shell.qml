import QtQuick
import QtQuick.Controls
import QtTest
import Corvane

// The navigation shell drawn from the router's stacks: tabs, their page stacks, the pages over
// the shell and what each location shows.
AppTestCase {
    id: testCase
    name: "Shell"
    width: 1280
    height: 720
    visible: true
    when: windowShown

    Component {
        id: appRoot
        AppRoot {
            width: testCase.width
            height: testCase.height
        }
    }

    SignalSpy {
        id: playlistPicked
        target: Router
        signalName: "playlistPicked"
    }

    property Item root: null

    function init() {
        Router.reset()
        SettingsCubit.setHasAcceptedEula(true)
        playlistPicked.clear()
        root = createTemporaryObject(appRoot, testCase)
        verify(root)
        waitForRendering(root)
    }

    function tabPages(index) { return findChild(root, "tabPages" + index) }
    function overShell() { return findChild(root, "rootPages") }
    function typeName(item) { return String(item).split("_QML")[0].split("(")[0] }
    // The screen on top of a page stack, once the stack is in step and not moving.
    function topScreen(stack) {
        tryCompare(stack, "busy", false)
        return stack.currentItem.screen
    }

    // QML's singletons are the objects the composition built (and connected), not copies.
    function test_singletonsAreTheCompositionsObjects() {
        verify(Router === testComposition.router)
        verify(SettingsCubit === testComposition.settingsCubit)
        verify(SystemColorScheme === testComposition.systemColorScheme)
        verify(ShellController === testComposition.shellController)
    }

    function test_startsAtTheLibraryOnTheFirstTab() {
        compare(Router.location, "/library")
        compare(Router.currentIndex, 0)
        compare(findChild(root, "pageArea").currentIndex, 0)
        compare(tabPages(0).depth, 1)
        const screen = topScreen(tabPages(0))
        compare(typeName(screen), "LibraryScreen")
        compare(screen.folderId, "")
        compare(screen.onPlaylistSelected, null)
        compare(screen.onFolderSelected, null)
        compare(overShell().depth, 0)
        verify(!overShell().visible)
        // The player's place is there, above the pages and the tab bar.
        const slot = findChild(root, "playerSlot")
        verify(slot)
        compare(slot.width, root.width)
        compare(slot.height, root.height)
    }

    function test_tabEntries() {
        const labels = ["Library", "Search", "Request", "Settings"]
        for (let i = 0; i < 4; ++i) {
            const entry = findChild(root, "tab" + i)
            compare(entry.text, labels[i])
            compare(entry.selected, i === 0)
        }
        const indicator = findChild(findChild(root, "tab0"), "indicator")
        compare(indicator.color, Qt.rgba(0x80 / 255, 0x80 / 255, 0x80 / 255, 55 / 255))
    }

    function test_anotherTabKeepsItsStack() {
        Router.push("/library/f1")
        tryCompare(tabPages(0), "depth", 2)
        const folderPage = topScreen(tabPages(0))
        compare(folderPage.folderId, "f1")

        mouseClick(findChild(root, "tab1"))
        compare(Router.currentIndex, 1)
        compare(findChild(root, "pageArea").currentIndex, 1)
        compare(typeName(topScreen(tabPages(1))), "SearchScreen")

        mouseClick(findChild(root, "tab0"))
        compare(Router.currentIndex, 0)
        compare(tabPages(0).depth, 2)
        verify(topScreen(tabPages(0)) === folderPage) // the same page, alive all along

        // Selecting the current tab again returns it to its first page.
        mouseClick(findChild(root, "tab0"))
        tryCompare(tabPages(0), "depth", 1)
        compare(Router.location, "/library")
    }

    // A page's message goes with the page when another tab is chosen.
    function test_anotherTabTakesThePagesMessageAlong() {
        mouseClick(findChild(root, "tab3"))
        const settings = topScreen(tabPages(3))
        const snackbar = findChild(settings, "snackbar")
        snackbar.show("Saved", 4000)
        tryCompare(snackbar, "opened", true)
        mouseClick(findChild(root, "tab0"))
        tryCompare(snackbar, "visible", false)
    }

    function test_locationsOpenTheirPages_data() {
        return [
            { tag: "library", location: "/library", stack: 0, type: "LibraryScreen", props: { folderId: "" } },
            { tag: "folder", location: "/library/f%201", stack: 0, type: "LibraryScreen", props: { folderId: "f 1" } },
            { tag: "playlist", location: "/library/playlist/p1", stack: 0, type: "PlaylistScreen", props: { playlistId: "p1" } },
            { tag: "folder named playlist", location: "/library/playlist", stack: 0, type: "LibraryScreen", props: { folderId: "playlist" } },
            { tag: "search", location: "/search", stack: 1, type: "SearchScreen", props: {} },
            { tag: "requests", location: "/requests", stack: 2, type: "RequestsScreen", props: {} },
            { tag: "settings", location: "/settings", stack: 3, type: "SettingsScreen", props: {} },
            { tag: "playlist picker", location: "/picker?songId=s1", stack: -1, type: "LibraryScreen",
              props: { folderId: "", fullscreenDialog: true }, picks: "playlist", close: true },
            { tag: "playlist picker folder", location: "/picker/f2?songId=s1", stack: -1, type: "LibraryScreen",
              props: { folderId: "f2", fullscreenDialog: false }, picks: "playlist" },
            { tag: "folder picker", location: "/folder-picker?itemId=i1&isFolder=true", stack: -1, type: "LibraryScreen",
              props: { folderId: "", fullscreenDialog: true }, picks: "folder", close: true },
            { tag: "folder picker folder", location: "/folder-picker/f3?playlistId=p1", stack: -1, type: "LibraryScreen",
              props: { folderId: "f3", fullscreenDialog: false }, picks: "folder" },
            { tag: "picker without songId", location: "/picker", stack: -1, type: "NoIdPage", props: {}, text: "No ID" },
            { tag: "picker folder without songId", location: "/picker/f2", stack: -1, type: "NoIdPage", props: {}, text: "No ID" },
            { tag: "folder picker without item", location: "/folder-picker", stack: -1, type: "NoIdPage", props: {}, text: "No ID" },
            { tag: "no route", location: "/nowhere", stack: -1, type: "RouteErrorPage", props: { location: "/nowhere" } }
        ]
    }

    function test_locationsOpenTheirPages(data) {
        Router.go(data.location)
        const stack = data.stack < 0 ? overShell() : tabPages(data.stack)
        if (data.stack >= 0) compare(Router.currentIndex, data.stack)
        tryVerify(function() { return stack.currentItem && stack.currentItem.page.location === data.location })
        const screen = topScreen(stack)
        compare(typeName(screen), data.type)
        for (const key in data.props) compare(screen[key], data.props[key], key)
        if (data.picks) {
            compare(typeof screen.onPlaylistSelected, data.picks === "playlist" ? "function" : "object")
            compare(typeof screen.onFolderSelected, data.picks === "folder" ? "function" : "object")
            compare(screen.routeQuery, stack.currentItem.page.query)
        }
        if (data.close) verify(findChild(screen, "closeButton").visible)
        if (data.text) verify(screenShows(screen, data.text))
        if (data.stack < 0) verify(overShell().visible)
        if (testShots && data.tag === "settings") {
            waitForRendering(screen)
            grabImage(testCase).save(testShots + "/settings.png")
        }
    }

    function screenShows(item, text) {
        if (item.text === text) return true
        for (let i = 0; i < item.children.length; ++i)
            if (screenShows(item.children[i], text)) return true
        return false
    }

    function test_pickingClosesEveryPickerPageAtOnce() {
        mouseClick(findChild(root, "tab1"))
        Router.push("/picker?songId=s1")
        Router.push("/picker/a?songId=s1")
        Router.push("/picker/b?songId=s1")
        Router.push("/picker/c?songId=s1")
        tryCompare(overShell(), "depth", 4)
        const screen = topScreen(overShell())

        screen.onPlaylistSelected("p9")

        compare(playlistPicked.count, 1)
        compare(playlistPicked.signalArguments[0][0], "p9")
        compare(playlistPicked.signalArguments[0][1], "s1")
        compare(Router.rootDepth, 0)
        tryCompare(overShell(), "depth", 0)
        tryCompare(overShell(), "visible", false)
        compare(Router.location, "/search")
    }

    function test_closeControlAndBackNavigationClosePickerPages() {
        Router.push("/picker?songId=s1")
        tryCompare(overShell(), "depth", 1)
        let screen = topScreen(overShell())
        waitForRendering(screen)
        mouseClick(findChild(screen, "closeButton"))
        tryCompare(overShell(), "depth", 0)

        Router.push("/library/f1")
        tryCompare(tabPages(0), "depth", 2)
        keyClick(Qt.Key_Escape)
        tryCompare(tabPages(0), "depth", 1)
        Router.push("/library/f1")
        tryCompare(tabPages(0), "depth", 2)
        mouseClick(root, 600, 300, Qt.BackButton)
        tryCompare(tabPages(0), "depth", 1)
    }

    // Back navigation still works once a sheet has closed (its focus must come back to the
    // shell): "Move Playlist" closes the options and opens the folder picker, Escape closes it.
    function test_escapeClosesThePickerOpenedFromASheet() {
        testServer.reply("GET", "/api/users/u1/folders", 200, JSON.stringify({ ID: "root", Name: "Root",
            Folders: [], Playlists: [{ ID: "p1", Name: "Mix", PlaylistFolderID: null, Songs: [] }] }))
        testServer.reply("POST", "/api/users/login", 200, '{"id":"u1","username":"me","token":"t"}')
        if (AuthCubit.kind !== "AuthAuthenticated") AuthCubit.login("me", "secret")
        tryCompare(AuthCubit, "kind", "AuthAuthenticated")
        if (PlaylistsCubit.kind !== "PlaylistsLoaded") PlaylistsCubit.fetchPlaylists()
        tryCompare(PlaylistsCubit, "kind", "PlaylistsLoaded")

        const library = topScreen(tabPages(0))
        const sheet = library.showOptions(false, "p1")
        tryCompare(sheet, "opened", true)
        mouseClick(findChild(sheet, "movePlaylistRow"))
        tryCompare(overShell(), "depth", 1)
        tryCompare(overShell(), "busy", false)
        tryVerify(function() { return root.activeFocus })
        keyClick(Qt.Key_Escape)
        tryCompare(overShell(), "depth", 0)
    }
}
