import QtQuick
import QtQuick.Controls
import QtTest
import Corvane

// The search tab inside the whole shell, over the real search holder and a scripted server:
// what the results area shows for each state, the way to the requests tab, and adding a result
// to a playlist through the picker and back.
AppTestCase {
    id: testCase
    name: "SearchScreen"
    width: 1280
    height: 720
    visible: true
    when: windowShown

    readonly property string user: "/api/users/u1"
    readonly property string tree: JSON.stringify({ ID: "root", Name: "Root", Folders: [],
        Playlists: [{ ID: "p1", Name: "Mix", PlaylistFolderID: null, Songs: [] }] })
    function songs(count) {
        const list = []
        for (let i = 1; i <= count; ++i)
            list.push({ ID: "s" + i, Title: "Song " + i,
                        Album: { ID: "a" + i, Title: "Album", Artist: { Name: "Artist " + i } }, SongFiles: [] })
        return JSON.stringify(list)
    }

    Component {
        id: appRoot
        AppRoot { width: testCase.width; height: testCase.height }
    }

    property Item root: null

    function initTestCase() {
        testServer.reply("POST", "/api/users/login", 200, '{"id":"u1","username":"me","token":"t"}')
        testServer.reply("GET", user + "/folders", 200, tree)
        if (AuthCubit.kind !== "AuthAuthenticated") AuthCubit.login("me", "secret")
        tryCompare(AuthCubit, "kind", "AuthAuthenticated")
        tryCompare(PlaylistsCubit, "kind", "PlaylistsLoaded")
    }

    function init() {
        Router.reset()
        SettingsCubit.setHasAcceptedEula(true)
        testServer.reply("GET", user + "/folders", 200, tree)
        root = createTemporaryObject(appRoot, testCase)
        verify(root)
        waitForRendering(root)
        mouseClick(findChild(root, "tab1"))
        tryCompare(Router, "location", "/search")
    }

    function searchScreen() {
        const stack = findChild(root, "tabPages1")
        tryCompare(stack, "busy", false)
        return stack.currentItem.screen
    }
    // Types `text` into the search field (replacing what it held) and waits for the outcome.
    function search(text, expectedKind) {
        const field = findChild(searchScreen(), "searchField")
        wait(0) // the shell takes the keys back once after every move between tabs
        field.forceActiveFocus()
        verify(field.activeFocus)
        field.selectAll()
        keyClick(Qt.Key_Delete)
        for (const c of text) keyClick(c)
        compare(field.text, text)
        tryCompare(SearchCubit, "kind", expectedKind, 5000)
        return field
    }
    function shown(name) { return findChild(searchScreen(), name).visible }

    function test_resultsAreaFollowsTheState_data() {
        return [
            { tag: "results", status: 200, body: songs(3), kind: "SearchLoaded", shows: "resultsList" },
            { tag: "nothing found", status: 200, body: "[]", kind: "SearchLoaded", shows: "notFound" },
            { tag: "failure", status: 500, body: "", kind: "SearchError", shows: "searchError" },
        ]
    }

    function test_resultsAreaFollowsTheState(data) {
        testServer.reply("GET", "/api/songs/search", data.status, data.body)
        const field = search("query " + data.tag, data.kind)
        const areas = ["resultsList", "notFound", "searchError", "searchProgress", "startHint"]
        for (const area of areas) compare(shown(area), area === data.shows, area)
        if (data.shows === "resultsList") tryCompare(findChild(searchScreen(), "resultsList"), "count", 3)

        // The next keystroke shows the progress indicator at once, in place of the last outcome
        // (the answer comes late, and the test waits for it so that no request outlives it).
        testServer.reply("GET", "/api/songs/search", 200, "[]", 500)
        // The keys go to the field, as a person's would after clicking it: while the search ran,
        // the window may have settled its focus after the previous row's shell went away.
        field.forceActiveFocus()
        verify(field.activeFocus)
        keyClick("x")
        compare(field.text, "query " + data.tag + "x")
        compare(SearchCubit.kind, "SearchLoading")
        for (const area of areas) compare(shown(area), area === "searchProgress", area)
        tryCompare(SearchCubit, "kind", "SearchLoaded", 5000)
    }

    function test_requestASongKeepsTheSearch() {
        testServer.reply("GET", "/api/songs/search", 200, "[]")
        search("nowhere", "SearchLoaded")
        const panel = findChild(searchScreen(), "notFound")
        tryCompare(panel, "visible", true)
        mouseClick(findChild(panel, "requestSongButton"))
        tryCompare(Router, "location", "/requests")
        compare(Router.currentIndex, 2)

        mouseClick(findChild(root, "tab1"))
        tryCompare(Router, "location", "/search")
        compare(findChild(searchScreen(), "searchField").text, "nowhere")
        tryCompare(findChild(searchScreen(), "notFound"), "visible", true)
        compare(SearchCubit.kind, "SearchLoaded")
    }

    function test_addThroughThePickerAndBack() {
        testServer.reply("GET", "/api/songs/search", 200, songs(3))
        testServer.reply("POST", user + "/playlists/p1/songs", 200, tree)
        const field = search("song", "SearchLoaded")
        const list = findChild(searchScreen(), "resultsList")
        tryCompare(list, "count", 3)
        tryVerify(function() { return list.itemAtIndex(1) !== null })
        const row = list.itemAtIndex(1)
        waitForRendering(row)
        const posts = testServer.requestCount(user + "/playlists/p1/songs")

        // The row's body does nothing.
        mouseClick(row, 120, row.height / 2)
        compare(Router.location, "/search")
        compare(Router.rootDepth, 0)

        // The add button opens the playlist picker for this song.
        mouseClick(findChild(row, "addButton"))
        const pages = findChild(root, "rootPages")
        tryCompare(pages, "depth", 1)
        tryCompare(pages, "busy", false)
        compare(Router.top().location, "/picker?songId=s2")
        const picker = pages.currentItem.screen
        waitForRendering(picker)
        compare(findChild(picker, "title").text, "Select Playlist")
        const playlistRow = findChild(picker, "playlistRow_p1")
        tryVerify(function() { return playlistRow.visible })
        mouseClick(playlistRow)

        // Back on the same results at once; the song reaches the server.
        compare(Router.rootDepth, 0)
        tryCompare(pages, "depth", 0)
        compare(Router.location, "/search")
        tryVerify(function() { return testServer.requestCount(user + "/playlists/p1/songs") === posts + 1 })
        compare(testServer.lastMethod(user + "/playlists/p1/songs"), "POST")
        compare(JSON.parse(testServer.lastBody(user + "/playlists/p1/songs")).song_id, "s2")
        compare(field.text, "song")
        compare(SearchCubit.kind, "SearchLoaded")
        compare(findChild(searchScreen(), "resultsList").count, 3)
        verify(findChild(searchScreen(), "resultsList").visible)
    }
}
