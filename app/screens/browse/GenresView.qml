import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Corvane

// The server's genres with their album and song counts; a genre opens its albums.
Item {
    id: view

    readonly property alias genres: genres
    readonly property bool offline: genres.offline
    function reload() { genres.load() }

    GenresCubit {
        id: genres
        repository: CatalogueRepository
    }
    Component.onCompleted: genres.load()
    Component.onDestruction: genres.close()

    BusyIndicator {
        visible: genres.status === BrowseStatus.Loading
        running: visible
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 16
        Material.accent: Theme.scheme.primary
    }
    ErrorMessage {
        visible: genres.status === BrowseStatus.Error
        anchors.fill: parent
        message: visible ? genres.message : ""
    }
    Label {
        visible: genres.status === BrowseStatus.Loaded && genres.genres.count === 0
        anchors.centerIn: parent
        text: "No genres"
        color: Theme.bodySmall.color
        font.pixelSize: Theme.bodyMedium.size
    }

    ListView {
        id: list
        objectName: "genreList"
        visible: genres.status === BrowseStatus.Loaded
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        bottomMargin: MusicPlayerCubit.state.currentSong ? 100 : 8
        model: genres.genres
        ScrollBar.vertical: ScrollBar {}
        delegate: ListRow {
            id: row
            required property string name
            required property int albumCount
            required property int songCount
            width: ListView.view.width
            implicitHeight: 56
            leftPadding: 16
            rightPadding: 16
            Accessible.role: Accessible.ListItem
            Accessible.name: name
            onClicked: Router.push("/browse/genre/" + encodeURIComponent(name))
            contentItem: RowLayout {
                spacing: 16
                Icon {
                    text: "label"
                    size: 24
                    color: Theme.scheme.secondary
                }
                Label {
                    Layout.fillWidth: true
                    text: row.name
                    color: Theme.scheme.onSurface
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Label {
                    text: (row.albumCount === 1 ? "1 album" : row.albumCount + " albums") + " · "
                          + (row.songCount === 1 ? "1 song" : row.songCount + " songs")
                    color: Theme.bodySmall.color
                    font.pixelSize: Theme.bodySmall.size
                }
            }
        }
    }
}
