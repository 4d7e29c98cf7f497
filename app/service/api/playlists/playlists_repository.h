#pragma once

#include "model/playlist_folder.h"
#include "util/result.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QString>

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <optional>

class OfflineLibrary;
class PlaylistsApi;
class SessionSource;

// Reads and edits the logged-in user's library on the server. Every operation needs a session
// (without one it returns "User not logged in" and sends nothing) and returns a Result; none
// raises, retries or keeps anything locally. Ids go into the paths as single, percent-encoded
// path segments. The edits that answer with a tree return it; add-song's tree is the user's
// whole updated library.
class PlaylistsRepository {
public:
    PlaylistsRepository(PlaylistsApi& api, const SessionSource& session) : m_api(api), m_session(session) { }

    // Errors carry the API's failure as text: "Exception: Error parsing: ...".
    // With an offline copy: each tree fetched is kept, and the kept tree answers when the
    // server cannot be reached.
    QCoro::Task<Result<PlaylistFolderPtr>> getRootPlaylistFolder();
    // Keeps the library for offline listening; edits that cannot reach the server then say so.
    void setOfflineCopy(OfflineLibrary* copy) { m_offline = copy; }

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
    // One edit: the request below "/api/users/{user}" with the ids in its path, the statuses
    // that count as success and the two message prefixes (unexpected status; anything raised).
    struct Edit {
        QByteArray method;
        QString path;
        QStringList ids;
        std::optional<nlohmann::ordered_json> body;
        QList<int> success;
        const char* statusMessage;
        const char* errorMessage;
    };
    template <typename T>
    QCoro::Task<Result<T>> send(Edit edit);

    PlaylistsApi& m_api;
    const SessionSource& m_session;
    OfflineLibrary* m_offline = nullptr;
};
