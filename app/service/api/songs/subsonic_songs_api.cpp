/*
 * Runs the song search through the Subsonic method search3 and reads the songs out of its answer.
 */
#include "service/api/songs/subsonic_songs_api.h"

#include "service/api/subsonic/subsonic_protocol.h"
#include "service/api/subsonic/subsonic_records.h"

QCoro::Task<Result<QList<SongPtr>>> SubsonicSongsApi::searchSongs(QString query)
{
    using R = Result<QList<SongPtr>>;
    HttpQuery params;
    params.append({QStringLiteral("query"), query});
    params.append({QStringLiteral("songCount"), QString::number(kSongCount)});
    // Only songs are read below, so the server is asked for no artists or albums, which search3
    // includes by default.
    params.append({QStringLiteral("artistCount"), QStringLiteral("0")});
    params.append({QStringLiteral("albumCount"), QStringLiteral("0")});
    const auto answer = co_await subsonic::call(m_http, m_kinds, QStringLiteral("search3"), params);
    if (const auto* failure = std::get_if<subsonic::Failure>(&answer)) co_return R::err(failure->message);
    try {
        const nlohmann::json& body = std::get<nlohmann::json>(answer);
        const auto result = body.find("searchResult3");
        // An answer without the result member, or with null there, is a search that found nothing,
        // not an error.
        if (result == body.end() || result->is_null()) co_return R::ok(QList<SongPtr>());
        co_return R::ok(subsonic::readSongs(*result, "song"));
    } catch (const std::exception&) {
        co_return R::err(QStringLiteral("The server's answer could not be read"));
    }
}
