import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Corvane

// The page of one artist: the name, the number of albums, Play and Shuffle for all of them and a
// heart, then the artist's albums, oldest first.
Item {
    id: screen

    property string artistId: ""
    readonly property alias artist: artist

    ArtistCubit {
        id: artist
        objectName: "artistCubit"
        repository: CatalogueRepository
        artistId: screen.artistId
    }
    Component.onCompleted: artist.load()
    Component.onDestruction: artist.close()

    // Every song of the artist, album after album, in order or shuffled.
    function playAll(shuffled) {
        artist.allSongs().then(function(songs) {
            if (songs.valid && songs.songCount > 0) MusicPlayerCubit.playAll(songs, shuffled)
        })
    }

    TopBar {
        id: bar
        width: parent.width
        leading: "back"
        title: "Artist"
        titleItem.objectName: "title"
    }
    OfflineBanner {
        id: offlineBanner
        anchors.top: bar.bottom
        width: parent.width
        height: implicitHeight
        pageOffline: artist.offline
        onRetried: artist.load()
    }

    Item {
        anchors.top: offlineBanner.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        BusyIndicator {
            visible: artist.status === BrowseStatus.Loading
            running: visible
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            Material.accent: Theme.scheme.primary
        }
        ErrorMessage {
            visible: artist.status === BrowseStatus.Error
            anchors.fill: parent
            message: visible ? artist.message : ""
        }

        GridView {
            id: grid
            objectName: "artistAlbums"
            visible: artist.status === BrowseStatus.Loaded
            anchors.fill: parent
            anchors.leftMargin: 12
            clip: true
            readonly property int columns: Math.max(2, Math.floor((width - 12) / 180))
            cellWidth: Math.floor((width - 12) / columns)
            cellHeight: cellWidth + 52
            boundsBehavior: Flickable.StopAtBounds
            bottomMargin: MusicPlayerCubit.state.currentSong ? 100 : 8
            model: artist.albums
            ScrollBar.vertical: ScrollBar {}

            header: Item {
                width: grid.width - 12
                height: header.implicitHeight + 32
                RowLayout {
                    id: header
                    objectName: "artistHeader"
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 24
                    CoverImage {
                        coverArt: artist.coverArt
                        radius: 64
                        Layout.preferredWidth: 128
                        Layout.preferredHeight: 128
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Label {
                            objectName: "artistName"
                            Layout.fillWidth: true
                            text: artist.name
                            color: Theme.scheme.onSurface
                            font.pixelSize: 32
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        Label {
                            text: artist.albums.count === 1 ? "1 album" : artist.albums.count + " albums"
                            color: Theme.bodySmall.color
                            font.pixelSize: Theme.bodySmall.size
                        }
                        RowLayout {
                            spacing: 12
                            Layout.topMargin: 4
                            RaisedButton {
                                objectName: "playAllButton"
                                text: "Play"
                                enabled: artist.albums.count > 0
                                fill: Theme.scheme.primary
                                textColor: Theme.scheme.onPrimary
                                Accessible.name: "Play artist"
                                onClicked: screen.playAll(false)
                            }
                            RaisedButton {
                                objectName: "shuffleAllButton"
                                text: "Shuffle"
                                enabled: artist.albums.count > 0
                                Accessible.name: "Shuffle artist"
                                onClicked: screen.playAll(true)
                            }
                            HeartButton {
                                objectName: "artistHeart"
                                kind: ItemKind.Artist
                                itemId: screen.artistId
                                given: artist.starred
                            }
                        }
                    }
                }
            }

            delegate: AlbumCard {
                required albumId
                required name
                required artist
                required coverArt
                required property int year
                detail: year > 0 ? String(year) : ""
                width: grid.cellWidth - 12
                height: grid.cellHeight - 12
            }
        }
    }
}
