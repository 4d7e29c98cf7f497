#pragma once

#include "service/api/playlist/playlist_api.h"
#include "service/api/server_kind_choice.h"

// One playlist with its songs from a Subsonic-compatible server (getPlaylist). Failures are
// "Error fetching playlist: " and the failure's message.
class SubsonicPlaylistApi : public PlaylistApi {
public:
    SubsonicPlaylistApi(HttpClient& http, const ServerKindStore& kinds) : PlaylistApi(http), m_kinds(kinds) { }

    QCoro::Task<Result<PlaylistPtr>> getPlaylistContents(QString userId, QString playlistId) override;

private:
    const ServerKindStore& m_kinds;
};

// The playlist contents API of the kind kept with the current address.
class PlaylistApiByKind : public PlaylistApi {
public:
    PlaylistApiByKind(HttpClient& http, ServerKindChoice<PlaylistApi> choice) : PlaylistApi(http), m_choice(choice) { }

    QCoro::Task<Result<PlaylistPtr>> getPlaylistContents(QString userId, QString playlistId) override
    {
        return m_choice().getPlaylistContents(std::move(userId), std::move(playlistId));
    }

private:
    ServerKindChoice<PlaylistApi> m_choice;
};
