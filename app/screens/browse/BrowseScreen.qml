import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The Browse tab: the whole collection of the server, as Albums (the first time), Artists,
// Genres or Favourites; the choice is remembered. Each part is built when first chosen and kept.
Item {
    id: screen

    readonly property var sections: [
        { key: "albums", text: "Albums" },
        { key: "artists", text: "Artists" },
        { key: "genres", text: "Genres" },
        { key: "favourites", text: "Favourites" }
    ]
    readonly property string section: CatalogueActions.browseSection
    readonly property int sectionIndex: Math.max(0, ["albums", "artists", "genres", "favourites"].indexOf(section))

    TopBar {
        id: bar
        width: parent.width
        title: "Browse"
        titleItem.objectName: "title"
    }

    OfflineBanner {
        id: offlineBanner
        anchors.top: bar.bottom
        width: parent.width
        height: implicitHeight
        readonly property var part: parts.count > 0 ? parts.itemAt(screen.sectionIndex) : null
        pageOffline: part !== null && part.item !== null && part.item.offline === true
        onRetried: if (part && part.item) part.item.reload()
    }

    // The four parts, as tabs under the top bar.
    Row {
        id: chooser
        objectName: "sectionChooser"
        anchors.top: offlineBanner.bottom
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        Repeater {
            model: screen.sections
            delegate: AbstractButton {
                id: chip
                required property var modelData
                required property int index
                readonly property bool selected: screen.sectionIndex === index
                objectName: "section_" + modelData.key
                text: modelData.text
                focusPolicy: Qt.TabFocus
                implicitWidth: label.implicitWidth + 32
                implicitHeight: 36
                Accessible.role: Accessible.PageTab
                Accessible.name: text
                Accessible.selected: selected
                Accessible.onPressAction: clicked()
                onClicked: CatalogueActions.browseSection = modelData.key
                contentItem: Label {
                    id: label
                    text: chip.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    color: chip.selected ? Theme.scheme.onPrimary : Theme.scheme.onSurface
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }
                background: Rectangle {
                    radius: height / 2
                    color: chip.selected ? Theme.scheme.primary : "transparent"
                    border.width: chip.selected ? 0 : 1
                    border.color: Theme.scheme.outline
                }
            }
        }
    }

    StackLayout {
        id: content
        anchors.top: chooser.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        currentIndex: screen.sectionIndex

        Repeater {
            id: parts
            model: [albumsPart, artistsPart, genresPart, favouritesPart]
            delegate: Loader {
                required property var modelData
                required property int index
                active: false
                sourceComponent: modelData
                readonly property bool current: screen.sectionIndex === index
                onCurrentChanged: if (current) active = true
                Component.onCompleted: if (current) active = true
            }
        }
    }

    Component {
        id: albumsPart
        AlbumGrid { objectName: "albumsPart" }
    }
    Component {
        id: artistsPart
        ArtistsView { objectName: "artistsPart" }
    }
    Component {
        id: genresPart
        GenresView { objectName: "genresPart" }
    }
    Component {
        id: favouritesPart
        FavouritesView { objectName: "favouritesPart" }
    }
}
