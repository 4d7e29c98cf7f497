import QtQuick
import QtQuick.Controls

// A list row in the program's style: a rounded rectangle (radius 8) that lightens on hover and
// press, with no ink splash. Fill `contentItem` or use `text`. A right-click, or the Menu key
// (or Shift+F10) while the row has the focus, asks for the row's options: the desktop's way to
// what a long press does.
ItemDelegate {
    id: row

    signal contextMenuRequested()

    padding: 8
    topPadding: 4
    bottomPadding: 4
    font.pixelSize: Theme.bodyLargeSize
    // Assistive tools (AT-SPI "Press") click it too; Qt Quick's buttons do not by themselves.
    Accessible.onPressAction: if (enabled) clicked()

    // Takes only the right button, so the row itself never sees it as a click; every other
    // button goes through to the row.
    MouseArea {
        anchors.fill: parent
        z: 1
        acceptedButtons: Qt.RightButton
        onClicked: if (row.enabled) row.contextMenuRequested()
    }
    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            row.contextMenuRequested()
            event.accepted = true
        }
    }

    background: Rectangle {
        radius: Theme.listRow.radius
        color: Theme.scheme.onSurface
        opacity: row.pressed ? 0.12 : row.hovered || row.visualFocus ? 0.08 : 0
    }
}
