import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Corvane

// Every artist A to Z as the server's index lists them ("The Beatles" under B), with album
// counts. The letters down the side jump to theirs; so does typing a letter.
FocusScope {
    id: view

    readonly property alias artists: artists
    readonly property bool offline: artists.offline
    function reload() { artists.load() }

    // Shows the first artist under `letter` (or the next letter there is) at the top.
    function jumpTo(letter) {
        const row = artists.artists.indexOfLetter(letter)
        if (row >= 0) list.positionViewAtIndex(row, ListView.Beginning)
    }

    ArtistsCubit {
        id: artists
        objectName: "artistsCubit"
        repository: CatalogueRepository
    }
    Component.onCompleted: {
        artists.load()
        forceActiveFocus()
    }
    Component.onDestruction: artists.close()

    Keys.onPressed: function(event) {
        if (event.text.length === 1 && /[A-Za-z0-9#]/.test(event.text)) {
            view.jumpTo(event.text.toUpperCase())
            event.accepted = true
        }
    }

    BusyIndicator {
        visible: artists.status === BrowseStatus.Loading
        running: visible
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 16
        Material.accent: Theme.scheme.primary
    }
    ErrorMessage {
        visible: artists.status === BrowseStatus.Error
        anchors.fill: parent
        message: visible ? artists.message : ""
    }

    ListView {
        id: list
        objectName: "artistList"
        visible: artists.status === BrowseStatus.Loaded
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: letters.left
        anchors.leftMargin: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        bottomMargin: MusicPlayerCubit.state.currentSong ? 100 : 8
        cacheBuffer: 640
        model: artists.artists
        ScrollBar.vertical: ScrollBar {}
        section.property: "letter"
        section.delegate: Label {
            required property string section
            width: ListView.view.width
            height: 32
            leftPadding: 16
            verticalAlignment: Text.AlignBottom
            text: section
            color: Theme.scheme.primary
            font.pixelSize: 14
            font.weight: Font.Bold
        }
        delegate: ListRow {
            id: row
            required property string artistId
            required property string name
            required property int albumCount
            required property string coverArt
            objectName: "artist_" + artistId
            width: ListView.view.width
            implicitHeight: 60
            leftPadding: 8
            rightPadding: 8
            Accessible.role: Accessible.ListItem
            Accessible.name: name
            onClicked: Router.push("/browse/artist/" + encodeURIComponent(artistId))
            contentItem: RowLayout {
                spacing: 16
                CoverImage {
                    coverArt: row.coverArt
                    radius: 22
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: 44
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
                    text: row.albumCount === 1 ? "1 album" : row.albumCount + " albums"
                    color: Theme.bodySmall.color
                    font.pixelSize: Theme.bodySmall.size
                }
            }
        }
    }

    // The index's letters, top to bottom.
    Column {
        id: letters
        objectName: "letterIndex"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        visible: list.visible
        Repeater {
            model: artists.letters
            delegate: AbstractButton {
                required property string modelData
                width: 28
                height: Math.min(22, (view.height - 16) / Math.max(1, artists.letters.length))
                objectName: "letter_" + modelData
                Accessible.role: Accessible.Button
                Accessible.name: "Artists under " + modelData
                Accessible.onPressAction: clicked()
                onClicked: view.jumpTo(modelData)
                contentItem: Label {
                    text: parent.modelData
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: parent.hovered ? Theme.scheme.primary : Theme.bodySmall.color
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
                background: Item {}
            }
        }
    }
}
