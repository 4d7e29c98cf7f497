import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The songs on disk: one row each (title, artist, size) with a remove control, the count and
// the space they use, and "Remove all downloads" behind a confirmation.
Item {
    id: screen
    objectName: "downloadsScreen"

    readonly property alias songs: songs
    DownloadedSongsModel { id: songs; downloads: DownloadCubit }

    TopBar {
        id: bar
        width: parent.width
        leading: "back"
        title: "Downloads"
        IconButton {
            objectName: "removeAllButton"
            visible: songs.count > 0
            iconName: "delete_sweep"
            Accessible.role: Accessible.Button
            Accessible.name: "Remove all downloads"
            onClicked: removeAllDialog.open()
        }
    }

    Label {
        id: summary
        objectName: "downloadsSummary"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        topPadding: 16
        leftPadding: 24
        bottomPadding: 8
        text: songs.summary
        color: Theme.bodyMedium.color
        font.pixelSize: Theme.bodyMedium.size
    }

    ListView {
        id: list
        objectName: "downloadsList"
        anchors.top: summary.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        leftMargin: 8
        rightMargin: 8
        bottomMargin: MusicPlayerCubit.state.currentSong ? 100 : 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: songs
        ScrollBar.vertical: ScrollBar {}

        delegate: ListRow {
            required property string fileName
            required property string title
            required property string artist
            required property string sizeText
            width: ListView.view.width - 16
            implicitHeight: 64
            leftPadding: 16
            rightPadding: 8
            Accessible.role: Accessible.ListItem
            Accessible.name: title + (artist !== "" ? ", " + artist : "") + ", " + sizeText
            contentItem: RowLayout {
                spacing: 16
                Icon {
                    text: "music_note"
                    size: 24
                    color: Theme.scheme.secondary
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "downloadTitle"
                        Layout.fillWidth: true
                        text: title
                        color: Theme.scheme.onSurface
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    Label {
                        Layout.fillWidth: true
                        text: artist !== "" ? artist : "Unknown artist"
                        color: Theme.bodySmall.color
                        font.pixelSize: Theme.bodySmall.size
                        elide: Text.ElideRight
                    }
                }
                Label {
                    objectName: "downloadSize"
                    text: sizeText
                    color: Theme.bodySmall.color
                    font.pixelSize: Theme.bodySmall.size
                }
                IconButton {
                    objectName: "removeButton"
                    iconName: "delete_outline"
                    color: Theme.scheme.onSurfaceVariant
                    Accessible.role: Accessible.Button
                    Accessible.name: "Remove " + title
                    onClicked: songs.remove(fileName)
                }
            }
        }
    }

    Label {
        objectName: "emptyText"
        visible: songs.count === 0
        anchors.centerIn: parent
        text: "Songs you download appear here."
        color: Theme.bodyMedium.color
        font.pixelSize: Theme.bodyMedium.size
    }

    ConfirmDialog {
        id: removeAllDialog
        objectName: "removeAllDialog"
        title: "Remove all downloads"
        text: "Remove every downloaded song from this computer? You can download them again."
        actionText: "Remove all"
        onConfirmed: {
            close()
            const failed = songs.removeAll()
            snackbar.show(failed > 0 ? failed + " files could not be removed" : "All downloads removed", 4000)
        }
    }

    Snackbar { id: snackbar; objectName: "snackbar"; parent: screen }
}
