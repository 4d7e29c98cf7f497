import QtQuick
import Corvane

// The heart of the song playing, in the mini and the full player: shown when the server has a
// catalogue. Until the user changes it, it shows what the local library knows of the song's
// star (a song never seen in Browse counts as not starred).
HeartButton {
    id: heart

    // The player's song ({id, title, artist, ...}) or null.
    property var song: null

    kind: ItemKind.Song
    itemId: song && song.id !== undefined ? String(song.id) : ""
    visible: ServerStatusCubit.supportsCatalogue && itemId !== ""
    color: "white"
    onItemIdChanged: lookUp()
    Component.onCompleted: lookUp()

    function lookUp() {
        given = false
        const id = itemId
        if (id === "" || !ServerStatusCubit.supportsCatalogue)
            return
        CatalogueActions.knownStar(ItemKind.Song, id).then(function(starred) {
            if (heart.itemId === id)
                heart.given = starred
        })
    }
}
