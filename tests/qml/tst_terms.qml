import QtQuick
import QtQuick.Controls
import QtTest
import Corvane

// The terms gate over the shell.
AppTestCase {
    id: testCase
    name: "Terms"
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

    property Item root: null

    function init() {
        Router.reset()
    }

    function start(accepted) {
        SettingsCubit.setHasAcceptedEula(accepted)
        root = createTemporaryObject(appRoot, testCase)
        verify(root)
        waitForRendering(root)
    }

    function overShell() { return findChild(root, "rootPages") }

    // Scrolls the top terms page to its end and presses "I Understand and Agree".
    function agree() {
        const stack = overShell()
        tryCompare(stack, "busy", false)
        const page = stack.currentItem
        compare(page.kind, "terms")
        const button = findChild(page, "agreeButton")
        compare(button.text, "I Understand and Agree")
        const flick = findChild(page, "termsScroller")
        // The text lays itself out over more than one frame (and a compositor may still resize
        // the window), so scroll again until the whole button lies in the visible part.
        tryVerify(function() {
            flick.contentY = Math.max(0, flick.contentHeight - flick.height)
            const at = button.mapToItem(flick, 0, 0)
            return at.y >= 0 && at.y + button.height <= flick.height
        }, 10000, "the agree button scrolled into view")
        waitForRendering(page)
        mouseClick(button)
    }

    function test_firstStartCoversTheShellUntilAgreed() {
        start(false)
        // The shell is there first, the terms page then covers it.
        verify(findChild(root, "tabPages0"))
        tryCompare(Router, "rootDepth", 1)
        tryCompare(overShell(), "depth", 1)
        compare(Router.location, "/library")
        const terms = overShell().currentItem.screen
        compare(terms.termsSections.length, 5)
        compare(terms.termsSections.map(s => s.title), [
            "1. Nature of the Service",
            "2. User Responsibility & Copyright Compliance",
            "3. Prohibition of Copyright Infringement (Piracy)",
            "4. Indemnification",
            "5. No Warranty"
        ])

        // Back navigation does not leave it.
        keyClick(Qt.Key_Escape)
        mouseClick(root, 600, 300, Qt.BackButton)
        compare(Router.rootDepth, 1)
        compare(overShell().depth, 1)

        agree()
        compare(SettingsCubit.state.hasAcceptedEula, true)
        compare(Router.rootDepth, 0)
        tryCompare(overShell(), "depth", 0)
        compare(Router.location, "/library")
    }

    function test_acceptedShowsNoTerms() {
        start(true)
        wait(0)
        waitForRendering(root)
        compare(Router.rootDepth, 0)
        // Another setting changing shows nothing either.
        SettingsCubit.setDummySoundEnabled(true)
        SettingsCubit.setDummySoundEnabled(false)
        compare(Router.rootDepth, 0)
    }

    function test_everyRefusalPushesItsOwnPage() {
        start(true)
        SettingsCubit.setHasAcceptedEula(false)
        SettingsCubit.setHasAcceptedEula(false)
        compare(Router.rootDepth, 2)
        tryCompare(overShell(), "depth", 2)

        agree()
        compare(Router.rootDepth, 1)
        tryCompare(overShell(), "depth", 1)
        agree()
        compare(Router.rootDepth, 0)
        compare(SettingsCubit.state.hasAcceptedEula, true)
    }

    Component {
        id: plainItem
        Item {}
    }

    // What the gate waits on: one call after the window's next frame, and one on the next turn
    // of the event loop for an item in no window.
    function test_afterNextFrame() {
        let calls = 0
        const shown = createTemporaryObject(plainItem, testCase)
        ShellController.afterNextFrame(shown, function() { ++calls })
        tryVerify(function() { return calls === 1 })
        shown.x = 10 // another frame
        waitForRendering(testCase)
        wait(0)
        compare(calls, 1)

        let loose = 0
        const windowless = createTemporaryObject(plainItem, null)
        ShellController.afterNextFrame(windowless, function() { ++loose })
        tryVerify(function() { return loose === 1 })
    }

    function test_termsCoverPickerPages() {
        start(true)
        Router.push("/picker?songId=s1")
        SettingsCubit.setHasAcceptedEula(false)
        compare(Router.rootDepth, 2)
        tryCompare(overShell(), "depth", 2)
        compare(overShell().currentItem.kind, "terms")
        agree()
        tryCompare(overShell(), "depth", 1)
        compare(overShell().currentItem.kind, "picker")
    }
}
