/*
 * Declares two implementations of the same playlist interface: one that speaks to a Subsonic
 * server and one that picks an implementation anew for each call. A caller holding the second one
 * needs no knowledge of the server's kind: the call asks m_choice for the API that fits at that
 * moment and hands its arguments on. The Result comes back as the chosen API made it, with its
 * error texts untouched.
 */
#pragma once

#include "service/api/playlists/playlists_api.h"
#include "service/api/server_kind_choice.h"

// The user's playlists on a Subsonic-compatible server: getPlaylists, getPlaylist,
// createPlaylist, updatePlaylist (rename, add a song, remove a song by its index) and
// deletePlaylist. Subsonic has no folders of playlists: the playlists are the one root folder's
// (subsonic::kRootFolderId), and every folder edit, and moving a playlist, fails with "Folders of
// playlists need a Corvane server". The user id is not used: the signature names the user.
class SubsonicPlaylistsApi : public PlaylistsApi {
public:
    // The HTTP client goes to the base class, while the store of kinds is kept here by reference
    // and must outlive this object and its running tasks.
    SubsonicPlaylistsApi(HttpClient& http, const ServerKindStore& kinds) : PlaylistsApi(http), m_kinds(kinds) { }

    // The one operation whose request failures carry the unreachable mark; the others report text
    // only.
    QCoro::Task<Result<PlaylistFolderPtr>> getRootPlaylistFolder(QString userId) override;
    // parentFolderId is ignored, not refused: the playlist is created whatever folder is named.
    // Success returns an empty root, not the library.
    QCoro::Task<Result<PlaylistFolderPtr>> createPlaylist(QString userId, QString name,
                                                          QString parentFolderId) override;
    // Fails without a request, like the other folder operations and movePlaylist.
    QCoro::Task<Result<PlaylistFolderPtr>> createPlaylistFolder(QString userId, QString name,
                                                                QString parentFolderId) override;
    // Success returns an empty root, so the new name shows only after the library is read again.
    QCoro::Task<Result<PlaylistFolderPtr>> renamePlaylist(QString userId, QString playlistId, QString newName) override;
    QCoro::Task<Result<PlaylistFolderPtr>> renameFolder(QString userId, QString folderId, QString newName) override;
    QCoro::Task<Result<PlaylistFolderPtr>> movePlaylist(QString userId, QString playlistId,
                                                        QString newParentFolderId) override;
    QCoro::Task<Result<PlaylistFolderPtr>> moveFolder(QString userId, QString folderId,
                                                      QString newParentFolderId) override;
    QCoro::Task<Result<void>> deletePlaylist(QString userId, QString playlistId) override;
    QCoro::Task<Result<void>> deleteFolder(QString userId, QString folderId) override;
    // Sends the update and then reads the whole library, so success costs two requests and returns
    // the real tree.
    QCoro::Task<Result<PlaylistFolderPtr>> addSongToPlaylist(QString userId, QString playlistId,
                                                             QString songId) override;
    // Reads the playlist first to turn the song's id into a position, then removes that position.
    // A song that occurs twice loses its first occurrence only, and a song that is not there is an
    // error.
    QCoro::Task<Result<void>> removeSongFromPlaylist(QString userId, QString playlistId, QString songId) override;

private:
    // Passed to subsonic::call with every request.
    const ServerKindStore& m_kinds;
};

// The library API of the kind kept with the current address.
class PlaylistsApiByKind : public PlaylistsApi {
public:
    // The choice is copied, but it holds only references: the store and both API objects must
    // outlive this one.
    PlaylistsApiByKind(HttpClient& http, ServerKindChoice<PlaylistsApi> choice) : PlaylistsApi(http), m_choice(choice)
    {
    }

    QCoro::Task<Result<PlaylistFolderPtr>> getRootPlaylistFolder(QString userId) override
    {
        // m_choice() is evaluated once per call, so a task already running stays with the API it
        // started on even if the kind changes meanwhile. Do not cache the reference it returns, or
        // a new address would keep using the old kind's API.
        return m_choice().getRootPlaylistFolder(std::move(userId));
    }
    QCoro::Task<Result<PlaylistFolderPtr>> createPlaylist(QString userId, QString name, QString parentFolderId) override
    {
        // Not a coroutine: it returns the chosen API's own task, and the strings are moved since
        // they are not used again here.
        return m_choice().createPlaylist(std::move(userId), std::move(name), std::move(parentFolderId));
    }
    QCoro::Task<Result<PlaylistFolderPtr>> createPlaylistFolder(QString userId, QString name,
                                                                QString parentFolderId) override
    {
        // Whether folders are supported is left to the chosen API; on a Subsonic server this comes
        // back as that class's error.
        return m_choice().createPlaylistFolder(std::move(userId), std::move(name), std::move(parentFolderId));
    }
    QCoro::Task<Result<PlaylistFolderPtr>> renamePlaylist(QString userId, QString playlistId, QString newName) override
    {
        return m_choice().renamePlaylist(std::move(userId), std::move(playlistId), std::move(newName));
    }
    QCoro::Task<Result<PlaylistFolderPtr>> renameFolder(QString userId, QString folderId, QString newName) override
    {
        return m_choice().renameFolder(std::move(userId), std::move(folderId), std::move(newName));
    }
    QCoro::Task<Result<PlaylistFolderPtr>> movePlaylist(QString userId, QString playlistId,
                                                        QString newParentFolderId) override
    {
        return m_choice().movePlaylist(std::move(userId), std::move(playlistId), std::move(newParentFolderId));
    }
    QCoro::Task<Result<PlaylistFolderPtr>> moveFolder(QString userId, QString folderId,
                                                      QString newParentFolderId) override
    {
        return m_choice().moveFolder(std::move(userId), std::move(folderId), std::move(newParentFolderId));
    }
    QCoro::Task<Result<void>> deletePlaylist(QString userId, QString playlistId) override
    {
        return m_choice().deletePlaylist(std::move(userId), std::move(playlistId));
    }
    QCoro::Task<Result<void>> deleteFolder(QString userId, QString folderId) override
    {
        return m_choice().deleteFolder(std::move(userId), std::move(folderId));
    }
    QCoro::Task<Result<PlaylistFolderPtr>> addSongToPlaylist(QString userId, QString playlistId,
                                                             QString songId) override
    {
        // The tree must reach the caller unchanged, as the repository files it as the whole
        // library.
        return m_choice().addSongToPlaylist(std::move(userId), std::move(playlistId), std::move(songId));
    }
    QCoro::Task<Result<void>> removeSongFromPlaylist(QString userId, QString playlistId, QString songId) override
    {
        return m_choice().removeSongFromPlaylist(std::move(userId), std::move(playlistId), std::move(songId));
    }

private:
    // Yields the Subsonic API when the stored kind is Subsonic and the other API for any other
    // kind.
    ServerKindChoice<PlaylistsApi> m_choice;
};
