import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The catalogue search: a field, and below it the results of the application-wide search
// state. A result's add button opens the playlist picker; tapping the row does nothing.
Item {
    id: screen

    TopBar {
        id: bar
        width: parent.width
        Icon {
            text: "search"
            size: 28
            color: Theme.scheme.secondary
            Layout.preferredWidth: 32
            horizontalAlignment: Text.AlignHCenter
        }
        Label {
            text: "Search"
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.scheme.onSurface
            Layout.fillWidth: true
        }
    }

    AppTextField {
        id: field
        objectName: "searchField"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        hint: "Search for songs, artists or albums"
        Accessible.name: "Search"
        onTextChanged: SearchCubit.onSearchChanged(text)
    }

    Item {
        id: results
        anchors.top: field.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        readonly property string kind: SearchCubit.kind
        readonly property var songs: SearchCubit.state.songs || []

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 24
            visible: running
            running: results.kind === "SearchLoading"
        }

        ErrorMessage {
            anchors.centerIn: parent
            // As wide as the results, or the message wraps after every few letters.
            width: parent.width - 32
            visible: results.kind === "SearchError"
            message: SearchCubit.state.message || ""
        }

        SearchNotFoundWidget {
            objectName: "notFound"
            x: 16
            width: Math.min(implicitWidth, parent.width - 32)
            visible: results.kind === "SearchLoaded" && results.songs.length === 0
        }

        ListView {
            id: list
            objectName: "resultsList"
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            clip: true
            visible: results.kind === "SearchLoaded" && results.songs.length > 0
            model: visible ? results.songs : []
            bottomMargin: 100
            delegate: SongListTile {
                required property var modelData
                title: modelData.title
                subtitle: modelData.artist
                albumId: modelData.albumId
                onAddClicked: Router.push("/picker?songId=" + encodeURIComponent(modelData.id))
            }
        }
    }
}
