#pragma once

#include "service/api/songs/songs_api.h"

// The search state holder's way to the catalogue: passes the API's outcome on unchanged.
class SearchRepository {
public:
    explicit SearchRepository(SongsApi& api) : m_api(api) { }
    QCoro::Task<Result<QList<SongPtr>>> getResults(QString query) { return m_api.searchSongs(std::move(query)); }

private:
    SongsApi& m_api;
};
