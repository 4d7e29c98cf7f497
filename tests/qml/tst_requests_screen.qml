import QtQuick
import QtQuick.Controls
import QtTest
import Corvane

// The music requests screen over the real requests and server information holders and a
// scripted server: when the button may send, what each outcome does to the field, and the
// category chooser.
AppTestCase {
    id: testCase
    name: "RequestsScreen"
    width: 1280
    height: 720
    visible: true
    when: windowShown

    Component {
        id: requestsScreen
        RequestsScreen { width: testCase.width; height: testCase.height }
    }

    function initTestCase() {
        testServer.reply("POST", "/api/users/login", 200, '{"id":"u1","username":"me","token":"t"}')
        testServer.reply("GET", "/api/users/u1/folders", 200, '{"ID":"root","Name":"Root","Folders":[],"Playlists":[]}')
        if (AuthCubit.kind !== "AuthAuthenticated") AuthCubit.login("me", "secret")
        tryCompare(AuthCubit, "kind", "AuthAuthenticated")
    }

    // The server information as the server tells it (status 500: no information). A fetch
    // still under way (the one that follows a log-in) ends first: the last to end sets the state.
    function serverInfo(status, categories, announcement) {
        tryVerify(function() { return ServerStatusCubit.kind !== "ServerStatusLoading" })
        testServer.reply("GET", "/api/info", status, status === 200
            ? JSON.stringify({ version: "1.0", request_mail_announcement: announcement || "",
                               request_mail_categories: categories }) : "")
        ServerStatusCubit.getServerInfo()
        tryCompare(ServerStatusCubit, "kind", status === 200 ? "ServerStatusLoaded" : "ServerStatusError")
    }

    function open() {
        const screen = createTemporaryObject(requestsScreen, testCase)
        verify(screen)
        waitForRendering(screen)
        return screen
    }
    function type(screen, text) {
        const field = findChild(screen, "messageField")
        field.forceActiveFocus()
        for (const c of text) {
            if (c === "\n") keyClick(Qt.Key_Return)
            else keyClick(c)
        }
        compare(field.text, text)
        return field
    }
    function segments(screen) {
        const chooser = findChild(screen, "categoryChooser")
        const list = []
        for (let i = 0; i < chooser.children.length; ++i)
            if (chooser.children[i].text !== undefined) list.push(chooser.children[i])
        return list
    }

    function test_submitIsEnabledForText_data() {
        return [
            { tag: "empty", text: "", enabled: false },
            { tag: "spaces and line breaks", text: "  \n \n ", enabled: false },
            { tag: "text", text: "Some album", enabled: true },
            { tag: "leading spaces", text: "  Some album", enabled: true },
        ]
    }

    function test_submitIsEnabledForText(data) {
        serverInfo(500)
        const screen = open()
        const button = findChild(screen, "submitButton")
        if (data.text !== "") type(screen, data.text)
        compare(button.enabled, data.enabled)
        // A blank message cannot be sent even directly.
        const mails = testServer.requestCount("/api/mails")
        if (!data.enabled) {
            mouseClick(button)
            compare(RequestsCubit.kind === "RequestsSubmitting", false)
            compare(testServer.requestCount("/api/mails"), mails)
        }
    }

    function test_successClearsTheFieldEveryTime() {
        serverInfo(500)
        testServer.reply("POST", "/api/mails", 201, "{}", 300)
        const screen = open()
        const button = findChild(screen, "submitButton")
        const dialog = findChild(screen, "resultDialog")
        for (const message of ["  first\nrequest", "second"]) {
            const field = type(screen, message)
            mouseClick(button)
            // While sending: no second submission, and a spinner in place of the label.
            tryCompare(RequestsCubit, "kind", "RequestsSubmitting")
            verify(!button.enabled)
            verify(!button.contentItem.visible)
            tryCompare(dialog, "visible", true)
            compare(dialog.title, "Request Submitted")
            compare(dialog.text, "Your request has been submitted successfully.")
            compare(field.text, "")
            // The message goes as typed, with its category first.
            compare(testServer.lastBody("/api/mails"), JSON.stringify({ category: "song_only", message: message }))
            verify(!button.enabled)
            if (message === "second") {
                // Enter closes it at once, even while it is still opening.
                keyClick(Qt.Key_Return)
            } else {
                tryCompare(dialog, "opened", true)
                mouseClick(findChild(dialog, "okButton"))
            }
            tryCompare(dialog, "visible", false)
        }
    }

    function test_failureKeepsTheText_data() {
        return [
            // Shown without the stored text's "Exception: " prefix.
            { tag: "server message", body: '{"message":"Requests are closed"}', text: "Requests are closed" },
            { tag: "no message", body: '{"error":"x"}', text: "Failed to submit request" },
        ]
    }

    function test_failureKeepsTheText(data) {
        serverInfo(500)
        testServer.reply("POST", "/api/mails", 503, data.body)
        const screen = open()
        const field = type(screen, "A song")
        mouseClick(findChild(screen, "submitButton"))
        const dialog = findChild(screen, "resultDialog")
        tryCompare(dialog, "opened", true)
        compare(dialog.title, "Submission Failed")
        compare(dialog.text, data.text)
        compare(field.text, "A song")
        verify(findChild(screen, "submitButton").enabled)
        // A tap outside closes the dialog.
        mouseClick(screen, 5, testCase.height - 5)
        tryCompare(dialog, "visible", false)
    }

    function test_chooserNeedsServerInformation() {
        serverInfo(500)
        let screen = open()
        verify(!findChild(screen, "categoryChooser").visible)
        verify(!findChild(screen, "announcement").visible)
        screen.destroy()

        serverInfo(200, ["album_and_song", "song_only"], "Be kind")
        screen = open()
        verify(findChild(screen, "categoryChooser").visible)
        compare(findChild(screen, "announcement").text, "Be kind")
        const shown = segments(screen)
        compare(shown.map(function(s) { return s.text }), ["album and song", "song only"])
        compare(shown.map(function(s) { return s.selected }), [false, true])
        mouseClick(shown[0])
        compare(shown.map(function(s) { return s.selected }), [true, false])

        testServer.reply("POST", "/api/mails", 201, "{}")
        type(screen, "Whole album")
        mouseClick(findChild(screen, "submitButton"))
        tryCompare(RequestsCubit, "kind", "RequestsSuccess")
        compare(JSON.parse(testServer.lastBody("/api/mails")).category, "album_and_song")
    }

    function test_categoriesWithoutTheDefault() {
        serverInfo(200, ["albums"], "")
        const screen = open()
        verify(!findChild(screen, "announcement").visible)
        compare(segments(screen).map(function(s) { return s.selected }), [false])
        testServer.reply("POST", "/api/mails", 201, "{}")
        type(screen, "Something")
        mouseClick(findChild(screen, "submitButton"))
        tryCompare(RequestsCubit, "kind", "RequestsSuccess")
        compare(JSON.parse(testServer.lastBody("/api/mails")).category, "song_only")
    }
}
