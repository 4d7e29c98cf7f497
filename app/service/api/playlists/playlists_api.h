#pragma once

#include "model/playlist_folder.h"
#include "util/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <optional>

class HttpClient;

// The user's library on Corvane's own kind of server: the tree of folders and playlists and
// every edit of it, for the user whose id is given. The base of every kind's library API: each
// operation returns a Result and never raises. Ids go into the paths as single, percent-encoded
// path segments. The edits that answer with a tree return it; add-song's tree is the user's
// whole updated library.
class PlaylistsApi {
public:
    explicit PlaylistsApi(HttpClient& http) : m_http(http) { }
    virtual ~PlaylistsApi() = default;

    // GET /api/users/{user}/folders, read as the root folder. Every delivered response is read;
    // any failure (request, body, tree) is "Error parsing: " followed by what went wrong.
    virtual QCoro::Task<Result<PlaylistFolderPtr>> getRootPlaylistFolder(QString userId);

    // The two creates choose the new item's id: a random version-4 UUID.
    virtual QCoro::Task<Result<PlaylistFolderPtr>> createPlaylist(QString userId, QString name, QString parentFolderId);
    virtual QCoro::Task<Result<PlaylistFolderPtr>> createPlaylistFolder(QString userId, QString name,
                                                                        QString parentFolderId);
    virtual QCoro::Task<Result<PlaylistFolderPtr>> renamePlaylist(QString userId, QString playlistId, QString newName);
    virtual QCoro::Task<Result<PlaylistFolderPtr>> renameFolder(QString userId, QString folderId, QString newName);
    virtual QCoro::Task<Result<PlaylistFolderPtr>> movePlaylist(QString userId, QString playlistId,
                                                                QString newParentFolderId);
    virtual QCoro::Task<Result<PlaylistFolderPtr>> moveFolder(QString userId, QString folderId,
                                                              QString newParentFolderId);
    virtual QCoro::Task<Result<void>> deletePlaylist(QString userId, QString playlistId);
    virtual QCoro::Task<Result<void>> deleteFolder(QString userId, QString folderId);
    virtual QCoro::Task<Result<PlaylistFolderPtr>> addSongToPlaylist(QString userId, QString playlistId,
                                                                     QString songId);
    virtual QCoro::Task<Result<void>> removeSongFromPlaylist(QString userId, QString playlistId, QString songId);

protected:
    HttpClient& m_http;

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
    QCoro::Task<Result<T>> send(QString userId, Edit edit);
};
