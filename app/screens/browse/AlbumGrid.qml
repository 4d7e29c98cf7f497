import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Corvane

// A grid of albums in one order, a page of 100 at a time as the grid is scrolled near its end.
// With `showSorts` the user picks the order (and "Random mix" plays 50 random songs).
Item {
    id: view

    property int sort: AlbumSort.Newest
    property string genre: ""
    property bool showSorts: true
    readonly property alias albums: albums
    readonly property bool offline: albums.offline
    function reload() { albums.load() }

    // The orders offered, as the user reads them.
    readonly property var sorts: [
        { text: "Recently added", value: AlbumSort.Newest },
        { text: "Recently played", value: AlbumSort.Recent },
        { text: "Most played", value: AlbumSort.Frequent },
        { text: "Top rated", value: AlbumSort.Highest },
        { text: "Random", value: AlbumSort.Random },
        { text: "A–Z by title", value: AlbumSort.AlphabeticalByName },
        { text: "A–Z by artist", value: AlbumSort.AlphabeticalByArtist },
        { text: "By year", value: AlbumSort.ByYear }
    ]

    AlbumListCubit {
        id: albums
        objectName: "albumList"
        repository: CatalogueRepository
        sort: view.sort
        genre: view.genre
    }
    Component.onCompleted: albums.load()
    Component.onDestruction: albums.close()
    // Another order: its first page (the grid goes back to the top).
    Connections {
        target: albums
        function onSortChanged() {
            grid.positionViewAtBeginning()
            albums.load()
        }
    }

    RowLayout {
        id: tools
        visible: view.showSorts
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: visible ? 12 : 0
        height: visible ? implicitHeight : 0
        spacing: 12
        ComboBox {
            id: sortBox
            objectName: "sortBox"
            Layout.preferredWidth: 220
            model: view.sorts
            textRole: "text"
            valueRole: "value"
            Material.theme: Material.Dark
            Material.accent: Theme.scheme.primary
            Accessible.name: "Sort albums"
            Component.onCompleted: currentIndex = indexOfValue(view.sort)
            onActivated: view.sort = currentValue
        }
        Item { Layout.fillWidth: true }
        RaisedButton {
            objectName: "randomMixButton"
            text: "Random mix"
            Accessible.name: "Random mix"
            onClicked: CatalogueActions.randomMix().then(function(mix) {
                if (mix.valid && mix.songCount > 0) MusicPlayerCubit.playQueue(mix, 0)
            })
        }
    }

    BusyIndicator {
        objectName: "progress"
        visible: albums.status === BrowseStatus.Loading
        running: visible
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: tools.bottom
        anchors.topMargin: 16
        Material.accent: Theme.scheme.primary
    }
    ErrorMessage {
        objectName: "errorMessage"
        visible: albums.status === BrowseStatus.Error
        anchors.top: tools.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        message: visible ? albums.message : ""
    }
    Label {
        visible: albums.status === BrowseStatus.Loaded && albums.albums.count === 0
        anchors.centerIn: parent
        text: "No albums"
        color: Theme.bodySmall.color
        font.pixelSize: Theme.bodyMedium.size
    }

    GridView {
        id: grid
        objectName: "albumGrid"
        visible: albums.status === BrowseStatus.Loaded
        anchors.top: tools.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 12
        clip: true
        // About 180 pixels a cover, as many as fit across.
        readonly property int columns: Math.max(2, Math.floor((width - 12) / 180))
        cellWidth: Math.floor((width - 12) / columns)
        cellHeight: cellWidth + 52
        cacheBuffer: cellHeight * 2
        boundsBehavior: Flickable.StopAtBounds
        bottomMargin: MusicPlayerCubit.state.currentSong ? 100 : 8
        model: albums.albums
        ScrollBar.vertical: ScrollBar {}
        // The next page once the last two rows come near.
        onContentYChanged: if (albums.hasMore && contentY + height > contentHeight - 2 * cellHeight) albums.fetchMore()
        onCountChanged: if (albums.hasMore && contentHeight <= height) albums.fetchMore()

        delegate: AlbumCard {
            required albumId
            required name
            required artist
            required coverArt
            width: grid.cellWidth - 12
            height: grid.cellHeight - 12
        }
    }
}
