import QtQuick
import QtQuick.Controls
import Corvane

// The heart of a song, an album or an artist: filled when starred. A press stars or unstars at
// once (CatalogueActions); a change the server refuses is taken back and told at the bottom of
// the window.
IconButton {
    id: heart

    property int kind: ItemKind.Song
    property string itemId: ""
    // What the item's record says; the user's own change since wins.
    property bool given: false
    readonly property bool starred: CatalogueActions.revision >= 0 && CatalogueActions.isStarred(kind, itemId, given)

    objectName: "heartButton"
    implicitWidth: 40
    implicitHeight: 40
    iconName: starred ? "favorite" : "favorite_border"
    iconSize: 22
    color: starred ? Theme.scheme.primary : Theme.scheme.onSurfaceVariant
    enabled: itemId !== ""
    Accessible.role: Accessible.Button
    Accessible.name: starred ? "Remove from favourites" : "Add to favourites"
    Accessible.checkable: true
    Accessible.checked: starred
    onClicked: CatalogueActions.setStarred(kind, itemId, !starred)
}
