import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Corvane

// The theme follows the system's light or dark setting, told by the desktop portal over D-Bus.
AppTestCase {
    id: testCase
    name: "Theme"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Component {
        id: appRoot
        AppRoot {
            width: testCase.width
            height: testCase.height
        }
    }

    // Whether a fade ran: the animation's start is told at once, whatever the machine's load,
    // while the values it passes through depend on how often a frame comes.
    property bool fadeSeen: false

    Connections {
        target: Theme
        function onFadingChanged() { if (Theme.fading) testCase.fadeSeen = true }
    }

    function cleanup() {
        testPortal.setColorScheme(0)
        tryCompare(Theme, "darkness", 0)
    }

    function test_aChangeOfTheSystemSettingFadesOverThePalette() {
        SettingsCubit.setHasAcceptedEula(true)
        const root = createTemporaryObject(appRoot, testCase)
        compare(Theme.dark, false)
        compare(root.Material.theme, Material.Light)
        const surface = Theme.scheme.surface, primary = Theme.scheme.primary
        // The shell's first frame is drawn before the fade, so that it does not take the fade's time.
        waitForRendering(root)

        fadeSeen = false
        testPortal.setColorScheme(1)
        tryCompare(Theme, "dark", true)
        tryCompare(Theme, "darkness", 1)
        // It faded over, not in one step.
        verify(fadeSeen)
        tryCompare(Theme, "fading", false)
        compare(root.Material.theme, Material.Dark)

        // The same palette in both: dark backgrounds, the same accent.
        compare(Theme.scheme.surface, surface)
        compare(Theme.scheme.primary, primary)
        compare(Theme.scheme.primary, Qt.color("#00FFA2"))
        compare(Theme.scheme.surface, Qt.color("#121212"))
        verify(Theme.scheme.dark)

        testPortal.setColorScheme(2)
        tryCompare(Theme, "darkness", 0)
        compare(root.Material.theme, Material.Light)
    }
}
