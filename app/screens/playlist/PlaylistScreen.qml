import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Corvane

// The page of one playlist: a header with its name and options, then its songs. It owns the
// playlist's contents holder and loads it again whenever the library publishes a new tree.
Item {
    id: screen

    property string playlistId: ""
    readonly property alias contents: contents

    PlaylistCubit {
        id: contents
        playlistId: screen.playlistId
    }
    Component.onCompleted: contents.fetchPlaylistContents(playlistId)
    Component.onDestruction: contents.close()

    Connections {
        target: PlaylistsCubit
        function onStateChanged() {
            if (PlaylistsCubit.kind === "PlaylistsLoaded") contents.fetchPlaylistContents(screen.playlistId)
        }
    }

    function showPlaylistOptions() {
        const sheet = playlistOptions.createObject(screen, { playlistId: contents.state.playlist.id })
        sheet.downloadAllRequested.connect(screen.downloadAll)
        sheet.open()
        return sheet
    }
    Component { id: playlistOptions; PlaylistOptionsScreen {} }

    // "Download All": every song of the shown playlist that is not on disk, as one batch whose
    // progress the header shows; a message tells how it ended.
    function downloadAll() {
        const playlist = contents.state.playlist
        if (!playlist) return
        allDownloads.cancelled = false
        if (DownloadCubit.downloadAll(playlist) === 0 && !allDownloads.active)
            pageSnackbar.show("All songs are already downloaded", 4000)
    }
    PlaylistDownload {
        id: allDownloads
        objectName: "allDownloads"
        property bool cancelled: false
        downloads: DownloadCubit
        playlistId: screen.playlistId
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

    TopBar {
        id: bar
        width: parent.width
        leading: "back"

        Item {
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            Icon {
                anchors.centerIn: parent
                text: "playlist_play"
                size: 28
                color: Theme.scheme.secondary
            }
        }
        Label {
            objectName: "title"
            text: "Playlist"
            color: Theme.scheme.onSurface
            font.pixelSize: 20
            font.weight: Font.DemiBold
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    OfflineBanner {
        id: offlineBanner
        anchors.top: bar.bottom
        width: parent.width
        height: implicitHeight
    }

    Item {
        anchors.top: offlineBanner.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        BusyIndicator {
            objectName: "progress"
            visible: contents.kind === "PlaylistInitial" || contents.kind === "PlaylistLoading"
            running: visible
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            Material.accent: Theme.scheme.primary
        }
        ErrorMessage {
            objectName: "errorMessage"
            visible: contents.kind === "PlaylistError"
            anchors.fill: parent
            message: visible ? contents.state.message : ""
        }

        ListView {
            id: list
            objectName: "songList"
            visible: contents.kind === "PlaylistLoaded"
            anchors.fill: parent
            leftMargin: 8
            rightMargin: 8
            topMargin: 8
            // Room below the last song for the mini player once it floats over the list, as
            // in the library; otherwise the last row could never be scrolled out from under it.
            bottomMargin: MusicPlayerCubit.state.currentSong ? 100 : 8
            clip: true
            cacheBuffer: 320
            boundsBehavior: Flickable.StopAtBounds
            readonly property var playlist: visible ? contents.state.playlist : null
            model: playlist ? playlist.songCount : 0
            ScrollBar.vertical: ScrollBar {}

            header: Item {
                width: list.width - 16
                height: header.implicitHeight + 32
                RowLayout {
                    id: header
                    objectName: "playlistHeader"
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 16
                    Image {
                        Layout.preferredWidth: 128
                        Layout.preferredHeight: 128
                        source: "qrc:/assets/default-cover.png"
                        sourceSize: Qt.size(256, 256)
                        fillMode: Image.PreserveAspectCrop
                        Accessible.ignored: true
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 8
                        Label {
                            objectName: "playlistName"
                            Layout.fillWidth: true
                            text: list.playlist ? list.playlist.name : ""
                            color: Theme.scheme.onSurface
                            font.pixelSize: 36
                            elide: Text.ElideRight
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        RowLayout {
                            spacing: 4
                            Icon {
                                text: "account_circle"
                                size: 16
                                color: Theme.scheme.onSurfaceVariant
                            }
                            Label {
                                text: "You"
                                color: Theme.bodyMedium.color
                                font.pixelSize: Theme.bodyMedium.size
                            }
                        }
                        // The playlist's "Download All" while it runs.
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
                                objectName: "downloadAllText"
                                text: "Downloading " + allDownloads.current + " of " + allDownloads.total
                                color: Theme.bodyMedium.color
                                font.pixelSize: Theme.bodyMedium.size
                            }
                            IconButton {
                                objectName: "cancelDownloadAllButton"
                                implicitWidth: 32
                                implicitHeight: 32
                                iconName: "close"
                                iconSize: 18
                                color: Theme.scheme.onSurfaceVariant
                                Accessible.role: Accessible.Button
                                Accessible.name: "Cancel downloads"
                                onClicked: {
                                    allDownloads.cancelled = true
                                    DownloadCubit.cancelAll(screen.playlistId)
                                }
                            }
                        }
                        // The whole playlist: in order from the first song, or shuffled.
                        RowLayout {
                            spacing: 12
                            Layout.topMargin: 4
                            RaisedButton {
                                objectName: "playAllButton"
                                text: "Play"
                                enabled: list.playlist !== null && list.playlist.songCount > 0
                                fill: Theme.scheme.primary
                                textColor: Theme.scheme.onPrimary
                                Accessible.name: "Play playlist"
                                onClicked: MusicPlayerCubit.playAll(list.playlist, false)
                            }
                            RaisedButton {
                                objectName: "shuffleAllButton"
                                text: "Shuffle"
                                Accessible.name: "Shuffle playlist"
                                enabled: list.playlist !== null && list.playlist.songCount > 0
                                onClicked: MusicPlayerCubit.playAll(list.playlist, true)
                            }
                        }
                    }
                    IconButton {
                        objectName: "optionsButton"
                        iconName: "more_vert"
                        color: Theme.scheme.onSurfaceVariant
                        Accessible.role: Accessible.Button
                        Accessible.name: "Playlist options"
                        onClicked: screen.showPlaylistOptions()
                    }
                }
            }

            delegate: SongTile {
                required property int index
                width: ListView.view.width - 16
                song: list.playlist ? list.playlist.songAt(index) : null
                playlistId: contents.playlistId
                snackbar: pageSnackbar
                optionsHost: screen
                downloads: DownloadCubit
                player: MusicPlayerCubit
                playWhileDownloading: SettingsCubit.state.playWhileDownloading
                current: song !== null && song.id === MusicPlayerCubit.currentSongId
                // A tap on a downloaded song plays the playlist from it.
                playAction: () => MusicPlayerCubit.playQueue(list.playlist, index)
            }
        }
    }

    // Over the bottom of this page, clear of the tab bar.
    Snackbar { id: pageSnackbar; objectName: "snackbar"; parent: screen }
}
