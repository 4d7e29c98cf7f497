#pragma once

#include "model/catalogue.h"

#include <QSqlDatabase>

#include <optional>

// What the local library keeps of the catalogue, read and written on the database's thread
// (LibraryDatabase::run). Every value from the server goes in as a bound parameter. Each
// answer replaces what it covers: the artist index all artists listed, an artist its albums, an
// album its songs, a page of an album list its places, getStarred2 every star. A closed
// database reads as empty and takes no writes.
namespace catalogue_store {

// The key of an album list in the store: its sort, and the genre for ByGenre.
QString listKey(AlbumSort sort, const QString& genre = {});

bool saveArtistIndex(QSqlDatabase& db, const ArtistIndex& index);
QList<ArtistPtr> loadArtists(QSqlDatabase& db);

bool saveArtistPage(QSqlDatabase& db, const ArtistPage& page);
std::optional<ArtistPage> loadArtistPage(QSqlDatabase& db, const QString& artistId);

bool saveAlbumPage(QSqlDatabase& db, const AlbumPage& page);
std::optional<AlbumPage> loadAlbumPage(QSqlDatabase& db, const QString& albumId);

// The albums at `offset`.. of a list as the server gave them for a page of `size`; an answer
// shorter than the page ends the list there.
bool saveAlbumList(QSqlDatabase& db, const QString& list, int offset, int size, const QList<AlbumPtr>& albums);
QList<AlbumPtr> loadAlbumList(QSqlDatabase& db, const QString& list, int offset, int size);

bool saveGenres(QSqlDatabase& db, const QList<Genre>& genres);
QList<Genre> loadGenres(QSqlDatabase& db);

bool saveStarred(QSqlDatabase& db, const Starred& starred);
Starred loadStarred(QSqlDatabase& db);

// One item's star and rating, as the user just set them.
bool setStarred(QSqlDatabase& db, ItemKind kind, const QString& id, bool starred);
bool setRating(QSqlDatabase& db, ItemKind kind, const QString& id, int rating);
// Whether the library knows the item as starred.
bool isStarred(QSqlDatabase& db, ItemKind kind, const QString& id);

// Songs seen anywhere (random mixes and the like), with their stars.
bool saveTracks(QSqlDatabase& db, const QList<TrackPtr>& tracks);

} // namespace catalogue_store
