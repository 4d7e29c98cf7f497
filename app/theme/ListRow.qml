import QtQuick
import QtQuick.Controls

// A list row in the program's style: a rounded rectangle (radius 8) that lightens on hover and
// press, with no ink splash. Fill `contentItem` or use `text`.
ItemDelegate {
    id: row

    padding: 8
    topPadding: 4
    bottomPadding: 4
    font.pixelSize: Theme.bodyLargeSize
    // Assistive tools (AT-SPI "Press") click it too; Qt Quick's buttons do not by themselves.
    Accessible.onPressAction: if (enabled) clicked()

    background: Rectangle {
        radius: Theme.listRow.radius
        color: Theme.scheme.onSurface
        opacity: row.pressed ? 0.12 : row.hovered || row.visualFocus ? 0.08 : 0
    }
}
