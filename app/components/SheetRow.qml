import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// One entry of a bottom sheet: an icon and a text.
ListRow {
    id: row

    property string iconName: ""

    Layout.fillWidth: true
    implicitHeight: 48
    leftPadding: 16
    rightPadding: 16
    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: RowLayout {
        spacing: 16
        Icon {
            text: row.iconName
            size: 24
            color: Theme.scheme.onSurfaceVariant
        }
        Label {
            Layout.fillWidth: true
            text: row.text
            color: Theme.scheme.onSurface
            font.pixelSize: Theme.bodyLargeSize
            elide: Text.ElideRight
        }
    }
}
