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
    // The whole width, so that the dimming covers the window; the sheet itself is at most 640
    // wide, centred.
    readonly property int sheetWidth: Math.min(width, 640)
    width: parent ? parent.width : 640
    leftPadding: Math.round((width - sheetWidth) / 2)
    rightPadding: width - sheetWidth - leftPadding
    topPadding: 0
    bottomPadding: 0
    modal: true
    dim: true
    // A drawer that is not interactive ignores Escape and presses outside as well; no drag
    // margin keeps the window's bottom edge from pulling a sheet open.
    interactive: true
    dragMargin: 0
    focus: true
    // Opened from a button that kept the focus, the sheet still takes the keys (Escape).
    onOpened: forceActiveFocus()
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.theme: Material.Dark
    Material.accent: Theme.scheme.primary

    Overlay.modal: Rectangle { color: "#8A000000" }

    background: Item {
        Rectangle {
            x: sheet.leftPadding
            width: sheet.sheetWidth
            height: parent.height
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
}
