import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// A new playlist or folder, in a sheet from the bottom: first the kind, then the name.
BottomSheet {
    id: sheet

    // The folder the new item goes into; "" for the root.
    property string parentFolderId: ""
    property bool showForm: false
    property bool isFolder: false
    // The creation is under way; the sheet closes once it went through, and stays open with
    // the name when it was refused (the failure is told at the bottom of the window).
    property bool busy: false

    objectName: "creationSheet"
    onClosed: sheet.destroy()
    // A server without folders of playlists makes only playlists: straight to the name.
    Component.onCompleted: if (!ServerStatusCubit.supportsFolders) choose(false)

    function choose(folder) {
        isFolder = folder
        nameField.text = ""
        showForm = true
    }

    function create() {
        const name = nameField.text.trim()
        if (name === "" || busy) return
        const parent = parentFolderId !== "" ? parentFolderId : undefined
        busy = true
        const request = isFolder ? PlaylistsCubit.createFolder(name, parent) : PlaylistsCubit.createPlaylist(name, parent)
        request.then(function(error) {
            if (!sheet) return
            sheet.busy = false
            if (!error) sheet.close()
        })
    }

    contentItem: Item {
        implicitHeight: sheet.showForm ? form.implicitHeight + 32 : choice.implicitHeight + 16

        ColumnLayout {
            id: choice
            visible: !sheet.showForm
            anchors.fill: parent
            anchors.margins: 8
            spacing: 0
            SheetRow {
                objectName: "newPlaylistRow"
                iconName: "music_note"
                text: "New Playlist"
                onClicked: sheet.choose(false)
            }
            SheetRow {
                objectName: "newFolderRow"
                visible: ServerStatusCubit.supportsFolders
                iconName: "folder"
                text: "New Folder"
                onClicked: sheet.choose(true)
            }
        }

        ColumnLayout {
            id: form
            visible: sheet.showForm
            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 16
            Label {
                objectName: "formTitle"
                Layout.alignment: Qt.AlignHCenter
                text: sheet.isFolder ? "New Folder" : "New Playlist"
                color: Theme.scheme.onSurface
                font.pixelSize: 20
                font.weight: Font.Bold
            }
            OutlinedTextField {
                id: nameField
                objectName: "nameField"
                Layout.fillWidth: true
                hint: "Name"
                placeholderText: "Name"
                Accessible.name: "Name"
                onAccepted: sheet.create()
            }
            RaisedButton {
                objectName: "createButton"
                Layout.alignment: Qt.AlignHCenter
                text: "Create"
                Accessible.name: text
                enabled: !sheet.busy
                onClicked: sheet.create()
            }
        }
    }
}
