/*
 * Sends the search text to the server and turns the JSON array it answers with into songs. An
 * exception while the answer is parsed becomes an error result, so the caller sees either the
 * whole list or one error text.
 */
#include "service/api/songs/songs_api.h"

#include "model/record_json.h"
#include "service/http/http_client.h"

namespace {
const QString kUnreadable = QStringLiteral("The server's answer could not be read");
}

QCoro::Task<Result<QList<SongPtr>>> SongsApi::searchSongs(QString query)
{
    using R = Result<QList<SongPtr>>;
    HttpClient::Query params;
    params.append({QStringLiteral("q"), query}); // (a braced list held across co_await trips GCC 12)
    const HttpResult result = co_await m_http.get(QStringLiteral("/api/songs/search"), std::move(params));
    if (!result.ok()) co_return R::err(result.error().messageOrNull());
    try {
        const nlohmann::json body = parseJsonBody(result.response().body);
        // Thrown so that a wrong shape ends in the same catch as broken JSON.
        if (!body.is_array()) throw RecordFormatError("the search answer is not a list");
        QList<SongPtr> songs;
        songs.reserve(qsizetype(body.size()));
        // An element that fromJson rejects by throwing fails the whole search; no partial list is
        // returned.
        for (const auto& element : body) songs.append(Song::fromJson(element));
        co_return R::ok(std::move(songs));
    } catch (const std::exception&) {
        co_return R::err(kUnreadable);
    }
}
