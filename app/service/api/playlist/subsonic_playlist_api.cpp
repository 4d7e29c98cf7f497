/*
 * Asks a Subsonic server for one playlist and maps failures to the same error prefix as the base
 * API. The user id is ignored, and the playlist id travels as a query parameter, so no path check
 * applies.
 */
#include "service/api/playlist/subsonic_playlist_api.h"

#include "service/api/request_failure.h"
#include "service/api/subsonic/subsonic_protocol.h"
#include "service/api/subsonic/subsonic_records.h"

QCoro::Task<Result<PlaylistPtr>> SubsonicPlaylistApi::getPlaylistContents(QString, QString playlistId)
{
    using R = Result<PlaylistPtr>;
    const QString error = QStringLiteral("Error fetching playlist: ");
    HttpQuery query;
    query.append({QStringLiteral("id"), playlistId});
    const auto answer = co_await subsonic::call(m_http, m_kinds, QStringLiteral("getPlaylist"), query);
    if (const auto* failure = std::get_if<subsonic::Failure>(&answer))
        co_return R::err(requestFailure(error + failure->message, failure->unreachable));
    // at() throws when the answer has no "playlist" entry, which becomes an error like any
    // unreadable record.
    try {
        co_return R::ok(subsonic::readPlaylist(std::get<nlohmann::json>(answer).at("playlist")));
    } catch (const std::exception& e) {
        co_return R::err(error + QString::fromUtf8(e.what()));
    }
}
