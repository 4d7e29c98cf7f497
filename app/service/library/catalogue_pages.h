#pragma once

#include "model/record_refs.h"
#include "service/library/browse_cubit.h"
#include "service/library/catalogue_models.h"

#include <QCoroQmlTask>

// The holders of the Browse pages; each page creates its own (see BrowseCubit).

// The albums in one order, a page of kPageSize at a time as the view asks for more
// (`fetchMore`). An album the server lists again on a later page (the list changed between the
// pages) is shown once.
class AlbumListCubit : public BrowseCubit {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AlbumSorts::AlbumSort sort READ sort WRITE setSort NOTIFY sortChanged)
    Q_PROPERTY(QString genre READ genre WRITE setGenre NOTIFY genreChanged) // for AlbumSort.ByGenre
    Q_PROPERTY(AlbumListModel* albums READ albums CONSTANT)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY pagingChanged)
    Q_PROPERTY(bool fetchingMore READ fetchingMore NOTIFY pagingChanged)
public:
    static constexpr int kPageSize = 100;

    explicit AlbumListCubit(QObject* parent = nullptr) : BrowseCubit(parent) { }

    AlbumSort sort() const { return m_sort; }
    void setSort(AlbumSort sort);
    QString genre() const { return m_genre; }
    void setGenre(const QString& genre);
    AlbumListModel* albums() { return &m_albums; }
    bool hasMore() const { return m_hasMore; }
    bool fetchingMore() const { return m_fetchingMore; }

    // The first page.
    QCoro::Task<> loadTask() override;
    // The next page after those shown; nothing while one is on its way or after the last.
    QCoro::Task<> fetchMoreTask();
    Q_INVOKABLE void fetchMore() { fetchMoreTask(); }

Q_SIGNALS:
    void sortChanged();
    void genreChanged();
    void pagingChanged();

private:
    // The albums shown with `page` after them, each album once.
    void append(const QList<AlbumPtr>& page, bool replace);
    void setPaging(bool hasMore, bool fetchingMore);

    AlbumSort m_sort = AlbumSort::Newest;
    QString m_genre;
    AlbumListModel m_albums;
    int m_nextOffset = 0; // where the next page starts in the server's list
    bool m_hasMore = false;
    bool m_fetchingMore = false;
};

// Every artist, A to Z as the server's index lists them (articles such as "The" ignored).
class ArtistsCubit : public BrowseCubit {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ArtistListModel* artists READ artists CONSTANT)
    Q_PROPERTY(QStringList letters READ letters NOTIFY lettersChanged) // the index's letters, in order
public:
    explicit ArtistsCubit(QObject* parent = nullptr) : BrowseCubit(parent) { }
    ArtistListModel* artists() { return &m_artists; }
    QStringList letters() const { return m_letters; }
    QCoro::Task<> loadTask() override;

Q_SIGNALS:
    void lettersChanged();

private:
    ArtistListModel m_artists;
    QStringList m_letters;
};

// One artist and the artist's albums, oldest first.
class ArtistCubit : public BrowseCubit {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString artistId READ artistId WRITE setArtistId NOTIFY artistIdChanged)
    Q_PROPERTY(QString name READ name NOTIFY stateChanged)
    Q_PROPERTY(int albumCount READ albumCount NOTIFY stateChanged)
    Q_PROPERTY(QString coverArt READ coverArt NOTIFY stateChanged)
    Q_PROPERTY(bool starred READ starred NOTIFY stateChanged)
    Q_PROPERTY(AlbumListModel* albums READ albums CONSTANT)
public:
    explicit ArtistCubit(QObject* parent = nullptr) : BrowseCubit(parent) { }
    QString artistId() const { return m_artistId; }
    void setArtistId(const QString& id);
    QString name() const { return m_artist ? m_artist->name : QString(); }
    int albumCount() const { return m_artist ? m_artist->albumCount : 0; }
    QString coverArt() const { return m_artist ? m_artist->coverArt : QString(); }
    bool starred() const { return m_artist && m_artist->starred; }
    AlbumListModel* albums() { return &m_albums; }
    QCoro::Task<> loadTask() override;

    // Every song of the artist's albums, album after album in the order shown, as one
    // playlistRef for the player (the server's answer, else what the library kept).
    QCoro::Task<PlaylistRef> allSongsTask();
    Q_INVOKABLE QCoro::QmlTask allSongs() { return allSongsTask(); }

Q_SIGNALS:
    void artistIdChanged();

private:
    QString m_artistId;
    ArtistPtr m_artist;
    AlbumListModel m_albums;
};

// One album and its songs, by disc and track.
class AlbumCubit : public BrowseCubit {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString albumId READ albumId WRITE setAlbumId NOTIFY albumIdChanged)
    Q_PROPERTY(QString name READ name NOTIFY stateChanged)
    Q_PROPERTY(QString artist READ artist NOTIFY stateChanged)
    Q_PROPERTY(QString artistId READ artistId NOTIFY stateChanged)
    Q_PROPERTY(QString coverArt READ coverArt NOTIFY stateChanged)
    Q_PROPERTY(QString genre READ genre NOTIFY stateChanged)
    Q_PROPERTY(int year READ year NOTIFY stateChanged)
    Q_PROPERTY(int durationSeconds READ durationSeconds NOTIFY stateChanged)
    Q_PROPERTY(bool starred READ starred NOTIFY stateChanged)
    Q_PROPERTY(int rating READ rating NOTIFY stateChanged)
    Q_PROPERTY(int discCount READ discCount NOTIFY stateChanged)
    Q_PROPERTY(TrackListModel* tracks READ tracks CONSTANT)
    // The songs as a playlist, for Play, Shuffle, Download All and the rows.
    Q_PROPERTY(PlaylistRef playlist READ playlist NOTIFY stateChanged)
public:
    explicit AlbumCubit(QObject* parent = nullptr) : BrowseCubit(parent) { }
    QString albumId() const { return m_albumId; }
    void setAlbumId(const QString& id);
    QString name() const { return m_album ? m_album->name : QString(); }
    QString artist() const { return m_album ? m_album->artist : QString(); }
    QString artistId() const { return m_album ? m_album->artistId : QString(); }
    QString coverArt() const { return m_album ? m_album->coverArt : QString(); }
    QString genre() const { return m_album ? m_album->genre : QString(); }
    int year() const { return m_album ? m_album->year : 0; }
    int durationSeconds() const;
    bool starred() const { return m_album && m_album->starred; }
    int rating() const { return m_album ? m_album->rating : 0; }
    int discCount() const;
    TrackListModel* tracks() { return &m_tracks; }
    PlaylistRef playlist() const { return PlaylistRef(m_playlist); }
    QCoro::Task<> loadTask() override;

    // The album's songs in the order shown (disc, then track).
    static QList<TrackPtr> inAlbumOrder(QList<TrackPtr> tracks);

Q_SIGNALS:
    void albumIdChanged();

private:
    void show(const AlbumPage& page);

    QString m_albumId;
    AlbumPtr m_album;
    TrackListModel m_tracks;
    PlaylistPtr m_playlist;
};

// The server's genres with their album and song counts.
class GenresCubit : public BrowseCubit {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(GenreListModel* genres READ genres CONSTANT)
public:
    explicit GenresCubit(QObject* parent = nullptr) : BrowseCubit(parent) { }
    GenreListModel* genres() { return &m_genres; }
    QCoro::Task<> loadTask() override;

private:
    GenreListModel m_genres;
};

// What the user starred: songs, albums and artists.
class FavouritesCubit : public BrowseCubit {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ArtistListModel* artists READ artists CONSTANT)
    Q_PROPERTY(AlbumListModel* albums READ albums CONSTANT)
    Q_PROPERTY(TrackListModel* tracks READ tracks CONSTANT)
    // The starred songs as a playlist, for the rows and Play.
    Q_PROPERTY(PlaylistRef playlist READ playlist NOTIFY stateChanged)
public:
    explicit FavouritesCubit(QObject* parent = nullptr) : BrowseCubit(parent) { }
    ArtistListModel* artists() { return &m_artists; }
    AlbumListModel* albums() { return &m_albums; }
    TrackListModel* tracks() { return &m_tracks; }
    PlaylistRef playlist() const { return PlaylistRef(m_playlist); }
    QCoro::Task<> loadTask() override;

private:
    ArtistListModel m_artists;
    AlbumListModel m_albums;
    TrackListModel m_tracks;
    PlaylistPtr m_playlist;
};

// The artists and albums a search finds, shown above its songs. Each `search` replaces the one
// before; an empty query shows nothing.
class CatalogueSearchCubit : public BrowseCubit {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(ArtistListModel* artists READ artists CONSTANT)
    Q_PROPERTY(AlbumListModel* albums READ albums CONSTANT)
public:
    explicit CatalogueSearchCubit(QObject* parent = nullptr) : BrowseCubit(parent) { }
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    ArtistListModel* artists() { return &m_artists; }
    AlbumListModel* albums() { return &m_albums; }
    QCoro::Task<> loadTask() override;

Q_SIGNALS:
    void queryChanged();

private:
    QString m_query;
    ArtistListModel m_artists;
    AlbumListModel m_albums;
};
