import QtQuick
import QtQuick.Layouts

// The row of buttons at the bottom of an AppDialog, aligned to its end.
Item {
    default property alias buttons: row.data

    implicitHeight: row.implicitHeight + 24
    implicitWidth: row.implicitWidth + 48

    RowLayout {
        id: row
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.top: parent.top
        spacing: 8
    }
}
