#pragma once

#include "model/catalogue.h"
#include "service/lyrics/lyrics.h"
#include "service/http/http_client.h"
#include "util/result.h"

#include <QCoroTask>

class ServerKindStore;

// The catalogue of a Subsonic-compatible server (ID3 form): the artist index, an artist, an
// album, the album lists, genres, what the user starred, stars, ratings and random songs.
// Failures carry "Error ...: " and the failure's message; one that did not reach the server is
// marked (AppException::isServerUnreachable). Corvane's own kind of server has no catalogue.
class SubsonicCatalogueApi {
public:
    // The most getAlbumList2 and getRandomSongs give in one answer.
    static constexpr int kMaxListSize = 500;

    SubsonicCatalogueApi(HttpClient& http, const ServerKindStore& kinds) : m_http(http), m_kinds(kinds) { }
    virtual ~SubsonicCatalogueApi() = default;

    virtual QCoro::Task<Result<ArtistIndex>> getArtists();
    virtual QCoro::Task<Result<ArtistPage>> getArtist(QString id);
    virtual QCoro::Task<Result<AlbumPage>> getAlbum(QString id);
    // `size` albums from `offset` in the order of `sort`; `genre` for AlbumSort::ByGenre.
    // ByYear lists the newest first.
    virtual QCoro::Task<Result<QList<AlbumPtr>>> getAlbumList(AlbumSort sort, int size, int offset, QString genre = {});
    virtual QCoro::Task<Result<QList<Genre>>> getGenres();
    virtual QCoro::Task<Result<Starred>> getStarred();
    // star / unstar with "id", "albumId" or "artistId" by the kind of item.
    virtual QCoro::Task<Result<void>> setStarred(ItemKind kind, QString id, bool starred);
    // setRating; 0 clears the rating.
    virtual QCoro::Task<Result<void>> setRating(QString id, int rating);
    virtual QCoro::Task<Result<QList<TrackPtr>>> getRandomSongs(int size);
    // search3's artists and albums (kSearchCount of each) for the query as typed.
    static constexpr int kSearchCount = 20;
    virtual QCoro::Task<Result<SearchFindings>> search(QString query);

    // OpenSubsonic getLyricsBySongId (servers that announce "songLyrics"): the song's synced
    // lyrics when the server has any, else its plain ones; empty lyrics when it has none.
    virtual QCoro::Task<Result<Lyrics>> getLyricsBySongId(QString id);
    // getLyrics by artist and title: plain text, or LRC text, which is read as such; empty
    // lyrics when the server has none (also when its answer leaves "lyrics" out, as Supysonic's
    // does then).
    virtual QCoro::Task<Result<Lyrics>> getLyrics(QString artist, QString title);

    // getCoverArt for a cover `size` pixels across: the answer as it came (a picture, or a
    // Subsonic error document).
    virtual QCoro::Task<HttpResult> getCoverArt(QString coverId, int size);

    // getAlbumList2's "type" for a sort.
    static QString typeOf(AlbumSort sort);

private:
    HttpClient& m_http;
    const ServerKindStore& m_kinds;
};
