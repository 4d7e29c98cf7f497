import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The options of one playlist in a sheet from the bottom: rename, delete, share, move,
// download. It knows only the playlist's id; whoever opened it downloads the songs (the
// playlist's page from the songs it shows, the library after loading them).
BottomSheet {
    id: sheet

    property string playlistId: ""
    signal downloadAllRequested()

    objectName: "playlistOptions"
    onClosed: if (!renameDialog.opened && !deleteDialog.opened) sheet.destroy()

    contentItem: ColumnLayout {
        spacing: 0
        Item { Layout.preferredHeight: 8 }
        SheetRow {
            objectName: "renamePlaylistRow"
            iconName: "edit"
            text: "Rename Playlist"
            onClicked: renameDialog.open()
        }
        SheetRow {
            objectName: "deletePlaylistRow"
            iconName: "delete"
            text: "Delete Playlist"
            onClicked: deleteDialog.open()
        }
        SheetRow {
            objectName: "sharePlaylistRow"
            iconName: "share"
            text: "Share Playlist"
        }
        SheetRow {
            objectName: "movePlaylistRow"
            // A server without folders of playlists has nowhere to move one to.
            visible: ServerStatusCubit.supportsFolders
            iconName: "drive_file_move_outline"
            text: "Move Playlist"
            onClicked: {
                sheet.close()
                Router.push("/folder-picker?itemId=" + encodeURIComponent(sheet.playlistId))
            }
        }
        SheetRow {
            objectName: "downloadAllRow"
            iconName: "download"
            text: "Download All"
            onClicked: {
                sheet.downloadAllRequested()
                sheet.close()
            }
        }
        Item { Layout.preferredHeight: 8 }
    }

    // Both dialogs close themselves and then the sheet once the edit has gone through; a
    // refused edit leaves the dialog open (AppDialog.runRequest).
    function finishEdit(dialog) {
        if (dialog.visible) dialog.close()
        if (sheet.visible) sheet.close()
    }

    NameDialog {
        id: renameDialog
        objectName: "renamePlaylistDialog"
        title: "Rename Playlist"
        hint: "Playlist name"
        actionText: "Rename"
        onSubmitted: function(text) {
            const name = text.trim()
            if (name === "") return
            renameDialog.runRequest(PlaylistsCubit.renamePlaylist(sheet.playlistId, name),
                                    function() { sheet.finishEdit(renameDialog) })
        }
    }

    ConfirmDialog {
        id: deleteDialog
        objectName: "deletePlaylistDialog"
        title: "Delete Playlist"
        text: "Are you sure you want to delete this playlist? This action cannot be undone."
        onConfirmed: deleteDialog.runRequest(PlaylistsCubit.deletePlaylist(sheet.playlistId),
                                             function() { sheet.finishEdit(deleteDialog) })
    }
}
