/*
 * Offers the browsing side of a Subsonic server: artists, albums, genres, favourites, ratings,
 * covers and lyrics. Most methods only choose the method name, parameters, answer member and error
 * prefix, then hand over to fetch(), which calls the server and applies a reader to that member,
 * or to send() when nothing is to be read. Failures come back as results with the prefix in front
 * of the message. Cover art is the exception and returns the raw HTTP result.
 */
#include "service/api/subsonic/subsonic_catalogue_api.h"

#include "service/api/request_failure.h"
#include "service/api/subsonic/subsonic_protocol.h"
#include "service/api/subsonic/subsonic_records.h"
#include "service/api/status/server_kind.h"

#include <algorithm>
#include <optional>

namespace {

// One method whose answer holds `member`, read by `read`.
// `missing`: the value of an answer without `member` (none: such an answer cannot be read).
template <typename T, typename Read>
QCoro::Task<Result<T>> fetch(HttpClient& http, const ServerKindStore& kinds, QString method, HttpQuery query,
                             const char* member, QString error, Read read, std::optional<T> missing = std::nullopt)
{
    // The methods below return this task without awaiting it, so their locals are gone while it is
    // suspended. The texts, query and reader are therefore taken by value; `member` must be a
    // literal, and the client and the store must outlive the task.
    const auto answer = co_await subsonic::call(http, kinds, method, std::move(query));
    if (const auto* failure = std::get_if<subsonic::Failure>(&answer))
        co_return Result<T>::err(requestFailure(error + failure->message, failure->unreachable));
    try {
        const nlohmann::json& body = std::get<nlohmann::json>(answer);
        const auto it = body.find(member);
        // An album answer without "album" is an error, while a lyrics answer without "lyrics"
        // gives the empty Lyrics passed as `missing`. A member that is present but null is not
        // missing and goes to the reader.
        if (it == body.end()) {
            if (missing) co_return Result<T>::ok(std::move(*missing));
            co_return Result<T>::err(error + QStringLiteral("The server's answer could not be read"));
        }
        // A reader may throw on data it cannot use; the catch turns that into an error made of the
        // prefix and the exception's text.
        co_return Result<T>::ok(read(*it));
    } catch (const std::exception& e) {
        co_return Result<T>::err(error + QString::fromUtf8(e.what()));
    }
}

// The counterpart of fetch() for methods that change something: success is all that counts, and
// the body of the answer is not looked at.
QCoro::Task<Result<void>> send(HttpClient& http, const ServerKindStore& kinds, QString method, HttpQuery query,
                               QString error)
{
    const auto answer = co_await subsonic::call(http, kinds, method, std::move(query));
    if (const auto* failure = std::get_if<subsonic::Failure>(&answer))
        co_return Result<void>::err(requestFailure(error + failure->message, failure->unreachable));
    co_return Result<void>::ok();
}

HttpQuery idQuery(const QString& key, const QString& id)
{
    HttpQuery query;
    query.append({key, id});
    return query;
}

} // namespace

QString SubsonicCatalogueApi::typeOf(AlbumSort sort)
{
    switch (sort) {
    case AlbumSort::Newest: return QStringLiteral("newest");
    case AlbumSort::Recent: return QStringLiteral("recent");
    case AlbumSort::Frequent: return QStringLiteral("frequent");
    case AlbumSort::Highest: return QStringLiteral("highest");
    case AlbumSort::Random: return QStringLiteral("random");
    case AlbumSort::AlphabeticalByName: return QStringLiteral("alphabeticalByName");
    case AlbumSort::AlphabeticalByArtist: return QStringLiteral("alphabeticalByArtist");
    case AlbumSort::ByYear: return QStringLiteral("byYear");
    case AlbumSort::ByGenre: return QStringLiteral("byGenre");
    }
    // Reached only by a value without a case above. Leaving out a default lets the compiler warn
    // when a new sort is not handled.
    return QStringLiteral("newest");
}

QCoro::Task<Result<ArtistIndex>> SubsonicCatalogueApi::getArtists()
{
    // The reader gets the value of "artists", not the whole body. With no `missing` value given,
    // an answer without that member is an error.
    return fetch<ArtistIndex>(m_http, m_kinds, QStringLiteral("getArtists"), {}, "artists",
                              QStringLiteral("Error fetching artists: "), subsonic::readArtistIndex);
}

QCoro::Task<Result<ArtistPage>> SubsonicCatalogueApi::getArtist(QString id)
{
    return fetch<ArtistPage>(m_http, m_kinds, QStringLiteral("getArtist"), idQuery(QStringLiteral("id"), id), "artist",
                             QStringLiteral("Error fetching artist: "), subsonic::readArtistPage);
}

QCoro::Task<Result<AlbumPage>> SubsonicCatalogueApi::getAlbum(QString id)
{
    return fetch<AlbumPage>(m_http, m_kinds, QStringLiteral("getAlbum"), idQuery(QStringLiteral("id"), id), "album",
                            QStringLiteral("Error fetching album: "), subsonic::readAlbumPage);
}

QCoro::Task<Result<QList<AlbumPtr>>> SubsonicCatalogueApi::getAlbumList(AlbumSort sort, int size, int offset,
                                                                        QString genre)
{
    HttpQuery query;
    query.append({QStringLiteral("type"), typeOf(sort)});
    // A size of 0 is sent as 1 and one above kMaxListSize as kMaxListSize; a negative offset
    // becomes 0, the start of the list.
    query.append({QStringLiteral("size"), QString::number(std::clamp(size, 1, kMaxListSize))});
    query.append({QStringLiteral("offset"), QString::number(std::max(0, offset))});
    // The protocol requires both years with this sort, so the range is made wide enough to leave
    // out no ordinary year.
    if (sort == AlbumSort::ByYear) {
        // From a later year to an earlier one: the newest first.
        query.append({QStringLiteral("fromYear"), QStringLiteral("9999")});
        query.append({QStringLiteral("toYear"), QStringLiteral("0")});
    } else if (sort == AlbumSort::ByGenre) {
        // The genre is sent with this sort alone; for the others the argument has no effect.
        query.append({QStringLiteral("genre"), genre});
    }
    return fetch<QList<AlbumPtr>>(m_http, m_kinds, QStringLiteral("getAlbumList2"), std::move(query), "albumList2",
                                  QStringLiteral("Error fetching albums: "), subsonic::readAlbumList);
}

QCoro::Task<Result<QList<Genre>>> SubsonicCatalogueApi::getGenres()
{
    return fetch<QList<Genre>>(m_http, m_kinds, QStringLiteral("getGenres"), {}, "genres",
                               QStringLiteral("Error fetching genres: "), subsonic::readGenres);
}

QCoro::Task<Result<Starred>> SubsonicCatalogueApi::getStarred()
{
    // The "2" methods, here and in the album list, are the ones organised by tags rather than by
    // folders, in line with getArtists.
    return fetch<Starred>(m_http, m_kinds, QStringLiteral("getStarred2"), {}, "starred2",
                          QStringLiteral("Error fetching favourites: "), subsonic::readStarred);
}

QCoro::Task<Result<void>> SubsonicCatalogueApi::setStarred(ItemKind kind, QString id, bool starred)
{
    // The name of the parameter tells the server what the id belongs to. Starring an album sends
    // "star" with albumId, unstarring an artist sends "unstar" with artistId, and any other kind
    // goes out as a plain id.
    const QString key = kind == ItemKind::Album ? QStringLiteral("albumId")
        : kind == ItemKind::Artist              ? QStringLiteral("artistId")
                                                : QStringLiteral("id");
    return send(m_http, m_kinds, starred ? QStringLiteral("star") : QStringLiteral("unstar"), idQuery(key, id),
                starred ? QStringLiteral("Could not add to favourites: ")
                        : QStringLiteral("Could not remove from favourites: "));
}

QCoro::Task<Result<void>> SubsonicCatalogueApi::setRating(QString id, int rating)
{
    HttpQuery query = idQuery(QStringLiteral("id"), id);
    // A rating of 7 is sent as 5 and one of -1 as 0, which in the protocol removes the rating.
    query.append({QStringLiteral("rating"), QString::number(std::clamp(rating, 0, 5))});
    return send(m_http, m_kinds, QStringLiteral("setRating"), std::move(query), QStringLiteral("Could not rate: "));
}

QCoro::Task<Result<QList<TrackPtr>>> SubsonicCatalogueApi::getRandomSongs(int size)
{
    // idQuery() serves here for a single parameter that is not an id. The lambda fixes the member
    // name "song", because fetch() calls its reader with the JSON value alone.
    return fetch<QList<TrackPtr>>(m_http, m_kinds, QStringLiteral("getRandomSongs"),
                                  idQuery(QStringLiteral("size"), QString::number(std::clamp(size, 1, kMaxListSize))),
                                  "randomSongs", QStringLiteral("Error fetching random songs: "),
                                  [](const nlohmann::json& list) { return subsonic::readTracks(list, "song"); });
}

QCoro::Task<HttpResult> SubsonicCatalogueApi::getCoverArt(QString coverId, int size)
{
    // A picture is not a JSON answer, so this goes around fetch() and adds the common parameters
    // itself. The caller gets the HTTP result as it came, with no error prefix and no check for an
    // error document, and the size is sent as given.
    HttpQuery query = subsonic::commonParameters(m_kinds.current().apiVersion);
    query.append({QStringLiteral("id"), coverId});
    query.append({QStringLiteral("size"), QString::number(size)});
    return m_http.get(subsonic::methodPath(QStringLiteral("getCoverArt")), std::move(query));
}

QCoro::Task<Result<SearchFindings>> SubsonicCatalogueApi::search(QString query)
{
    HttpQuery parameters = idQuery(QStringLiteral("query"), query);
    parameters.append({QStringLiteral("artistCount"), QString::number(kSearchCount)});
    parameters.append({QStringLiteral("albumCount"), QString::number(kSearchCount)});
    // Songs are left out here; SubsonicSongsApi uses the same method the other way round, with
    // artists and albums at 0.
    parameters.append({QStringLiteral("songCount"), QStringLiteral("0")});
    // No `missing` value is passed, so an answer without "searchResult3" is an error here, whereas
    // the song search takes it as an empty list.
    return fetch<SearchFindings>(m_http, m_kinds, QStringLiteral("search3"), std::move(parameters), "searchResult3",
                                 QStringLiteral("Error searching: "), subsonic::readFindings);
}

QCoro::Task<Result<Lyrics>> SubsonicCatalogueApi::getLyricsBySongId(QString id)
{
    // Whether the server announces this method is recorded as songLyrics in its description; that
    // is not checked here. An answer without "lyricsList" means no lyrics, not a failure.
    return fetch<Lyrics>(m_http, m_kinds, QStringLiteral("getLyricsBySongId"), idQuery(QStringLiteral("id"), id),
                         "lyricsList", QStringLiteral("Error fetching lyrics: "), subsonic::readLyricsList, Lyrics{});
}

QCoro::Task<Result<Lyrics>> SubsonicCatalogueApi::getLyrics(QString artist, QString title)
{
    // Looks the song up by its texts instead of an id, both sent exactly as given. The answer has
    // another shape than the one by id, hence the separate reader.
    HttpQuery query{{QStringLiteral("artist"), artist}, {QStringLiteral("title"), title}};
    return fetch<Lyrics>(m_http, m_kinds, QStringLiteral("getLyrics"), std::move(query), "lyrics",
                         QStringLiteral("Error fetching lyrics: "), subsonic::readLyrics, Lyrics{});
}
