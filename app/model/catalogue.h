#pragma once

#include "model/song.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QtQml/qqmlregistration.h>

#include <memory>

// The server's whole catalogue as the Browse pages show it: artists, albums, the songs of an
// album with their place in it, genres. Immutable; shared by pointer. `starred` and `rating`
// are the logged-in user's own (false and 0 when not given).

struct Artist {
    QString id;
    QString name;
    int albumCount = 0;
    QString coverArt; // cover id, empty when none
    QString indexLetter; // the letter of the server's index it is listed under ("#" and the like too)
    bool starred = false;
    int rating = 0;
};
using ArtistPtr = std::shared_ptr<const Artist>;

struct Album {
    QString id;
    QString name;
    QString artist;
    QString artistId;
    QString coverArt;
    QString genre;
    int year = 0;
    int songCount = 0;
    int durationSeconds = 0;
    bool starred = false;
    int rating = 0;
};
using AlbumPtr = std::shared_ptr<const Album>;

// A song with what the catalogue says of it besides what the player needs: its place on its
// album, its length, and the user's star and rating.
struct Track {
    SongPtr song;
    QString albumId;
    QString artistId;
    int track = 0;
    int disc = 0;
    int durationSeconds = 0;
    int year = 0;
    QString genre;
    QString suffix;
    bool starred = false;
    int rating = 0;
};
using TrackPtr = std::shared_ptr<const Track>;

struct Genre {
    QString name;
    int albumCount = 0;
    int songCount = 0;
};

// getArtists: every artist in the server's order (by index letter, articles ignored).
struct ArtistIndex {
    QString ignoredArticles; // space-separated, as the server gives them
    QList<ArtistPtr> artists;
};

// getArtist: the artist and its albums.
struct ArtistPage {
    ArtistPtr artist;
    QList<AlbumPtr> albums;
};

// getAlbum: the album and its songs, in the server's order.
struct AlbumPage {
    AlbumPtr album;
    QList<TrackPtr> tracks;
};

// getStarred2: what the user starred.
struct Starred {
    QList<ArtistPtr> artists;
    QList<AlbumPtr> albums;
    QList<TrackPtr> tracks;
};

// search3's artists and albums.
struct SearchFindings {
    QList<ArtistPtr> artists;
    QList<AlbumPtr> albums;
};

// What a star or a rating is given to. QML reads it as ItemKind.Song, .Album, .Artist.
namespace ItemKinds {
Q_NAMESPACE
QML_NAMED_ELEMENT(ItemKind)
enum class ItemKind { Song, Album, Artist };
Q_ENUM_NS(ItemKind)
} // namespace ItemKinds
using ItemKind = ItemKinds::ItemKind;

// The orders of the album lists (getAlbumList2's "type"). QML reads them as AlbumSort.Newest, ...
namespace AlbumSorts {
Q_NAMESPACE
QML_NAMED_ELEMENT(AlbumSort)
enum class AlbumSort {
    Newest,
    Recent,
    Frequent,
    Highest,
    Random,
    AlphabeticalByName,
    AlphabeticalByArtist,
    ByYear,
    ByGenre,
};
Q_ENUM_NS(AlbumSort)
} // namespace AlbumSorts
using AlbumSort = AlbumSorts::AlbumSort;
