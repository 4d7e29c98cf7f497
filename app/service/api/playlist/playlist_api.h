#pragma once

#include "model/playlist.h"
#include "util/result.h"

#include <QCoroTask>

class HttpClient;

// The contents request of one playlist.
class PlaylistApi {
public:
    explicit PlaylistApi(HttpClient& http) : m_http(http) { }
    virtual ~PlaylistApi() = default;

    // GET /api/users/{user}/playlists/{playlist}, read as a Playlist with its songs when the
    // status is 200; another delivered status is "Failed to load playlist: " and the status;
    // anything raised is "Error fetching playlist: " and its text.
    virtual QCoro::Task<Result<PlaylistPtr>> getPlaylistContents(QString userId, QString playlistId);

protected:
    HttpClient& m_http;
};
