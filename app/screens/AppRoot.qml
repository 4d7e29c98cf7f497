import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The root of the screen tree.
Item {
    id: root
    Material.theme: Material.Dark
    Material.accent: "#00FFA2"

    Rectangle {
        anchors.fill: parent
        color: "#121212"
    }

    Label {
        anchors.centerIn: parent
        text: "Library"
        font.pixelSize: 20
        font.weight: Font.DemiBold
    }
}
