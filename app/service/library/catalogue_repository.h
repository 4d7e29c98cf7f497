#pragma once

#include "model/catalogue.h"
#include "service/library/library_database.h"
#include "util/result.h"

#include <QObject>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class SubsonicCatalogueApi;

// The catalogue of the server for the Browse pages: what was seen before comes from the local
// library at once (`cached...`), what the server says now comes through `fetch...`, and every
// answer is kept in the library, replacing what it covers. The library's file belongs to the
// server and user of the moment (`DatabasePath`, asked before every step: log-in, log-out and a
// new address need nothing rebuilt).
//
// QML sees it as the singleton CatalogueRepository, which the Browse pages hand to the state
// holders they create.
class CatalogueRepository : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using DatabasePath = std::function<QString()>;

    CatalogueRepository(SubsonicCatalogueApi& api, LibraryDatabase& database, DatabasePath path,
                        QObject* parent = nullptr);
    static CatalogueRepository* create(QQmlEngine*, QJSEngine*);

    // What was seen before: none when the library holds nothing of it.
    QCoro::Task<std::optional<ArtistIndex>> cachedArtists();
    QCoro::Task<Result<ArtistIndex>> fetchArtists();
    QCoro::Task<std::optional<ArtistPage>> cachedArtist(QString id);
    QCoro::Task<Result<ArtistPage>> fetchArtist(QString id);
    QCoro::Task<std::optional<AlbumPage>> cachedAlbum(QString id);
    QCoro::Task<Result<AlbumPage>> fetchAlbum(QString id);
    QCoro::Task<std::optional<QList<AlbumPtr>>> cachedAlbumList(AlbumSort sort, QString genre, int offset, int size);
    QCoro::Task<Result<QList<AlbumPtr>>> fetchAlbumList(AlbumSort sort, QString genre, int offset, int size);
    QCoro::Task<std::optional<QList<Genre>>> cachedGenres();
    QCoro::Task<Result<QList<Genre>>> fetchGenres();
    QCoro::Task<std::optional<Starred>> cachedStarred();
    QCoro::Task<Result<Starred>> fetchStarred();
    // Whether the library knows the item as starred (false when it never saw it).
    QCoro::Task<bool> cachedStar(ItemKind kind, QString id);

    // Sent to the server; kept in the library once it agreed.
    QCoro::Task<Result<void>> setStarred(ItemKind kind, QString id, bool starred);
    QCoro::Task<Result<void>> setRating(ItemKind kind, QString id, int rating);
    QCoro::Task<Result<QList<TrackPtr>>> randomSongs(int size);
    // The artists and albums a search finds (nothing kept).
    QCoro::Task<Result<SearchFindings>> search(QString query);

    LibraryDatabase& database() { return m_database; }

private:
    // Work on the library of the current server and user.
    template <typename T>
    QCoro::Task<T> onLibrary(std::function<T(QSqlDatabase&)> work)
    {
        m_database.usePath(m_path ? m_path() : QString());
        return m_database.run<T>(std::move(work));
    }
    // Keeps what an answer holds (without waiting for the disk).
    template <typename T>
    void keep(const Result<T>& answer, std::function<bool(QSqlDatabase&, const T&)> save)
    {
        if (!answer.isOk()) return;
        m_database.usePath(m_path ? m_path() : QString());
        m_database.run<bool>(
            [value = answer.value(), save = std::move(save)](QSqlDatabase& db) { return save(db, value); });
    }

    SubsonicCatalogueApi& m_api;
    LibraryDatabase& m_database;
    DatabasePath m_path;
};
