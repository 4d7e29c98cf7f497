import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The options of one folder in a sheet from the bottom: rename, move, delete. It works on the
// folder record it was opened with.
BottomSheet {
    id: sheet

    // The folder's playlistFolderRef (id and name are used).
    property var folder: null
    readonly property string folderId: folder ? folder.id : ""
    readonly property string folderName: folder ? folder.name : ""

    objectName: "folderOptions"
    onClosed: if (!renameDialog.opened && !deleteDialog.opened) sheet.destroy()

    contentItem: ColumnLayout {
        spacing: 0
        Item { Layout.preferredHeight: 8 }
        SheetRow {
            objectName: "renameFolderRow"
            iconName: "edit"
            text: "Rename Folder"
            onClicked: renameDialog.open()
        }
        SheetRow {
            objectName: "moveFolderRow"
            iconName: "drive_file_move"
            text: "Move to Folder"
            onClicked: sheet.showMoveFolderPicker()
        }
        SheetRow {
            objectName: "deleteFolderRow"
            iconName: "delete"
            text: "Delete Folder"
            onClicked: deleteDialog.open()
        }
        Item { Layout.preferredHeight: 8 }
    }

    function showMoveFolderPicker() {
        close()
        Router.push("/folder-picker?itemId=" + encodeURIComponent(folderId) + "&isFolder=true")
    }

    function finishEdit(dialog) {
        if (dialog.visible) dialog.close()
        if (sheet.visible) sheet.close()
    }

    NameDialog {
        id: renameDialog
        objectName: "renameFolderDialog"
        title: "Rename Folder"
        hint: "Folder name"
        initialText: sheet.folderName
        actionText: "Rename"
        onSubmitted: function(text) {
            const name = text.trim()
            // Nothing to send: only the dialog closes, the sheet stays.
            if (name === "" || name === sheet.folderName) {
                renameDialog.close()
                return
            }
            renameDialog.runRequest(PlaylistsCubit.renameFolder(sheet.folderId, name),
                                    function() { sheet.finishEdit(renameDialog) })
        }
    }

    ConfirmDialog {
        id: deleteDialog
        objectName: "deleteFolderDialog"
        title: "Delete Folder"
        text: "Are you sure you want to delete \"" + sheet.folderName
              + "\"? This will also delete all playlists and folders inside it. This action cannot be undone."
        onConfirmed: deleteDialog.runRequest(PlaylistsCubit.deleteFolder(sheet.folderId),
                                             function() { sheet.finishEdit(deleteDialog) })
    }
}
