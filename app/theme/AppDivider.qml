import QtQuick

// A horizontal divider: a line in the divider colour, centred in a band of `space`.
Item {
    property real thickness: Theme.divider.thickness
    property real space: Theme.divider.space
    property color color: Theme.divider.color

    implicitHeight: space
    implicitWidth: 100

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: parent.thickness
        color: parent.color
    }
}
