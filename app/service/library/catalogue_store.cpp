#include "service/library/catalogue_store.h"

#include "util/logging.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <limits>

namespace catalogue_store {

namespace {

int kindNumber(ItemKind kind)
{
    switch (kind) {
    case ItemKind::Song: return 0;
    case ItemKind::Album: return 1;
    case ItemKind::Artist: return 2;
    }
    return 0;
}

// A value as it is bound: a text is never NULL (an absent text from the server is empty).
template <typename V>
QVariant bindable(const V& value)
{
    return QVariant::fromValue(value);
}
QVariant bindable(const QString& value) { return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value); }
QVariant bindable(const QVariant& value) { return value; }

// A statement prepared once and run for each row: values bound in order.
class Statement {
public:
    Statement(QSqlDatabase& db, const QString& sql) : m_query(db)
    {
        m_query.setForwardOnly(true);
        m_ok = m_query.prepare(sql);
        if (!m_ok) qCWarning(lcLibrary) << "cannot prepare" << sql << m_query.lastError().text();
    }
    template <typename... V>
    bool run(const V&... values)
    {
        if (!m_ok) return false;
        int i = 0;
        (m_query.bindValue(i++, bindable(values)), ...);
        if (!m_query.exec()) {
            qCWarning(lcLibrary) << "a library statement failed:" << m_query.lastError().text();
            return false;
        }
        return true;
    }
    QSqlQuery& query() { return m_query; }

private:
    QSqlQuery m_query;
    bool m_ok = false;
};

// A transaction that is rolled back unless committed.
class Transaction {
public:
    explicit Transaction(QSqlDatabase& db) : m_db(db) { m_open = db.isOpen() && db.transaction(); }
    ~Transaction()
    {
        if (m_open) m_db.rollback();
    }
    bool open() const { return m_open; }
    bool commit(bool ok)
    {
        if (!m_open) return false;
        m_open = false;
        if (!ok) {
            m_db.rollback();
            return false;
        }
        if (m_db.commit()) return true;
        qCWarning(lcLibrary) << "a library change could not be saved:" << m_db.lastError().text();
        m_db.rollback();
        return false;
    }

private:
    QSqlDatabase& m_db;
    bool m_open = false;
};

// Sets the stars and ratings of the records written.
class Marks {
public:
    explicit Marks(QSqlDatabase& db)
        : m_star(db, QStringLiteral("INSERT OR IGNORE INTO stars (kind, id) VALUES (?, ?)")),
          m_unstar(db, QStringLiteral("DELETE FROM stars WHERE kind = ? AND id = ?")),
          m_rate(db, QStringLiteral("INSERT OR REPLACE INTO ratings (kind, id, rating) VALUES (?, ?, ?)")),
          m_unrate(db, QStringLiteral("DELETE FROM ratings WHERE kind = ? AND id = ?"))
    {
    }
    bool set(ItemKind kind, const QString& id, bool starred, int rating)
    {
        const int k = kindNumber(kind);
        const bool star = starred ? m_star.run(k, id) : m_unstar.run(k, id);
        const bool rate = rating > 0 ? m_rate.run(k, id, rating) : m_unrate.run(k, id);
        return star && rate;
    }

private:
    Statement m_star, m_unstar, m_rate, m_unrate;
};

const QString kArtistColumns = QStringLiteral(
    "a.id, a.name, a.album_count, a.cover_art, a.index_letter, s.id IS NOT NULL, COALESCE(r.rating, 0) FROM artists a "
    "LEFT JOIN stars s ON s.kind = 2 AND s.id = a.id LEFT JOIN ratings r ON r.kind = 2 AND r.id = a.id");
const QString kAlbumColumns = QStringLiteral(
    "a.id, a.name, a.artist, a.artist_id, a.cover_art, a.genre, a.year, a.song_count, a.duration, s.id IS NOT NULL, "
    "COALESCE(r.rating, 0) FROM albums a LEFT JOIN stars s ON s.kind = 1 AND s.id = a.id LEFT JOIN ratings r ON "
    "r.kind = 1 AND r.id = a.id");
const QString kSongColumns = QStringLiteral(
    "t.id, t.title, t.album, t.album_id, t.artist, t.artist_id, t.cover_art, t.suffix, t.track, t.disc, t.duration, "
    "t.year, t.genre, s.id IS NOT NULL, COALESCE(r.rating, 0) FROM songs t LEFT JOIN stars s ON s.kind = 0 AND s.id "
    "= t.id LEFT JOIN ratings r ON r.kind = 0 AND r.id = t.id");

ArtistPtr artistAt(const QSqlQuery& q)
{
    auto a = std::make_shared<Artist>();
    a->id = q.value(0).toString();
    a->name = q.value(1).toString();
    a->albumCount = q.value(2).toInt();
    a->coverArt = q.value(3).toString();
    a->indexLetter = q.value(4).toString();
    a->starred = q.value(5).toBool();
    a->rating = q.value(6).toInt();
    return a;
}

AlbumPtr albumAt(const QSqlQuery& q)
{
    auto a = std::make_shared<Album>();
    a->id = q.value(0).toString();
    a->name = q.value(1).toString();
    a->artist = q.value(2).toString();
    a->artistId = q.value(3).toString();
    a->coverArt = q.value(4).toString();
    a->genre = q.value(5).toString();
    a->year = q.value(6).toInt();
    a->songCount = q.value(7).toInt();
    a->durationSeconds = q.value(8).toInt();
    a->starred = q.value(9).toBool();
    a->rating = q.value(10).toInt();
    return a;
}

TrackPtr trackAt(const QSqlQuery& q)
{
    auto t = std::make_shared<Track>();
    const QString id = q.value(0).toString();
    t->suffix = q.value(7).toString();
    QList<RemoteFilePtr> files;
    if (!t->suffix.isEmpty()) files.append(std::make_shared<const RemoteFile>(id, t->suffix));
    t->song = std::make_shared<const Song>(id, q.value(1).toString(), q.value(4).toString(), q.value(2).toString(),
                                           q.value(6).toString(), std::move(files));
    t->albumId = q.value(3).toString();
    t->artistId = q.value(5).toString();
    t->track = q.value(8).toInt();
    t->disc = q.value(9).toInt();
    t->durationSeconds = q.value(10).toInt();
    t->year = q.value(11).toInt();
    t->genre = q.value(12).toString();
    t->starred = q.value(13).toBool();
    t->rating = q.value(14).toInt();
    return t;
}

template <typename Ptr, typename Read, typename... V>
QList<Ptr> select(QSqlDatabase& db, const QString& sql, Read read, const V&... values)
{
    QList<Ptr> out;
    if (!db.isOpen()) return out;
    Statement statement(db, sql);
    if (!statement.run(values...)) return out;
    QSqlQuery& q = statement.query();
    while (q.next()) out.append(read(q));
    return out;
}

// Writes artists (their place in the index untouched: `position` only when given).
class ArtistWriter {
public:
    explicit ArtistWriter(QSqlDatabase& db)
        : m_marks(db),
          m_upsert(db,
                   QStringLiteral("INSERT INTO artists (id, name, album_count, cover_art, index_letter, position) "
                                  "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET name = excluded.name, "
                                  "album_count = excluded.album_count, cover_art = excluded.cover_art, "
                                  "index_letter = CASE WHEN excluded.position IS NULL THEN index_letter ELSE "
                                  "excluded.index_letter END, position = COALESCE(excluded.position, position)"))
    {
    }
    bool write(const Artist& a, std::optional<int> position = std::nullopt)
    {
        const QVariant place = position ? QVariant(*position) : QVariant(QMetaType::fromType<int>());
        return m_upsert.run(a.id, a.name, a.albumCount, a.coverArt, a.indexLetter, place) &&
            m_marks.set(ItemKind::Artist, a.id, a.starred, a.rating);
    }

private:
    Marks m_marks;
    Statement m_upsert;
};

class AlbumWriter {
public:
    explicit AlbumWriter(QSqlDatabase& db)
        : m_marks(db),
          m_upsert(
              db,
              QStringLiteral("INSERT INTO albums (id, name, artist, artist_id, cover_art, genre, year, song_count, "
                             "duration) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET name = "
                             "excluded.name, artist = excluded.artist, artist_id = excluded.artist_id, cover_art = "
                             "excluded.cover_art, genre = excluded.genre, year = excluded.year, song_count = "
                             "excluded.song_count, duration = excluded.duration"))
    {
    }
    bool write(const Album& a)
    {
        return m_upsert.run(a.id, a.name, a.artist, a.artistId, a.coverArt, a.genre, a.year, a.songCount,
                            a.durationSeconds) &&
            m_marks.set(ItemKind::Album, a.id, a.starred, a.rating);
    }

private:
    Marks m_marks;
    Statement m_upsert;
};

class TrackWriter {
public:
    explicit TrackWriter(QSqlDatabase& db)
        : m_marks(db),
          m_upsert(db,
                   QStringLiteral(
                       "INSERT INTO songs (id, title, album, album_id, artist, artist_id, cover_art, suffix, "
                       "track, disc, duration, year, genre, position) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                       "?, ?) ON CONFLICT (id) DO UPDATE SET title = excluded.title, album = excluded.album, "
                       "album_id = excluded.album_id, artist = excluded.artist, artist_id = excluded.artist_id, "
                       "cover_art = excluded.cover_art, suffix = excluded.suffix, track = excluded.track, disc = "
                       "excluded.disc, duration = excluded.duration, year = excluded.year, genre = "
                       "excluded.genre, position = CASE WHEN excluded.position < 0 THEN position ELSE "
                       "excluded.position END"))
    {
    }
    // `position`: the song's place on its album's page; -1 keeps the place it had.
    bool write(const Track& t, int position = -1)
    {
        const Song& s = *t.song;
        return m_upsert.run(s.id, s.title, s.albumTitle, t.albumId, s.artist, t.artistId, s.albumId, t.suffix, t.track,
                            t.disc, t.durationSeconds, t.year, t.genre, position) &&
            m_marks.set(ItemKind::Song, s.id, t.starred, t.rating);
    }

private:
    Marks m_marks;
    Statement m_upsert;
};

bool exec(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (q.exec(sql)) return true;
    qCWarning(lcLibrary) << "a library statement failed:" << q.lastError().text();
    return false;
}

} // namespace

QString listKey(AlbumSort sort, const QString& genre)
{
    return QString::number(int(sort)) + (sort == AlbumSort::ByGenre ? QLatin1Char(':') + genre : QString());
}

bool saveArtistIndex(QSqlDatabase& db, const ArtistIndex& index)
{
    Transaction t(db);
    if (!t.open()) return false;
    bool ok = exec(db, QStringLiteral("UPDATE artists SET position = NULL"));
    ArtistWriter writer(db);
    for (int i = 0; ok && i < index.artists.size(); ++i) ok = writer.write(*index.artists[i], i);
    // Artists the index no longer lists are gone from the server, unless a star still names them.
    ok = ok &&
        exec(db,
             QStringLiteral("DELETE FROM artists WHERE position IS NULL AND id NOT IN (SELECT id FROM stars WHERE "
                            "kind = 2)"));
    return t.commit(ok);
}

QList<ArtistPtr> loadArtists(QSqlDatabase& db)
{
    return select<ArtistPtr>(db,
                             QStringLiteral("SELECT ") + kArtistColumns +
                                 QStringLiteral(" WHERE a.position IS NOT NULL ORDER BY a.position"),
                             artistAt);
}

bool saveArtistPage(QSqlDatabase& db, const ArtistPage& page)
{
    Transaction t(db);
    if (!t.open()) return false;
    ArtistWriter artists(db);
    bool ok = artists.write(*page.artist);
    AlbumWriter albums(db);
    QSet<QString> ids;
    for (const AlbumPtr& album : page.albums) {
        ok = ok && albums.write(*album);
        ids.insert(album->id);
    }
    // The artist's albums the server no longer lists.
    const QList<AlbumPtr> before =
        select<AlbumPtr>(db, QStringLiteral("SELECT ") + kAlbumColumns + QStringLiteral(" WHERE a.artist_id = ?"),
                         albumAt, page.artist->id);
    Statement remove(db, QStringLiteral("DELETE FROM albums WHERE id = ?"));
    for (const AlbumPtr& album : before)
        if (!ids.contains(album->id)) ok = ok && remove.run(album->id);
    return t.commit(ok);
}

std::optional<ArtistPage> loadArtistPage(QSqlDatabase& db, const QString& artistId)
{
    const QList<ArtistPtr> artist = select<ArtistPtr>(
        db, QStringLiteral("SELECT ") + kArtistColumns + QStringLiteral(" WHERE a.id = ?"), artistAt, artistId);
    if (artist.isEmpty()) return std::nullopt;
    return ArtistPage{artist.first(),
                      select<AlbumPtr>(db,
                                       QStringLiteral("SELECT ") + kAlbumColumns +
                                           QStringLiteral(" WHERE a.artist_id = ? ORDER BY a.year, a.name"),
                                       albumAt, artistId)};
}

bool saveAlbumPage(QSqlDatabase& db, const AlbumPage& page)
{
    Transaction t(db);
    if (!t.open()) return false;
    bool ok = AlbumWriter(db).write(*page.album);
    Statement clear(db, QStringLiteral("DELETE FROM songs WHERE album_id = ?"));
    ok = ok && clear.run(page.album->id);
    TrackWriter tracks(db);
    for (int i = 0; ok && i < page.tracks.size(); ++i) {
        // A song of this page belongs to it, whatever album id it names.
        auto track = std::make_shared<Track>(*page.tracks[i]);
        track->albumId = page.album->id;
        ok = tracks.write(*track, i);
    }
    return t.commit(ok);
}

std::optional<AlbumPage> loadAlbumPage(QSqlDatabase& db, const QString& albumId)
{
    const QList<AlbumPtr> album = select<AlbumPtr>(
        db, QStringLiteral("SELECT ") + kAlbumColumns + QStringLiteral(" WHERE a.id = ?"), albumAt, albumId);
    if (album.isEmpty()) return std::nullopt;
    return AlbumPage{album.first(),
                     select<TrackPtr>(db,
                                      QStringLiteral("SELECT ") + kSongColumns +
                                          QStringLiteral(" WHERE t.album_id = ? ORDER BY t.position"),
                                      trackAt, albumId)};
}

bool saveAlbumList(QSqlDatabase& db, const QString& list, int offset, int size, const QList<AlbumPtr>& albums)
{
    Transaction t(db);
    if (!t.open()) return false;
    AlbumWriter writer(db);
    bool ok = true;
    for (const AlbumPtr& album : albums) ok = ok && writer.write(*album);
    // The page's places; a short page ends the list.
    Statement clear(db, QStringLiteral("DELETE FROM album_lists WHERE list = ? AND position >= ? AND position < ?"));
    const int end = albums.size() < size ? std::numeric_limits<int>::max() : offset + size;
    ok = ok && clear.run(list, offset, end);
    Statement place(db,
                    QStringLiteral("INSERT OR REPLACE INTO album_lists (list, position, album_id) VALUES (?, ?, ?)"));
    for (int i = 0; ok && i < albums.size(); ++i) ok = place.run(list, offset + i, albums[i]->id);
    return t.commit(ok);
}

QList<AlbumPtr> loadAlbumList(QSqlDatabase& db, const QString& list, int offset, int size)
{
    return select<AlbumPtr>(db,
                            QStringLiteral("SELECT ") + kAlbumColumns +
                                QStringLiteral(" JOIN album_lists l ON l.album_id = a.id WHERE l.list = ? AND "
                                               "l.position >= ? ORDER BY l.position LIMIT ?"),
                            albumAt, list, offset, size);
}

bool saveGenres(QSqlDatabase& db, const QList<Genre>& genres)
{
    Transaction t(db);
    if (!t.open()) return false;
    bool ok = exec(db, QStringLiteral("DELETE FROM genres"));
    Statement insert(db,
                     QStringLiteral("INSERT OR REPLACE INTO genres (name, album_count, song_count) VALUES (?, ?, ?)"));
    for (const Genre& g : genres) ok = ok && insert.run(g.name, g.albumCount, g.songCount);
    return t.commit(ok);
}

QList<Genre> loadGenres(QSqlDatabase& db)
{
    return select<Genre>(
        db, QStringLiteral("SELECT name, album_count, song_count FROM genres ORDER BY name COLLATE NOCASE"),
        [](const QSqlQuery& q) {
            return Genre{q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt()};
        });
}

bool saveStarred(QSqlDatabase& db, const Starred& starred)
{
    Transaction t(db);
    if (!t.open()) return false;
    bool ok = exec(db, QStringLiteral("DELETE FROM stars"));
    ArtistWriter artists(db);
    for (const ArtistPtr& a : starred.artists) ok = ok && artists.write(*a);
    AlbumWriter albums(db);
    for (const AlbumPtr& a : starred.albums) ok = ok && albums.write(*a);
    TrackWriter tracks(db);
    for (const TrackPtr& s : starred.tracks) ok = ok && tracks.write(*s);
    // (What getStarred2 lists is starred, whether or not its record says so.)
    Statement star(db, QStringLiteral("INSERT OR IGNORE INTO stars (kind, id) VALUES (?, ?)"));
    for (const ArtistPtr& a : starred.artists) ok = ok && star.run(kindNumber(ItemKind::Artist), a->id);
    for (const AlbumPtr& a : starred.albums) ok = ok && star.run(kindNumber(ItemKind::Album), a->id);
    for (const TrackPtr& s : starred.tracks) ok = ok && star.run(kindNumber(ItemKind::Song), s->song->id);
    return t.commit(ok);
}

Starred loadStarred(QSqlDatabase& db)
{
    Starred out;
    out.artists = select<ArtistPtr>(db,
                                    QStringLiteral("SELECT ") + kArtistColumns +
                                        QStringLiteral(" WHERE s.id IS NOT NULL ORDER BY a.name COLLATE NOCASE"),
                                    artistAt);
    out.albums = select<AlbumPtr>(db,
                                  QStringLiteral("SELECT ") + kAlbumColumns +
                                      QStringLiteral(" WHERE s.id IS NOT NULL ORDER BY a.name COLLATE NOCASE"),
                                  albumAt);
    out.tracks = select<TrackPtr>(db,
                                  QStringLiteral("SELECT ") + kSongColumns +
                                      QStringLiteral(" WHERE s.id IS NOT NULL ORDER BY t.title COLLATE NOCASE"),
                                  trackAt);
    return out;
}

bool setStarred(QSqlDatabase& db, ItemKind kind, const QString& id, bool starred)
{
    if (!db.isOpen()) return false;
    Statement s(db,
                starred ? QStringLiteral("INSERT OR IGNORE INTO stars (kind, id) VALUES (?, ?)")
                        : QStringLiteral("DELETE FROM stars WHERE kind = ? AND id = ?"));
    return s.run(kindNumber(kind), id);
}

bool setRating(QSqlDatabase& db, ItemKind kind, const QString& id, int rating)
{
    if (!db.isOpen()) return false;
    if (rating <= 0)
        return Statement(db, QStringLiteral("DELETE FROM ratings WHERE kind = ? AND id = ?")).run(kindNumber(kind), id);
    return Statement(db, QStringLiteral("INSERT OR REPLACE INTO ratings (kind, id, rating) VALUES (?, ?, ?)"))
        .run(kindNumber(kind), id, rating);
}

bool isStarred(QSqlDatabase& db, ItemKind kind, const QString& id)
{
    if (!db.isOpen()) return false;
    Statement s(db, QStringLiteral("SELECT 1 FROM stars WHERE kind = ? AND id = ?"));
    return s.run(kindNumber(kind), id) && s.query().next();
}

bool saveTracks(QSqlDatabase& db, const QList<TrackPtr>& tracks)
{
    Transaction t(db);
    if (!t.open()) return false;
    TrackWriter writer(db);
    bool ok = true;
    for (const TrackPtr& track : tracks) ok = ok && writer.write(*track);
    return t.commit(ok);
}

} // namespace catalogue_store
