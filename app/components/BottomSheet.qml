import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Corvane

// A modal sheet rising from the bottom of the window, as tall as its content. Escape or a
// click outside closes it.
Drawer {
    id: sheet

    edge: Qt.BottomEdge
    parent: Overlay.overlay
    width: parent ? Math.min(parent.width, 640) : 640
    x: parent ? Math.round((parent.width - width) / 2) : 0
    modal: true
    dim: true
    interactive: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.theme: Material.Dark
    Material.accent: Theme.scheme.primary

    Overlay.modal: Rectangle { color: "#8A000000" }

    background: Rectangle {
        color: "#1E1E1E"
        radius: 28
        // Square bottom corners.
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.radius
            color: parent.color
        }
    }
}
