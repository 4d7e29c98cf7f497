import QtQuick
import QtQuick.Controls
import Corvane

// A plain row for one song: its cover, title, subtitle and an add button at the end.
ItemDelegate {
    id: tile

    property string title: ""
    property string subtitle: ""
    property string albumId: ""
    signal addClicked()

    width: ListView.view ? ListView.view.width : implicitWidth
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    Accessible.name: title + ", " + subtitle

    background: Rectangle {
        radius: Theme.listRow.radius
        color: tile.hovered ? "#14FFFFFF" : "transparent"
    }

    contentItem: Row {
        spacing: 16
        Image {
            width: 48
            height: 48
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/assets/default-cover.png"
            sourceSize: Qt.size(96, 96)
            fillMode: Image.PreserveAspectCrop
        }
        Column {
            width: tile.availableWidth - 48 - 40 - 32
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Label {
                width: parent.width
                text: tile.title
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: Theme.scheme.onSurface
                elide: Text.ElideRight
            }
            Label {
                width: parent.width
                text: tile.subtitle
                font.pixelSize: Theme.bodySmall.size
                color: Theme.bodySmall.color
                elide: Text.ElideRight
            }
        }
        IconButton {
            anchors.verticalCenter: parent.verticalCenter
            iconName: "add_circle"
            color: "#FFFFFF"
            Accessible.name: "Add " + tile.title + " to a playlist"
            onClicked: tile.addClicked()
        }
    }
}
