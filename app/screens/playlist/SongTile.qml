import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Corvane

// One song of a playlist page: its cover, title and artist, and where its first file stands:
// on disk (a check mark), waiting for its turn, downloading (a ring with its progress), failed
// (a retry control) or on the server (a cloud). A tap queues the download, or plays the song
// once downloaded (with "play while downloading" on, a tap on a song not on disk plays it as
// its download arrives); a long press (or a right-click, or the Menu key) offers to remove it from
// the playlist or from the downloads, or to cancel its download. Only the song's first file is
// ever used.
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
    // The song is the one playing now: its title takes the accent colour.
    property bool current: false
    // What a tap on a downloaded song does instead of playing it alone (a playlist page queues
    // its songs from this one); null: the song plays alone.
    property var playAction: null
    // A tap on a song not on disk plays it while it downloads, instead of only downloading it.
    property bool playWhileDownloading: false
    // An album's row: the track number in place of the cover ("" keeps the cover), the length
    // ("" for none), and a heart for the song (with what its record says of its star).
    property string leadingText: ""
    property string durationText: ""
    property bool showHeart: false
    property bool starredGiven: false
    property int ratingGiven: 0

    // The song's first file as the downloads and the player take it, or null.
    readonly property var firstFile: song && song.handle.firstFile.valid ? song.handle.firstFile : null
    // This row's file: on disk, waiting, downloading (with its progress) or failed.
    readonly property alias download: download
    readonly property bool downloaded: download.status === SongDownload.Downloaded
    readonly property bool downloading: download.status === SongDownload.Downloading

    SongDownload {
        id: download
        downloads: tile.downloads
        file: tile.firstFile
    }

    implicitHeight: 64
    leftPadding: 8
    rightPadding: 8
    Accessible.role: Accessible.ListItem
    Accessible.name: song ? song.title + ", " + song.artist : ""
    Accessible.description: {
        switch (download.status) {
        case SongDownload.Downloading: return download.progress < 0 ? "Downloading"
                                              : "Downloading, " + Math.round(download.progress * 100) + " percent"
        case SongDownload.Waiting: return "Waiting to download"
        case SongDownload.Failed: return "Download failed"
        case SongDownload.Downloaded: return "Downloaded"
        default: return "Not downloaded"
        }
    }

    // Queues the download of this row's song; a failed one is tried again.
    function startDownload() {
        if (downloads && firstFile) downloads.downloadSong(song.handle)
    }

    function play() {
        if (playAction) playAction()
        else if (player) player.playSong(song.handle)
    }

    // A song within reach: the audio engine gets ready before the tap.
    Component.onCompleted: MusicPlayerCubit.prepareToPlay()
    onClicked: {
        if (!firstFile) {
            if (snackbar) snackbar.show("No available file to play.", 4000)
            return
        }
        switch (download.status) {
        case SongDownload.Downloaded:
            play()
            break
        case SongDownload.NotDownloaded:
        case SongDownload.Failed:
            // The player fetches the file itself, through the same downloads.
            if (playWhileDownloading && player) play()
            else startDownload()
            break
        default:
            // Already waiting or downloading: it plays from there when asked to.
            if (playWhileDownloading && player) play()
            break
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
            downloaded: downloaded, downloadBusy: download.busy, downloads: downloads, snackbar: snackbar,
            song: song ? song.handle : null, ratingGiven: ratingGiven
        })
    }

    contentItem: RowLayout {
        spacing: 16
        LibraryLeadingIcon {
            visible: tile.leadingText === ""
            albumId: visible && tile.song ? tile.song.albumId : ""
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
        }
        Label {
            objectName: "trackNumber"
            visible: tile.leadingText !== ""
            text: tile.leadingText
            horizontalAlignment: Text.AlignHCenter
            color: tile.current ? Theme.scheme.primary : Theme.bodySmall.color
            font.pixelSize: 15
            Layout.preferredWidth: 32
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
                text: {
                    if (!tile.song) return ""
                    if (download.status === SongDownload.Failed) return "Download failed · " + tile.song.artist
                    if (download.status === SongDownload.Waiting) return "Waiting · " + tile.song.artist
                    return tile.song.artist
                }
                color: download.status === SongDownload.Failed ? Theme.scheme.error : Theme.bodySmall.color
                font.pixelSize: Theme.bodySmall.size
                elide: Text.ElideRight
            }
        }
        Label {
            visible: tile.durationText !== ""
            text: tile.durationText
            color: Theme.bodySmall.color
            font.pixelSize: Theme.bodySmall.size
        }
        HeartButton {
            visible: tile.showHeart
            kind: ItemKind.Song
            itemId: tile.song ? tile.song.id : ""
            given: tile.starredGiven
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
            ProgressRing {
                objectName: "downloadProgress"
                visible: tile.downloading
                anchors.fill: parent
                value: Math.max(0, download.progress)
                indeterminate: download.progress < 0
            }
            IconButton {
                objectName: "retryButton"
                visible: download.status === SongDownload.Failed
                anchors.centerIn: parent
                width: 40
                height: 40
                iconName: "refresh"
                color: Theme.scheme.error
                Accessible.role: Accessible.Button
                Accessible.name: "Retry download"
                onClicked: tile.startDownload()
            }
            Icon {
                objectName: "downloadIcon"
                visible: !tile.downloading && download.status !== SongDownload.Failed
                anchors.centerIn: parent
                text: {
                    switch (download.status) {
                    case SongDownload.Downloaded: return "check"
                    case SongDownload.Waiting: return "schedule"
                    default: return "cloud_queue"
                    }
                }
                size: 24
                color: Theme.scheme.secondary
            }
        }
    }
}
