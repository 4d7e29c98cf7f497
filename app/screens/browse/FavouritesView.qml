import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Corvane

// What the user starred: artists and albums in rows across, then the songs as playlist rows.
Item {
    id: view

    readonly property alias favourites: favourites
    readonly property bool offline: favourites.offline
    function reload() { favourites.load() }

    FavouritesCubit {
        id: favourites
        objectName: "favouritesCubit"
        repository: CatalogueRepository
    }
    Component.onCompleted: favourites.load()
    Component.onDestruction: favourites.close()
    // Shown again whenever it becomes the part shown, so that what was just starred is there.
    onVisibleChanged: if (visible) favourites.load()

    function showSongOptions(props) {
        props.page = view
        const sheet = songOptions.createObject(view, props)
        sheet.open()
        return sheet
    }
    Component { id: songOptions; SongOptionsSheet {} }

    BusyIndicator {
        visible: favourites.status === BrowseStatus.Loading
        running: visible
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 16
        Material.accent: Theme.scheme.primary
    }
    ErrorMessage {
        visible: favourites.status === BrowseStatus.Error
        anchors.fill: parent
        message: visible ? favourites.message : ""
    }
    Label {
        objectName: "noFavourites"
        visible: favourites.status === BrowseStatus.Loaded && favourites.artists.count === 0
                 && favourites.albums.count === 0 && favourites.tracks.count === 0
        anchors.centerIn: parent
        text: "Nothing here yet: tap a heart to keep a song, an album or an artist here"
        color: Theme.bodySmall.color
        font.pixelSize: Theme.bodyMedium.size
    }

    component SectionTitle: Label {
        leftPadding: 16
        topPadding: 12
        bottomPadding: 4
        color: Theme.scheme.primary
        font.pixelSize: 14
        font.weight: Font.Bold
    }

    ListView {
        id: list
        objectName: "favouriteSongs"
        visible: favourites.status === BrowseStatus.Loaded
        anchors.fill: parent
        leftMargin: 8
        rightMargin: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        bottomMargin: MusicPlayerCubit.state.currentSong ? 100 : 8
        model: favourites.tracks
        ScrollBar.vertical: ScrollBar {}

        header: Column {
            width: list.width - 16
            SectionTitle {
                visible: favourites.artists.count > 0
                text: "Artists"
            }
            ListView {
                objectName: "favouriteArtists"
                visible: favourites.artists.count > 0
                width: parent.width
                height: visible ? 150 : 0
                orientation: ListView.Horizontal
                spacing: 8
                leftMargin: 8
                clip: true
                model: favourites.artists
                delegate: AbstractButton {
                    id: artistCard
                    required property string artistId
                    required property string name
                    required property string coverArt
                    width: 120
                    height: 150
                    Accessible.role: Accessible.Button
                    Accessible.name: name
                    Accessible.onPressAction: clicked()
                    onClicked: Router.push("/browse/artist/" + encodeURIComponent(artistId))
                    contentItem: Column {
                        spacing: 6
                        CoverImage {
                            width: 112
                            height: 112
                            anchors.horizontalCenter: parent.horizontalCenter
                            radius: 56
                            coverArt: artistCard.coverArt
                        }
                        Label {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: artistCard.name
                            color: Theme.scheme.onSurface
                            font.pixelSize: 14
                            elide: Text.ElideRight
                        }
                    }
                    background: Item {}
                }
            }
            SectionTitle {
                visible: favourites.albums.count > 0
                text: "Albums"
            }
            ListView {
                objectName: "favouriteAlbums"
                visible: favourites.albums.count > 0
                width: parent.width
                height: visible ? 210 : 0
                orientation: ListView.Horizontal
                spacing: 8
                leftMargin: 8
                clip: true
                model: favourites.albums
                delegate: AlbumCard {
                    required albumId
                    required name
                    required artist
                    required coverArt
                    width: 160
                    height: 210
                }
            }
            SectionTitle {
                visible: favourites.tracks.count > 0
                text: "Songs"
            }
        }

        delegate: SongTile {
            required property int index
            required song
            required property bool starred
            required property int rating
            width: ListView.view.width - 16
            showHeart: true
            starredGiven: starred
            ratingGiven: rating
            snackbar: pageSnackbar
            optionsHost: view
            downloads: DownloadCubit
            player: MusicPlayerCubit
            playWhileDownloading: SettingsCubit.state.playWhileDownloading
            current: song !== null && song.id === MusicPlayerCubit.currentSongId
            playAction: () => MusicPlayerCubit.playQueue(favourites.playlist, index)
        }
    }

    Snackbar { id: pageSnackbar; parent: view }
}
