import QtQuick
import QtQuick.Controls
import Corvane

// Stand-in for the playlist page until its screen lands.
Item {
    id: screen

    property string playlistId: ""

    TopBar {
        width: parent.width
        leading: "back"
        title: "Playlist"
    }
}
