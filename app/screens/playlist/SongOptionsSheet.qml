import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// What a long press on a song row offers: playing it next or adding it to the queue; removing
// the song from its playlist (on a playlist's page) and, when its file is on disk, from the
// downloads; while its download waits or runs, cancelling it; with a server that keeps ratings,
// its rating. It belongs to the page, not to the row, so that the row may go (the list reloads
// after a removal) while the sheet is still closing.
BottomSheet {
    id: sheet

    property string playlistId: ""
    property string songId: ""
    // The song for the queue (a songHandle), and its rating as its record says.
    property var song: null
    property int ratingGiven: 0
    property var firstFile: null
    property bool downloaded: false
    property bool downloadBusy: false // its download waits or runs
    property var downloads: null
    property var snackbar: null
    // Still asked whether the page is shown before a late message.
    property var page: null

    objectName: "songOptions"
    onClosed: sheet.destroy()

    contentItem: ColumnLayout {
        spacing: 0
        Item { Layout.preferredHeight: 8 }
        SheetRow {
            objectName: "playNextRow"
            visible: sheet.song !== null
            iconName: "queue_play_next"
            text: "Play next"
            onClicked: {
                MusicPlayerCubit.enqueueSong(sheet.song, true)
                sheet.close()
            }
        }
        SheetRow {
            objectName: "addToQueueRow"
            visible: sheet.song !== null
            iconName: "add_to_queue"
            text: "Add to queue"
            onClicked: {
                MusicPlayerCubit.enqueueSong(sheet.song, false)
                sheet.close()
            }
        }
        SheetRow {
            objectName: "removeFromPlaylistRow"
            visible: sheet.playlistId !== ""
            iconName: "remove_circle_outline"
            text: "Remove from Playlist"
            // Closes once the song is out; a refused removal leaves the sheet open (the failure
            // is told at the bottom of the window).
            onClicked: PlaylistsCubit.removeSongFromPlaylist(sheet.playlistId, sheet.songId).then(function(error) {
                if (!error && sheet && sheet.visible) sheet.close()
            })
        }
        SheetRow {
            objectName: "removeFromDownloadsRow"
            visible: sheet.downloaded && sheet.firstFile !== null && sheet.downloads !== null
            iconName: "delete_outline"
            text: "Remove from Downloads"
            onClicked: {
                const snackbar = sheet.snackbar
                const page = sheet.page
                const downloads = sheet.downloads
                const file = sheet.firstFile
                sheet.close()
                downloads.deleteFile(file).then(function() {
                    if (page && page.visible && snackbar) snackbar.show("Removed from downloads", 4000)
                })
            }
        }
        SheetRow {
            objectName: "cancelDownloadRow"
            visible: sheet.downloadBusy && sheet.firstFile !== null && sheet.downloads !== null
            iconName: "close"
            text: "Cancel download"
            onClicked: {
                sheet.downloads.cancel(sheet.firstFile)
                sheet.close()
            }
        }
        RatingRow {
            visible: ServerStatusCubit.supportsCatalogue && sheet.songId !== ""
            kind: ItemKind.Song
            itemId: sheet.songId
            given: sheet.ratingGiven
        }
        Item { Layout.preferredHeight: 8 }
    }
}
