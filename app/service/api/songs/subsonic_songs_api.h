#pragma once

#include "service/api/server_kind_choice.h"
#include "service/api/songs/songs_api.h"

// The catalogue search of a Subsonic-compatible server: the songs of search3, in its order.
// Failures carry the failure's message alone, as the search of Corvane's kind does.
class SubsonicSongsApi : public SongsApi {
public:
    static constexpr int kSongCount = 100;

    SubsonicSongsApi(HttpClient& http, const ServerKindStore& kinds) : SongsApi(http), m_kinds(kinds) { }

    QCoro::Task<Result<QList<SongPtr>>> searchSongs(QString query) override;

private:
    const ServerKindStore& m_kinds;
};

// The search API of the kind kept with the current address.
class SongsApiByKind : public SongsApi {
public:
    SongsApiByKind(HttpClient& http, ServerKindChoice<SongsApi> choice) : SongsApi(http), m_choice(choice) { }

    QCoro::Task<Result<QList<SongPtr>>> searchSongs(QString query) override
    {
        return m_choice().searchSongs(std::move(query));
    }

private:
    ServerKindChoice<SongsApi> m_choice;
};
