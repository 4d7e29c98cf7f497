/*
 * Fetches one playlist over HTTP and turns every outcome into a Result: a refused id, a failed
 * request, a status other than 200, an unreadable body or the parsed playlist.
 */
#include "service/api/playlist/playlist_api.h"

#include "model/record_text_reader.h"
#include "service/api/path_ids.h"
#include "service/api/request_failure.h"
#include "service/http/http_client.h"

QCoro::Task<Result<PlaylistPtr>> PlaylistApi::getPlaylistContents(QString userId, QString playlistId)
{
    const QString error = QStringLiteral("Error fetching playlist: ");
    // An id of ".." ends here, before anything is sent.
    if (const auto unusable = unusablePathId({userId, playlistId}))
        co_return Result<PlaylistPtr>::err(error + *unusable);
    const HttpResult result = co_await m_http.get(QStringLiteral("/api/users/") + pathSegment(userId) +
                                                  QStringLiteral("/playlists/") + pathSegment(playlistId));
    // The unreachable mark travels with the error, since the offline copy is used only for errors
    // that carry it.
    if (!result.ok())
        co_return Result<PlaylistPtr>::err(
            requestFailure(error + result.error().messageOrNull(), result.error().unreachable));
    if (result.response().status != 200)
        co_return Result<PlaylistPtr>::err(QStringLiteral("Failed to load playlist: ") +
                                           QString::number(result.response().status));
    // The reader reports bad text by throwing; the catch keeps that from leaving the coroutine.
    try {
        co_return Result<PlaylistPtr>::ok(record_text::readPlaylist(result.response().body));
    } catch (const std::exception& e) {
        co_return Result<PlaylistPtr>::err(error + QString::fromUtf8(e.what()));
    }
}
