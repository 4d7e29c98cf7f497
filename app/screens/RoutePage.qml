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

    function componentFor(kind) {
        if (pageComponents[kind]) return pageComponents[kind]
        switch (kind) {
        case "library": case "folder":
        case "picker": case "pickerFolder":
        case "folderPicker": case "folderPickerFolder":
            return libraryScreen
        case "playlist": return playlistScreen
        case "search": return searchScreen
        case "requests": return requestsScreen
        case "settings": return settingsScreen
        case "downloads": return downloadsScreen
        case "browse": return browseScreen
        case "album": return albumScreen
        case "artist": return artistScreen
        case "genre": return genreScreen
        case "invalidLink": return invalidLinkPage
        case "noId": return noIdPage
        default: return routeErrorPage
        }
    }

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

    Component { id: libraryScreen; LibraryScreen {} }
    Component { id: playlistScreen; PlaylistScreen {} }
    Component { id: searchScreen; SearchScreen {} }
    Component { id: requestsScreen; RequestsScreen {} }
    Component { id: settingsScreen; SettingsScreen {} }
    Component { id: downloadsScreen; DownloadsScreen {} }
    Component { id: browseScreen; BrowseScreen {} }
    Component { id: albumScreen; AlbumScreen {} }
    Component { id: artistScreen; ArtistScreen {} }
    Component { id: genreScreen; GenreScreen {} }
    Component { id: invalidLinkPage; InvalidLinkPage {} }
    Component { id: noIdPage; NoIdPage {} }
    Component { id: routeErrorPage; RouteErrorPage {} }
}
