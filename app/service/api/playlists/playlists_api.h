#pragma once

#include "model/playlist_folder.h"
#include "util/result.h"

#include <QCoroTask>

class HttpClient;

// The read request of the user's library tree.
class PlaylistsApi {
public:
    explicit PlaylistsApi(HttpClient& http) : m_http(http) { }

    // The shared client, which the library repository also uses for the edits.
    HttpClient& http() const { return m_http; }

    // GET /api/users/{user}/folders, read as the root folder. Every delivered response is read;
    // any failure (request, body, tree) is "Error parsing: " followed by what went wrong.
    QCoro::Task<Result<PlaylistFolderPtr>> getRootPlaylistFolder(QString userId);

private:
    HttpClient& m_http;
};
