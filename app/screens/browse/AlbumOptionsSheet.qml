import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// What an album page's options offer: its songs next or at the end of the queue, Download All,
// and the album's rating.
BottomSheet {
    id: sheet

    property string albumId: ""
    property var playlist: null // the album's songs (a playlistRef)
    property int ratingGiven: 0

    signal downloadAllRequested()

    objectName: "albumOptions"
    onClosed: sheet.destroy()

    contentItem: ColumnLayout {
        spacing: 0
        Item { Layout.preferredHeight: 8 }
        SheetRow {
            objectName: "playNextRow"
            iconName: "queue_play_next"
            text: "Play next"
            onClicked: {
                MusicPlayerCubit.enqueueAll(sheet.playlist, true)
                sheet.close()
            }
        }
        SheetRow {
            objectName: "addToQueueRow"
            iconName: "add_to_queue"
            text: "Add to queue"
            onClicked: {
                MusicPlayerCubit.enqueueAll(sheet.playlist, false)
                sheet.close()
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
        RatingRow {
            kind: ItemKind.Album
            itemId: sheet.albumId
            given: sheet.ratingGiven
        }
        Item { Layout.preferredHeight: 8 }
    }
}
