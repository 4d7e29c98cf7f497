import QtQuick
import QtQuick.Controls
import Corvane

// The albums of one genre.
Item {
    id: screen

    property string genre: ""

    TopBar {
        id: bar
        width: parent.width
        leading: "back"
        title: screen.genre
        titleItem.objectName: "title"
    }
    OfflineBanner {
        id: offlineBanner
        anchors.top: bar.bottom
        width: parent.width
        height: implicitHeight
        pageOffline: grid.offline
        onRetried: grid.reload()
    }
    AlbumGrid {
        id: grid
        anchors.top: offlineBanner.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        showSorts: false
        sort: AlbumSort.ByGenre
        genre: screen.genre
    }
}
