#pragma once

#include "model/playlist_folder.h"
#include "util/result.h"

#include <QString>

#include <QCoroTask>

class OfflineLibrary;
class PlaylistsApi;
class SessionSource;

// Reads and edits the logged-in user's library on the server, through the library API of the
// server's kind. Every operation needs a session (without one it returns "User not logged in"
// and sends nothing) and returns a Result; none raises or retries. The edits that answer with a
// tree return it; add-song's tree is the user's whole updated library.
//
// With an offline copy, every tree the server sends is kept in it, a read that does not reach
// the server is answered from it, and while offline every edit is refused without sending
// anything (OfflineLibrary::refusedEditMessage); nothing is kept to be sent later.
class PlaylistsRepository {
public:
    PlaylistsRepository(PlaylistsApi& api, const SessionSource& session, OfflineLibrary* offline = nullptr)
        : m_api(api), m_session(session), m_offline(offline)
    {
    }

    // Errors carry the API's failure as text: "Exception: Error parsing: ...".
    QCoro::Task<Result<PlaylistFolderPtr>> getRootPlaylistFolder();

    // The two creates choose the new item's id: a random version-4 UUID.
    QCoro::Task<Result<PlaylistFolderPtr>> createPlaylist(QString name, QString parentFolderId);
    QCoro::Task<Result<PlaylistFolderPtr>> createPlaylistFolder(QString name, QString parentFolderId);
    QCoro::Task<Result<PlaylistFolderPtr>> renamePlaylist(QString playlistId, QString newName);
    QCoro::Task<Result<PlaylistFolderPtr>> renameFolder(QString folderId, QString newName);
    QCoro::Task<Result<PlaylistFolderPtr>> movePlaylist(QString playlistId, QString newParentFolderId);
    QCoro::Task<Result<PlaylistFolderPtr>> moveFolder(QString folderId, QString newParentFolderId);
    QCoro::Task<Result<void>> deletePlaylist(QString playlistId);
    QCoro::Task<Result<void>> deleteFolder(QString folderId);
    QCoro::Task<Result<PlaylistFolderPtr>> addSongToPlaylist(QString playlistId, QString songId);
    QCoro::Task<Result<void>> removeSongFromPlaylist(QString playlistId, QString songId);

private:
    // Runs `call` with the logged-in user's id; without a session "User not logged in", while
    // offline the refusal.
    template <typename T, typename Call>
    QCoro::Task<Result<T>> withUser(Call call);

    PlaylistsApi& m_api;
    const SessionSource& m_session;
    OfflineLibrary* m_offline;
};
