import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvane

// The root of the screen tree.
Item {
    id: root
    Material.theme: Material.Dark
    Material.accent: "#00FFA2"

    Rectangle {
        anchors.fill: parent
        color: "#121212"
    }

    // Until the navigation shell arrives, the settings page fills the window.
    SettingsScreen {
        anchors.fill: parent
    }
}
