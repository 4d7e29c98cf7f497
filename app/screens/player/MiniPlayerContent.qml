import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The collapsed bar's content: title and artist, and the song's heart, the play/pause and next
// buttons at the end.
Item {
    id: content

    property var song: null          // {title, artist} or null
    property bool isPlaying: false
    // The player state holder that the next button asks.
    property var playerCubit: MusicPlayerCubit
    signal togglePlayPause()

    implicitHeight: 85

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Label {
                objectName: "miniTitle"
                Layout.fillWidth: true
                text: content.song && content.song.title ? content.song.title : "Unknown Title"
                color: "white"
                font.pixelSize: 16
                font.bold: true
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Label {
                objectName: "miniArtist"
                Layout.fillWidth: true
                text: content.song && content.song.artist ? content.song.artist : "Unknown Artist"
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 14
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        PlayerHeart {
            objectName: "miniHeart"
            Layout.alignment: Qt.AlignVCenter
            song: content.song
        }
        IconButton {
            objectName: "miniPlayPause"
            Layout.alignment: Qt.AlignVCenter
            iconName: content.isPlaying ? "pause" : "play_arrow"
            iconSize: 32
            color: "white"
            Accessible.name: content.isPlaying ? "Pause" : "Play"
            onClicked: content.togglePlayPause()
        }
        IconButton {
            objectName: "miniNext"
            Layout.alignment: Qt.AlignVCenter
            iconName: "skip_next"
            iconSize: 32
            color: "white"
            enabled: content.playerCubit ? content.playerCubit.canGoNext : false
            Accessible.role: Accessible.Button
            Accessible.name: "Next"
            onClicked: content.playerCubit.next()
        }
    }
}
