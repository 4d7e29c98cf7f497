import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// One album in a grid: its cover, title and artist; a tap opens the album's page.
AbstractButton {
    id: card

    property string albumId: ""
    property string name: ""
    property string artist: ""
    property string coverArt: ""
    property string detail: "" // below the artist (a year), when given

    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.Button
    Accessible.name: name + ", " + artist
    Accessible.onPressAction: clicked()
    onClicked: Router.push("/browse/album/" + encodeURIComponent(albumId))

    contentItem: ColumnLayout {
        spacing: 6
        CoverImage {
            objectName: "albumCover"
            coverArt: card.coverArt
            Layout.fillWidth: true
            Layout.preferredHeight: width
        }
        Label {
            objectName: "albumName"
            Layout.fillWidth: true
            text: card.name
            color: Theme.scheme.onSurface
            font.pixelSize: 14
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        Label {
            Layout.fillWidth: true
            text: card.detail !== "" ? card.detail : card.artist
            color: Theme.bodySmall.color
            font.pixelSize: 13
            elide: Text.ElideRight
        }
        Item { Layout.fillHeight: true }
    }
    background: Rectangle {
        radius: 8
        color: Theme.scheme.onSurface
        opacity: card.pressed ? 0.12 : card.hovered || card.visualFocus ? 0.06 : 0
    }
}
