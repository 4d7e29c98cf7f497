import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Corvane

// The page of one album: a large cover, the title, the artist (a link to the artist's page),
// year, genre and total length, Play, Shuffle, a heart and the album's options (Download All,
// the queue, a rating); then its songs with their track numbers, by disc when there are several.
// The rows are the playlist page's rows.
Item {
    id: screen

    property string albumId: ""
    readonly property alias album: album

    AlbumCubit {
        id: album
        objectName: "albumCubit"
        repository: CatalogueRepository
        albumId: screen.albumId
    }
    Component.onCompleted: album.load()
    Component.onDestruction: album.close()

    // "1 h 5 min", "42 min", "3:07".
    function formatLength(seconds) {
        if (seconds >= 3600) return Math.floor(seconds / 3600) + " h " + Math.floor(seconds % 3600 / 60) + " min"
        return Math.round(seconds / 60) + " min"
    }
    function formatDuration(seconds) {
        if (seconds <= 0) return ""
        const s = seconds % 60
        return Math.floor(seconds / 60) + ":" + (s < 10 ? "0" : "") + s
    }

    function downloadAll() {
        if (!album.playlist.valid) return
        allDownloads.cancelled = false
        if (DownloadCubit.downloadAll(album.playlist) === 0 && !allDownloads.active)
            pageSnackbar.show("All songs are already downloaded", 4000)
    }
    PlaylistDownload {
        id: allDownloads
        objectName: "allDownloads"
        property bool cancelled: false
        downloads: DownloadCubit
        playlistId: screen.albumId
        onEnded: function(downloaded, failed) {
            if (cancelled) {
                pageSnackbar.show("Downloads cancelled", 4000)
                return
            }
            let text = downloaded + (downloaded === 1 ? " song" : " songs") + " downloaded"
            if (failed > 0) text += ", " + failed + " failed"
            pageSnackbar.show(text, 4000)
        }
    }

    function showSongOptions(props) {
        props.page = screen
        const sheet = songOptions.createObject(screen, props)
        sheet.open()
        return sheet
    }
    Component { id: songOptions; SongOptionsSheet {} }
    function showAlbumOptions() {
        const sheet = albumOptions.createObject(screen, {
            albumId: screen.albumId, playlist: album.playlist, ratingGiven: album.rating
        })
        sheet.downloadAllRequested.connect(screen.downloadAll)
        sheet.open()
        return sheet
    }
    Component { id: albumOptions; AlbumOptionsSheet {} }

    TopBar {
        id: bar
        width: parent.width
        leading: "back"
        title: "Album"
        titleItem.objectName: "title"
    }
    OfflineBanner {
        id: offlineBanner
        anchors.top: bar.bottom
        width: parent.width
        height: implicitHeight
        pageOffline: album.offline
        onRetried: album.load()
    }

    Item {
        anchors.top: offlineBanner.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        BusyIndicator {
            objectName: "progress"
            visible: album.status === BrowseStatus.Loading
            running: visible
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            Material.accent: Theme.scheme.primary
        }
        ErrorMessage {
            objectName: "errorMessage"
            visible: album.status === BrowseStatus.Error
            anchors.fill: parent
            message: visible ? album.message : ""
        }

        ListView {
            id: list
            objectName: "songList"
            visible: album.status === BrowseStatus.Loaded
            anchors.fill: parent
            leftMargin: 8
            rightMargin: 8
            topMargin: 8
            bottomMargin: MusicPlayerCubit.state.currentSong ? 100 : 8
            clip: true
            cacheBuffer: 320
            boundsBehavior: Flickable.StopAtBounds
            model: album.tracks
            ScrollBar.vertical: ScrollBar {}
            section.property: album.discCount > 1 ? "disc" : ""
            section.delegate: Label {
                required property string section
                width: ListView.view.width - 16
                height: 40
                leftPadding: 16
                verticalAlignment: Text.AlignBottom
                text: "Disc " + section
                color: Theme.scheme.primary
                font.pixelSize: 14
                font.weight: Font.Bold
            }

            header: Item {
                width: list.width - 16
                height: header.implicitHeight + 32
                RowLayout {
                    id: header
                    objectName: "albumHeader"
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 24
                    CoverImage {
                        objectName: "albumCover"
                        coverArt: album.coverArt
                        radius: 8
                        Layout.preferredWidth: 200
                        Layout.preferredHeight: 200
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 8
                        Label {
                            objectName: "albumName"
                            Layout.fillWidth: true
                            text: album.name
                            color: Theme.scheme.onSurface
                            font.pixelSize: 32
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        AbstractButton {
                            id: artistLink
                            objectName: "artistLink"
                            enabled: album.artistId !== ""
                            implicitWidth: artistLabel.implicitWidth
                            implicitHeight: artistLabel.implicitHeight
                            Accessible.role: Accessible.Link
                            Accessible.name: album.artist
                            Accessible.onPressAction: clicked()
                            onClicked: Router.push("/browse/artist/" + encodeURIComponent(album.artistId))
                            contentItem: Label {
                                id: artistLabel
                                text: album.artist
                                color: artistLink.hovered ? Theme.scheme.primary : Theme.scheme.onSurface
                                font.pixelSize: 18
                                font.underline: artistLink.hovered
                            }
                            background: Item {}
                        }
                        Label {
                            objectName: "albumFacts"
                            text: {
                                const facts = []
                                if (album.year > 0) facts.push(album.year)
                                if (album.genre !== "") facts.push(album.genre)
                                const count = album.tracks.count
                                facts.push(count === 1 ? "1 song" : count + " songs")
                                if (album.durationSeconds > 0) facts.push(screen.formatLength(album.durationSeconds))
                                return facts.join(" · ")
                            }
                            color: Theme.bodySmall.color
                            font.pixelSize: Theme.bodySmall.size
                        }
                        // The album's "Download All" while it runs.
                        RowLayout {
                            objectName: "downloadAllStatus"
                            visible: allDownloads.active
                            spacing: 8
                            ProgressRing {
                                Layout.preferredWidth: 16
                                Layout.preferredHeight: 16
                                value: allDownloads.total > 0 ? allDownloads.finished / allDownloads.total : 0
                            }
                            Label {
                                text: "Downloading " + allDownloads.current + " of " + allDownloads.total
                                color: Theme.bodyMedium.color
                                font.pixelSize: Theme.bodyMedium.size
                            }
                            IconButton {
                                implicitWidth: 32
                                implicitHeight: 32
                                iconName: "close"
                                iconSize: 18
                                color: Theme.scheme.onSurfaceVariant
                                Accessible.role: Accessible.Button
                                Accessible.name: "Cancel downloads"
                                onClicked: {
                                    allDownloads.cancelled = true
                                    DownloadCubit.cancelAll(screen.albumId)
                                }
                            }
                        }
                        RowLayout {
                            spacing: 12
                            Layout.topMargin: 4
                            RaisedButton {
                                objectName: "playAllButton"
                                text: "Play"
                                enabled: album.tracks.count > 0
                                fill: Theme.scheme.primary
                                textColor: Theme.scheme.onPrimary
                                Accessible.name: "Play album"
                                onClicked: MusicPlayerCubit.playAll(album.playlist, false)
                            }
                            RaisedButton {
                                objectName: "shuffleAllButton"
                                text: "Shuffle"
                                enabled: album.tracks.count > 0
                                Accessible.name: "Shuffle album"
                                onClicked: MusicPlayerCubit.playAll(album.playlist, true)
                            }
                            HeartButton {
                                objectName: "albumHeart"
                                kind: ItemKind.Album
                                itemId: screen.albumId
                                given: album.starred
                            }
                            IconButton {
                                objectName: "optionsButton"
                                iconName: "more_vert"
                                color: Theme.scheme.onSurfaceVariant
                                Accessible.role: Accessible.Button
                                Accessible.name: "Album options"
                                onClicked: screen.showAlbumOptions()
                            }
                        }
                    }
                }
            }

            delegate: SongTile {
                required property int index
                required song
                required property int track
                required property int duration
                required property bool starred
                required property int rating
                width: ListView.view.width - 16
                leadingText: track > 0 ? String(track) : ""
                durationText: screen.formatDuration(duration)
                showHeart: true
                starredGiven: starred
                ratingGiven: rating
                snackbar: pageSnackbar
                optionsHost: screen
                downloads: DownloadCubit
                player: MusicPlayerCubit
                playWhileDownloading: SettingsCubit.state.playWhileDownloading
                current: song !== null && song.id === MusicPlayerCubit.currentSongId
                // A tap on a downloaded song plays the album from it.
                playAction: () => MusicPlayerCubit.playQueue(album.playlist, index)
            }
        }
    }

    Snackbar { id: pageSnackbar; objectName: "snackbar"; parent: screen }
}
