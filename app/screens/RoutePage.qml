import QtQuick
import Corvane

// One page of a router stack: an opaque page holding the screen of the page's kind, built with
// the properties that kind gives its screen (see "Navigation" in docs/ARCHITECTURE.md).
Rectangle {
    id: routePage

    // The router's page: id, location, kind, params, query, name, fullscreenDialog, blocksBack.
    required property var page
    property var pageComponents: ({})
    readonly property int pageId: page.id
    readonly property string kind: page.kind
    property Item screen: null

    color: Theme.scheme.surface

    // The screen of a kind, loaded the first time a page of that kind is shown: a screen no page
    // has shown yet costs neither loading nor memory.
    function componentFor(kind) {
        if (pageComponents[kind]) return pageComponents[kind]
        return Qt.createComponent(Qt.resolvedUrl(screenFiles[kind] || "RouteErrorPage.qml"))
    }
    readonly property var screenFiles: ({
        library: "library/LibraryScreen.qml", folder: "library/LibraryScreen.qml",
        picker: "library/LibraryScreen.qml", pickerFolder: "library/LibraryScreen.qml",
        folderPicker: "library/LibraryScreen.qml", folderPickerFolder: "library/LibraryScreen.qml",
        playlist: "playlist/PlaylistScreen.qml",
        search: "search/SearchScreen.qml",
        requests: "RequestsScreen.qml",
        settings: "settings/SettingsScreen.qml",
        downloads: "settings/DownloadsScreen.qml",
        browse: "browse/BrowseScreen.qml",
        album: "browse/AlbumScreen.qml",
        artist: "browse/ArtistScreen.qml",
        genre: "browse/GenreScreen.qml",
        invalidLink: "InvalidLinkPage.qml",
        noId: "NoIdPage.qml"
    })

    function propertiesFor(page) {
        const params = page.params
        switch (page.kind) {
        case "library": case "folder":
        case "picker": case "pickerFolder":
        case "folderPicker": case "folderPickerFolder": {
            const picksPlaylist = page.kind === "picker" || page.kind === "pickerFolder"
            const picksFolder = page.kind === "folderPicker" || page.kind === "folderPickerFolder"
            return {
                folderId: params.folderId || "",
                onPlaylistSelected: picksPlaylist
                    ? function(playlistId) { Router.pickPlaylist(params.songId, playlistId) } : null,
                onFolderSelected: picksFolder
                    ? function(folderId) { Router.pickFolder(params.itemId, params.isFolder, folderId) } : null,
                routeQuery: page.query,
                fullscreenDialog: page.fullscreenDialog
            }
        }
        case "playlist": return { playlistId: params.playlistId }
        case "album": return { albumId: params.albumId || "" }
        case "artist": return { artistId: params.artistId || "" }
        case "genre": return { genre: params.genre || "" }
        case "browse": return {}
        case "search": case "requests": case "settings": case "downloads": case "invalidLink": case "noId":
            return {}
        default:
            return pageComponents[page.kind] ? {} : { location: page.location }
        }
    }

    Component.onCompleted: {
        screen = componentFor(kind).createObject(routePage, propertiesFor(page))
        if (screen) screen.anchors.fill = routePage
        else console.warn("Cannot build the page", page.location, page.kind)
    }
}
