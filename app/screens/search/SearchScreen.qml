import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The catalogue search: a field, and below it the results of the application-wide search
// state. A result's add button opens the playlist picker; tapping the row does nothing. With a
// server that has a catalogue, the artists and albums found come first, in rows of their own
// that open their pages.
Item {
    id: screen

    CatalogueSearchCubit {
        id: findings
        objectName: "catalogueSearch"
        repository: CatalogueRepository
    }
    Component.onDestruction: findings.close()
    // The same query once the songs are found.
    Connections {
        target: SearchCubit
        function onStateChanged() {
            if (SearchCubit.kind !== "SearchLoaded") return
            findings.query = ServerStatusCubit.supportsCatalogue ? field.text : ""
            findings.load()
        }
    }
    readonly property bool hasFindings: ServerStatusCubit.supportsCatalogue
                                        && (findings.artists.count > 0 || findings.albums.count > 0)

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
        anchors.margins: 20
        hint: "Search songs, artists..."
        Accessible.name: "Search"
        onTextChanged: SearchCubit.onSearchChanged(text)
    }

    Item {
        id: results
        anchors.top: field.bottom
        anchors.topMargin: 20
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 20
        anchors.rightMargin: 20

        readonly property string kind: SearchCubit.kind
        readonly property var songs: SearchCubit.state.songs || []
        readonly property bool loaded: kind === "SearchLoaded"

        Column {
            objectName: "startHint"
            anchors.centerIn: parent
            spacing: 10
            visible: !results.loaded && results.kind !== "SearchLoading" && results.kind !== "SearchError"
            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "music_note"
                size: 60
                color: "#424242"
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Start typing to search"
                color: "#757575"
                font.pixelSize: Theme.bodyMedium.size
            }
        }

        BusyIndicator {
            objectName: "searchProgress"
            anchors.centerIn: parent
            visible: running
            running: results.kind === "SearchLoading"
        }

        ErrorMessage {
            objectName: "searchError"
            anchors.centerIn: parent
            width: parent.width
            visible: results.kind === "SearchError"
            message: visible ? (SearchCubit.state.message || "") : ""
        }

        SearchNotFoundWidget {
            objectName: "notFound"
            width: Math.min(implicitWidth, parent.width)
            visible: results.loaded && results.songs.length === 0 && !screen.hasFindings
        }

        ListView {
            id: list
            objectName: "resultsList"
            anchors.fill: parent
            clip: true
            visible: results.loaded && (results.songs.length > 0 || screen.hasFindings)
            model: visible ? results.songs : []
            bottomMargin: 100
            header: Column {
                width: list.width
                visible: screen.hasFindings
                height: visible ? implicitHeight : 0
                Label {
                    visible: findings.artists.count > 0
                    text: "Artists"
                    topPadding: 4
                    bottomPadding: 4
                    color: Theme.scheme.primary
                    font.pixelSize: 14
                    font.weight: Font.Bold
                }
                ListView {
                    objectName: "artistFindings"
                    visible: findings.artists.count > 0
                    width: parent.width
                    height: visible ? 48 : 0
                    orientation: ListView.Horizontal
                    spacing: 8
                    clip: true
                    model: findings.artists
                    delegate: Button {
                        required property string artistId
                        required property string name
                        text: name
                        flat: true
                        Accessible.name: "Artist " + name
                        onClicked: Router.push("/browse/artist/" + encodeURIComponent(artistId))
                    }
                }
                Label {
                    visible: findings.albums.count > 0
                    text: "Albums"
                    topPadding: 8
                    bottomPadding: 4
                    color: Theme.scheme.primary
                    font.pixelSize: 14
                    font.weight: Font.Bold
                }
                ListView {
                    objectName: "albumFindings"
                    visible: findings.albums.count > 0
                    width: parent.width
                    height: visible ? 200 : 0
                    orientation: ListView.Horizontal
                    spacing: 8
                    clip: true
                    model: findings.albums
                    delegate: AlbumCard {
                        required albumId
                        required name
                        required artist
                        required coverArt
                        width: 140
                        height: 196
                    }
                }
                Label {
                    visible: results.songs.length > 0
                    text: "Songs"
                    topPadding: 8
                    bottomPadding: 4
                    color: Theme.scheme.primary
                    font.pixelSize: 14
                    font.weight: Font.Bold
                }
            }
            delegate: SongListTile {
                required property var modelData
                title: modelData.title
                subtitle: modelData.artist
                albumId: modelData.albumId
                // Only the add button acts; a tap on the row does nothing.
                onAddClicked: Router.push("/picker?songId=" + encodeURIComponent(modelData.id))
            }
        }
    }
}
