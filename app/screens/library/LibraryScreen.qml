import QtQuick
import QtQuick.Controls
import Corvane

// Stand-in for the library browser until its screen lands; takes the properties the routes give.
Item {
    id: screen

    property string folderId: ""
    property var onPlaylistSelected: null
    property var onFolderSelected: null
    property var routeQuery: ({})
    property bool fullscreenDialog: false

    readonly property bool picksPlaylist: typeof onPlaylistSelected === "function"
    readonly property bool picksFolder: typeof onFolderSelected === "function"

    TopBar {
        id: bar
        width: parent.width
        leading: screen.folderId !== "" ? "back" : screen.fullscreenDialog ? "close" : ""
        title: screen.picksPlaylist ? "Select Playlist"
             : screen.picksFolder ? "Select Folder"
             : screen.folderId !== "" ? "Folder" : "Library"
    }
    Label {
        anchors.centerIn: parent
        text: "Please log in to view your library."
        color: Theme.bodyMedium.color
        font.pixelSize: Theme.bodyMedium.size
    }
}
