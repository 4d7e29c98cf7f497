#pragma once

#include "model/song.h"
#include "util/result.h"

#include <QCoroTask>

class HttpClient;

// The client of the catalogue search.
class SongsApi {
public:
    explicit SongsApi(HttpClient& http) : m_http(http) { }
    virtual ~SongsApi() = default;

    // GET /api/songs/search?q=query, the query exactly as typed. Ok with the songs in the order
    // of the answer; Error with the client's message (or "null") when the request fails, and
    // with "The server's answer could not be read" when a 2xx answer is not an array of songs.
    virtual QCoro::Task<Result<QList<SongPtr>>> searchSongs(QString query);

protected:
    HttpClient& m_http;
};
