import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Corvane

// One song of a playlist page: its cover, title and artist, and whether its first file is on
// disk. A tap downloads the song, or plays it once downloaded; a long press (or a right-click,
// or the Menu key) offers to remove it from the playlist or from the downloads. Only the song's
// first file is ever used.
ListRow {
    id: tile

    // The song (a songRef).
    property var song: null
    // The playlist this row belongs to.
    property string playlistId: ""
    property var snackbar: null
    // The shared download and player holders (DownloadCubit, MusicPlayerCubit).
    property var downloads: null
    property var player: null
    // The first file of the song has been found on disk.
    property bool downloaded: false
    // The song is the one playing now: its title takes the accent colour.
    property bool current: false
    // What a tap on a downloaded song does instead of playing it alone (a playlist page queues
    // its songs from this one); null: the song plays alone.
    property var playAction: null

    // The song's first file as the downloads and the player take it, or null.
    readonly property var firstFile: song && song.handle.firstFile.valid ? song.handle.firstFile : null
    readonly property bool downloading: downloads !== null && downloads.kind === "DownloadLoading"
                                        && firstFile !== null && downloads.state.fileId === firstFile.id

    implicitHeight: 64
    leftPadding: 8
    rightPadding: 8
    Accessible.role: Accessible.ListItem
    Accessible.name: song ? song.title + ", " + song.artist : ""
    Accessible.description: downloading ? "Downloading" : downloaded ? "Downloaded" : "Not downloaded"

    function checkDownloadStatus() {
        if (!firstFile || !player) return
        player.isFileAvailableLocally(firstFile).then(function(available) {
            if (tile) tile.downloaded = available === true
        })
    }
    Component.onCompleted: checkDownloadStatus()

    Connections {
        target: tile.downloads
        enabled: tile.downloads !== null
        function onStateChanged() {
            const kind = tile.downloads.kind
            if (tile.firstFile && (kind === "DownloadLoaded" || kind === "DownloadDeleted")
                    && tile.downloads.state.fileId === tile.firstFile.id)
                tile.checkDownloadStatus()
        }
    }

    onClicked: {
        if (!firstFile) {
            if (snackbar) snackbar.show("No available file to play.", 4000)
            return
        }
        if (downloads && downloads.kind === "DownloadLoading") return
        if (downloaded) {
            if (playAction) playAction()
            else if (player) player.playSong(song.handle)
        } else if (downloads) {
            downloads.downloadAndPrepareFile(firstFile)
        }
    }
    onPressAndHold: showOptions()
    onContextMenuRequested: showOptions()

    // The page that shows the row's sheet (it outlives the row).
    property var optionsHost: null

    function showOptions() {
        if (!optionsHost) return null
        return optionsHost.showSongOptions({
            playlistId: playlistId, songId: song ? song.id : "", firstFile: firstFile,
            downloaded: downloaded, downloads: downloads, snackbar: snackbar
        })
    }

    contentItem: RowLayout {
        spacing: 16
        LibraryLeadingIcon {
            albumId: tile.song ? tile.song.albumId : ""
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "songTitle"
                Layout.fillWidth: true
                text: tile.song ? tile.song.title : ""
                color: tile.current ? Theme.scheme.primary : Theme.scheme.onSurface
                font.pixelSize: 16
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Label {
                objectName: "songArtist"
                Layout.fillWidth: true
                text: tile.song ? tile.song.artist : ""
                color: Theme.bodySmall.color
                font.pixelSize: Theme.bodySmall.size
                elide: Text.ElideRight
            }
        }
        Icon {
            objectName: "playingIcon"
            visible: tile.current
            text: "graphic_eq"
            size: 20
            color: Theme.scheme.primary
        }
        Item {
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            BusyIndicator {
                objectName: "downloadProgress"
                visible: tile.downloading
                running: visible
                anchors.fill: parent
                padding: 0
                Material.accent: Theme.scheme.secondary
            }
            Icon {
                objectName: "downloadIcon"
                visible: !tile.downloading
                anchors.centerIn: parent
                text: tile.downloaded ? "check" : "cloud_queue"
                size: 24
                color: Theme.scheme.secondary
            }
        }
    }
}
