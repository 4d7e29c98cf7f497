import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// One row of the library list: the folder or playlist picture, the name and a chevron.
// Tap and long press run `tapped` / `longPressed`; a right-click or the Menu key counts as a
// long press.
ListRow {
    id: row

    property string name: ""
    property bool isFolder: false

    signal tapped()
    signal longPressed()

    implicitHeight: 56
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    Accessible.role: Accessible.ListItem
    Accessible.name: name

    onClicked: tapped()
    onPressAndHold: longPressed()
    onContextMenuRequested: longPressed()

    contentItem: RowLayout {
        spacing: 16
        LibraryLeadingIcon {
            isFolder: row.isFolder
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
        }
        Label {
            objectName: "rowName"
            Layout.fillWidth: true
            text: row.name
            color: Theme.scheme.onSurface
            font.pixelSize: Theme.bodyLargeSize
            elide: Text.ElideRight
        }
        Icon {
            text: "chevron_right"
            size: 24
            color: Theme.scheme.onSurfaceVariant
        }
    }
}
