import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Corvane

// One level of the user's folder tree: its sub-folders, then its playlists. Browses the
// library, or picks a playlist (onPlaylistSelected) or a folder (onFolderSelected) for the
// picker pages. It draws the library state holder and keeps nothing of its own.
Item {
    id: screen

    property string folderId: ""
    property var onPlaylistSelected: null
    property var onFolderSelected: null
    property var routeQuery: ({})
    property bool fullscreenDialog: false
    // Room for the mini player under the list while a song is current.
    property bool playerHasCurrentSong: !!MusicPlayerCubit.state.currentSong

    readonly property bool picksPlaylist: typeof onPlaylistSelected === "function"
    readonly property bool picksFolder: typeof onFolderSelected === "function"
    readonly property bool browsing: !picksPlaylist && !picksFolder
    readonly property string title: picksPlaylist ? "Select Playlist"
                                  : picksFolder ? "Select Folder"
                                  : folderId !== "" ? "Folder" : "Library"
    readonly property string bodyKind: AuthCubit.kind !== "AuthAuthenticated" ? "loggedOut"
                                     : PlaylistsCubit.kind === "PlaylistsLoaded" ? "loaded"
                                     : PlaylistsCubit.kind === "PlaylistsError" ? "error" : "loading"

    function startFirstFetch() {
        if (PlaylistsCubit.kind === "PlaylistsInitial") PlaylistsCubit.fetchPlaylists()
    }
    Component.onCompleted: startFirstFetch()
    Connections {
        target: PlaylistsCubit
        function onStateChanged() { screen.startFirstFetch() }
    }

    // The query of the next folder page of the folder picker, rebuilt from this page's.
    function folderPickerQuery() {
        const q = routeQuery || {}
        let query = ""
        if (q.itemId !== undefined) query = "?itemId=" + encodeURIComponent(q.itemId)
        else if (q.playlistId !== undefined) query = "?playlistId=" + encodeURIComponent(q.playlistId)
        else return ""
        if (q.isFolder !== undefined) query += "&isFolder=" + encodeURIComponent(q.isFolder)
        return query
    }

    function openFolder(id) {
        if (picksPlaylist) {
            const q = routeQuery || {}
            Router.push("/picker/" + encodeURIComponent(id)
                        + (q.songId !== undefined ? "?songId=" + encodeURIComponent(q.songId) : ""))
        } else if (picksFolder) {
            Router.push("/folder-picker/" + encodeURIComponent(id) + folderPickerQuery())
        } else {
            Router.push("/library/" + encodeURIComponent(id))
        }
    }

    function openPlaylist(id) {
        if (picksPlaylist) onPlaylistSelected(id)
        else if (browsing) Router.push("/library/playlist/" + encodeURIComponent(id))
    }

    function showOptions(isFolder, id, folder) {
        if (!browsing) return
        const sheet = isFolder ? folderOptions.createObject(screen, { folder: folder })
                               : playlistOptions.createObject(screen, { playlistId: id })
        if (!isFolder) sheet.downloadAllRequested.connect(function() { screen.downloadAll(id) })
        sheet.open()
        return sheet
    }

    // "Download All" from a playlist's row: its songs are loaded first, then every one that is
    // not on disk is queued as the playlist's batch (its page shows the progress).
    function downloadAll(playlistId) {
        playlistSongs.createObject(screen, { playlistId: playlistId })
    }
    Component {
        id: playlistSongs
        PlaylistCubit {
            id: songs
            Component.onCompleted: fetchPlaylistContents(playlistId)
            onStateChanged: {
                if (kind === "PlaylistLoaded") {
                    const queued = DownloadCubit.downloadAll(state.playlist)
                    pageSnackbar.show(queued === 0 ? "All songs are already downloaded"
                                                   : "Downloading " + queued + (queued === 1 ? " song" : " songs"),
                                      4000)
                } else if (kind === "PlaylistError") {
                    pageSnackbar.show(state.message, 4000)
                } else {
                    return
                }
                songs.close()
                songs.destroy()
            }
        }
    }

    function showCreateOptions() {
        const sheet = creationSheet.createObject(screen, { parentFolderId: folderId })
        sheet.open()
        return sheet
    }

    function moveHere() {
        let target = folderId
        if (target === "" && PlaylistsCubit.kind === "PlaylistsLoaded")
            target = PlaylistsCubit.state.rootFolder.id
        if (target !== "") onFolderSelected(target)
    }

    Component { id: folderOptions; FolderOptionsScreen {} }
    Component { id: playlistOptions; PlaylistOptionsScreen {} }
    Component { id: creationSheet; PlaylistAndFolderCreationScreen {} }

    TopBar {
        id: bar
        objectName: "libraryTopBar"
        width: parent.width
        leading: screen.folderId !== "" ? "back" : screen.fullscreenDialog ? "close" : ""

        Image {
            objectName: "logo"
            visible: screen.browsing
            source: "qrc:/assets/logo-mono.png"
            Layout.preferredHeight: 32
            Layout.preferredWidth: implicitHeight > 0 ? 32 * implicitWidth / implicitHeight : 32
            fillMode: Image.PreserveAspectFit
            sourceSize.height: 64
            Accessible.ignored: true
        }
        Label {
            objectName: "title"
            text: screen.title
            color: Theme.scheme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        IconButton {
            objectName: "addButton"
            visible: screen.browsing
            iconName: "add"
            Accessible.role: Accessible.Button
            Accessible.name: "Create playlist or folder"
            onClicked: screen.showCreateOptions()
        }
    }

    OfflineBanner {
        id: offlineBanner
        anchors.top: bar.bottom
        width: parent.width
        height: implicitHeight
    }

    Item {
        id: body
        anchors.top: offlineBanner.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        ColumnLayout {
            visible: screen.bodyKind === "loggedOut"
            anchors.centerIn: parent
            spacing: 16
            Label {
                objectName: "loggedOutText"
                Layout.alignment: Qt.AlignHCenter
                text: "Please log in to view your library."
                color: Theme.bodyMedium.color
                font.pixelSize: Theme.bodyMedium.size
            }
            RaisedButton {
                objectName: "logInButton"
                Layout.alignment: Qt.AlignHCenter
                text: "Log in"
                Accessible.name: text
                enabled: AuthCubit.kind !== "AuthLoading"
                onClicked: account.logIn()
            }
        }
        BusyIndicator {
            objectName: "progress"
            visible: screen.bodyKind === "loading"
            running: visible
            anchors.centerIn: parent
            Material.accent: Theme.scheme.primary
        }
        Label {
            objectName: "errorText"
            visible: screen.bodyKind === "error"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 32)
            wrapMode: Text.Wrap
            text: visible ? "Error: " + ErrorText.forDisplay(PlaylistsCubit.state.message) : ""
            color: Theme.bodyMedium.color
            font.pixelSize: Theme.bodyMedium.size
        }

        FolderModel {
            id: folderModel
            folderId: screen.folderId
        }
        Binding {
            target: folderModel
            property: "root"
            when: screen.bodyKind === "loaded"
            value: PlaylistsCubit.state.rootFolder
            restoreMode: Binding.RestoreNone
        }

        Label {
            objectName: "notFoundText"
            visible: screen.bodyKind === "loaded" && !folderModel.found
            anchors.centerIn: parent
            text: "Folder not found"
            color: Theme.bodyMedium.color
            font.pixelSize: Theme.bodyMedium.size
        }

        ColumnLayout {
            objectName: "emptyView"
            visible: screen.bodyKind === "loaded" && folderModel.found && folderModel.count === 0
            anchors.centerIn: parent
            spacing: 8
            Icon {
                Layout.alignment: Qt.AlignHCenter
                text: "folder_open"
                size: 24
                color: Theme.scheme.secondary
            }
            Label {
                objectName: "emptyText"
                text: "Woah, such empty!"
                color: Theme.scheme.secondary
                font.pixelSize: Theme.bodyMedium.size
            }
        }

        ListView {
            id: list
            objectName: "folderList"
            visible: screen.bodyKind === "loaded" && folderModel.found && folderModel.count > 0
            anchors.fill: parent
            leftMargin: 8
            rightMargin: 8
            topMargin: 8
            bottomMargin: screen.playerHasCurrentSong ? 100 : 80
            clip: true
            cacheBuffer: 320
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            model: visible ? folderModel : null
            ScrollBar.vertical: ScrollBar {}

            delegate: LibraryRowWidget {
                required property var model

                width: ListView.view.width - 16
                name: model.name
                isFolder: model.isFolder
                objectName: (model.isFolder ? "folderRow_" : "playlistRow_") + model.id
                onTapped: model.isFolder ? screen.openFolder(model.id) : screen.openPlaylist(model.id)
                onLongPressed: screen.showOptions(model.isFolder, model.id, model.folder)
            }
        }
    }

    RoundButton {
        id: moveHereButton
        objectName: "moveHereButton"
        visible: screen.picksFolder
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        height: 56
        radius: 16
        leftPadding: 16
        rightPadding: 20
        Material.background: Theme.scheme.primary
        Material.foreground: Theme.scheme.onPrimary
        text: "Move Here"
        // The style's background with the shadow drawn by ElevationShadow: the style's own shadow
        // takes a shader effect, which hides the whole button in the software back-end.
        background: Rectangle {
            radius: moveHereButton.radius
            color: moveHereButton.Material.buttonColor
            ElevationShadow {
                anchors.fill: parent
                z: -1
                radius: parent.radius
                elevation: moveHereButton.down ? 12 : 6
            }
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                visible: moveHereButton.hovered || moveHereButton.visualFocus
                color: moveHereButton.Material.rippleColor
            }
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                visible: moveHereButton.down
                color: moveHereButton.Material.rippleColor
            }
        }
        Accessible.role: Accessible.Button
        Accessible.name: text
        contentItem: RowLayout {
            spacing: 12
            Icon {
                text: "check"
                size: 24
                color: Theme.scheme.onPrimary
            }
            Label {
                text: moveHereButton.text
                color: Theme.scheme.onPrimary
                font.pixelSize: 14
                font.weight: Font.Medium
            }
        }
        onClicked: screen.moveHere()
        Accessible.onPressAction: clicked()
    }

    AccountDialogs { id: account; snackbar: pageSnackbar }
    // Over the bottom of this page, clear of the tab bar.
    Snackbar { id: pageSnackbar; objectName: "snackbar"; parent: screen }
}
