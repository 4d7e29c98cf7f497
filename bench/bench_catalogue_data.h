#pragma once

#include "model/catalogue.h"
#include "model/remote_file.h"

#include <QString>

#include <memory>

// The large catalogue the Browse benchmarks measure: 2,000 artists of 5 albums of 10 songs
// (10,000 albums, 100,000 songs). Artist `a` is listed under the letter A + a % 26; album `n`
// belongs to artist n / 5 and is the n-th of the "Recently added" list.
namespace bench_data {

constexpr int kArtists = 2000, kAlbumsPerArtist = 5, kSongsPerAlbum = 10, kPage = 100;
constexpr int kAlbums = kArtists * kAlbumsPerArtist;

inline QString letterOf(int artist) { return QString(QChar(u'A' + artist % 26)); }

inline ArtistPtr artistAt(int a)
{
    auto artist = std::make_shared<Artist>();
    artist->id = QStringLiteral("ar-%1").arg(a);
    artist->name = letterOf(a) + QStringLiteral(" Artist %1").arg(a);
    artist->indexLetter = letterOf(a);
    artist->albumCount = kAlbumsPerArtist;
    artist->coverArt = artist->id;
    return artist;
}

inline AlbumPtr albumAt(int n)
{
    const int a = n / kAlbumsPerArtist;
    auto album = std::make_shared<Album>();
    album->id = QStringLiteral("al-%1").arg(n);
    album->name = QStringLiteral("Album %1").arg(n);
    album->artist = QStringLiteral("Artist %1").arg(a);
    album->artistId = QStringLiteral("ar-%1").arg(a);
    album->coverArt = album->id;
    album->year = 1960 + n % 60;
    album->songCount = kSongsPerAlbum;
    album->durationSeconds = kSongsPerAlbum * 200;
    return album;
}

inline TrackPtr trackAt(const Album& album, int n, int s)
{
    auto track = std::make_shared<Track>();
    const QString id = QStringLiteral("so-%1-%2").arg(n).arg(s);
    track->song = std::make_shared<const Song>(
        id, QStringLiteral("Song %1").arg(s), album.artist, album.name, album.coverArt,
        QList<RemoteFilePtr>{std::make_shared<const RemoteFile>(id, QStringLiteral("flac"))});
    track->albumId = album.id;
    track->artistId = album.artistId;
    track->track = s + 1;
    track->disc = 1;
    track->durationSeconds = 200;
    track->suffix = QStringLiteral("flac");
    return track;
}

} // namespace bench_data
