import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// A song in a list of results: cover, title, subtitle and an add button at the end.
ListRow {
    id: tile

    property string title: ""
    property string subtitle: ""
    property string albumId: ""

    signal tapped()
    signal addClicked()

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: 64
    leftPadding: 8
    rightPadding: 8
    Accessible.role: Accessible.ListItem
    Accessible.name: title + ", " + subtitle

    // A song within reach: the audio engine gets ready before the tap.
    Component.onCompleted: MusicPlayerCubit.prepareToPlay()
    onClicked: tapped()

    contentItem: RowLayout {
        spacing: 16
        LibraryLeadingIcon {
            albumId: tile.albumId
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: tile.title
                color: Theme.scheme.onSurface
                font.pixelSize: 16
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                text: tile.subtitle
                color: Theme.bodySmall.color
                font.pixelSize: Theme.bodySmall.size
                elide: Text.ElideRight
            }
        }
        AbstractButton {
            objectName: "addButton"
            implicitWidth: 40
            implicitHeight: 40
            Accessible.role: Accessible.Button
            Accessible.name: "Add " + tile.title + " to a playlist"
            onClicked: tile.addClicked()
            Accessible.onPressAction: clicked()
            background: Rectangle {
                radius: width / 2
                color: "transparent"
            }
            contentItem: Icon {
                text: "add_circle"
                size: 32
                color: "#FFFFFF"
            }
        }
    }
}
