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

    property var darknessSeen: []

    Connections {
        target: Theme
        function onDarknessChanged() { testCase.darknessSeen.push(Theme.darkness) }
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

        darknessSeen = []
        testPortal.setColorScheme(1)
        tryCompare(Theme, "dark", true)
        tryCompare(Theme, "darkness", 1)
        // It ran through the values between, not in one step.
        verify(darknessSeen.filter(v => v > 0 && v < 1).length >= 2, JSON.stringify(darknessSeen))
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
