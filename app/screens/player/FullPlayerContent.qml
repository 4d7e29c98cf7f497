import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The expanded player: a close button, the lyrics' and the queue's buttons at the top, the
// record, then title with the song's heart, artist, the position slider and the transport
// controls. The lyrics show beside the record in a window 1280 wide or wider, in its place in a
// narrower one.
Item {
    id: content

    property var song: null          // {title, artist} or null
    property bool isPlaying: false
    property url hqCoverFile
    property color contrastColor: "white"
    property color lightMutedColor: "white"
    property real durationMs: 0
    property real positionMs: 0
    // The player state holder that the controls and the queue follow.
    property var playerCubit: MusicPlayerCubit
    property var lyricsCubit: LyricsCubit
    readonly property bool lyricsShown: lyricsCubit.shown
    readonly property bool lyricsBeside: lyricsShown && width >= 1280
    signal close()
    signal seek(real ms)

    function showUpNext() {
        const sheet = upNext.createObject(content, { playerCubit: content.playerCubit })
        sheet.closed.connect(sheet.destroy)
        sheet.open()
        return sheet
    }
    Component { id: upNext; UpNextSheet {} }

    readonly property string _title: song && song.title ? song.title : ""
    readonly property string _artist: song && song.artist ? song.artist : ""

    Item {
        id: topBar
        width: parent.width
        height: 56
        IconButton {
            objectName: "closeButton"
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            iconName: "close"
            color: "white"
            Accessible.name: "Close player"
            onClicked: content.close()
        }
        ToggleIconButton {
            objectName: "lyricsButton"
            anchors.right: upNextButton.left
            anchors.verticalCenter: parent.verticalCenter
            iconName: "lyrics"
            accent: content.lightMutedColor
            checked: content.lyricsShown
            Accessible.name: "Lyrics"
            onClicked: content.lyricsCubit.shown = !content.lyricsCubit.shown
        }
        IconButton {
            id: upNextButton
            objectName: "upNextButton"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            iconName: "queue_music"
            color: "white"
            Accessible.role: Accessible.Button
            Accessible.name: "Up next"
            onClicked: content.showUpNext()
        }
    }

    Component {
        id: lyricsView
        LyricsView {
            objectName: "lyricsView"
            lyricsCubit: content.lyricsCubit
            accent: content.lightMutedColor
        }
    }

    Loader {
        objectName: "lyricsBeside"
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        anchors.right: parent.right
        anchors.rightMargin: 24
        width: parent.width / 2 - 24
        active: content.lyricsBeside
        sourceComponent: lyricsView
    }

    ColumnLayout {
        id: column
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        width: content.lyricsBeside ? parent.width / 2 : parent.width
        spacing: 0

        Item { Layout.fillHeight: true }

        // The record, square, 24 from each side, as large as the text block leaves room for.
        Item {
            id: recordBox
            Accessible.role: Accessible.Graphic
            Accessible.name: "Record"
            Accessible.description: content.isPlaying ? "Playing" : "Paused"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(0, Math.min(column.width - 48,
                                      content.height - topBar.height - textBlock.implicitHeight - 48))
            Loader {
                objectName: "recordLoader"
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                active: content.hqCoverFile.toString() !== "" && !(content.lyricsShown && !content.lyricsBeside)
                sourceComponent: VinylWidget {
                    objectName: "vinyl"
                    imageFile: content.hqCoverFile
                    tint: content.contrastColor
                    isPlaying: content.isPlaying
                    spinRound: content._title.indexOf("You Spin Me Round (Like a Record)") >= 0
                    money: content._title.indexOf("Money") >= 0 && content._artist.indexOf("Pink Floyd") >= 0
                }
            }
            // Narrower than 1280: the lyrics take the record's place.
            Loader {
                objectName: "lyricsInPlace"
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                active: content.lyricsShown && !content.lyricsBeside
                sourceComponent: lyricsView
            }
        }

        ColumnLayout {
            id: textBlock
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 600
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 8
            Layout.bottomMargin: 40
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Label {
                    objectName: "fullTitle"
                    Layout.fillWidth: true
                    text: content._title !== "" ? content._title : "Unknown Title"
                    color: "white"
                    font.pixelSize: 24
                    font.bold: true
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                }
                PlayerHeart {
                    objectName: "fullHeart"
                    song: content.song
                }
            }
            Item { implicitHeight: 12 }
            Label {
                objectName: "fullArtist"
                Layout.fillWidth: true
                text: content._artist !== "" ? content._artist : "Unknown Artist"
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 18
                elide: Text.ElideRight
            }
            MusicPlayerSlider {
                Layout.fillWidth: true
                Layout.topMargin: 8
                color: content.lightMutedColor
                durationMs: content.durationMs
                positionMs: content.positionMs
                onSeekRequested: ms => content.seek(ms)
            }
            PlayerControls {
                objectName: "playerControls"
                Layout.fillWidth: true
                Layout.topMargin: 4
                playerCubit: content.playerCubit
                accent: content.lightMutedColor
            }
        }

        Item { Layout.fillHeight: true }
    }
}
