#include "service/library/catalogue_repository.h"

#include "app_context.h"
#include "service/api/subsonic/subsonic_catalogue_api.h"
#include "service/library/catalogue_store.h"

CatalogueRepository::CatalogueRepository(SubsonicCatalogueApi& api, LibraryDatabase& database, DatabasePath path,
                                         QObject* parent)
    : QObject(parent), m_api(api), m_database(database), m_path(std::move(path))
{
}

namespace {
// A list read from the library, or none when it is empty.
template <typename List>
std::optional<List> unlessEmpty(List list)
{
    if (list.isEmpty()) return std::nullopt;
    return list;
}
} // namespace

CatalogueRepository* CatalogueRepository::create(QQmlEngine*, QJSEngine*)
{
    return AppContext::provide(AppContext::get().catalogueRepository);
}

QCoro::Task<std::optional<ArtistIndex>> CatalogueRepository::cachedArtists()
{
    return onLibrary<std::optional<ArtistIndex>>([](QSqlDatabase& db) -> std::optional<ArtistIndex> {
        QList<ArtistPtr> artists = catalogue_store::loadArtists(db);
        if (artists.isEmpty()) return std::nullopt;
        return ArtistIndex{QString(), std::move(artists)};
    });
}

QCoro::Task<Result<ArtistIndex>> CatalogueRepository::fetchArtists()
{
    Result<ArtistIndex> answer = co_await m_api.getArtists();
    keep<ArtistIndex>(answer, catalogue_store::saveArtistIndex);
    co_return answer;
}

QCoro::Task<std::optional<ArtistPage>> CatalogueRepository::cachedArtist(QString id)
{
    return onLibrary<std::optional<ArtistPage>>(
        [id](QSqlDatabase& db) { return catalogue_store::loadArtistPage(db, id); });
}

QCoro::Task<Result<ArtistPage>> CatalogueRepository::fetchArtist(QString id)
{
    Result<ArtistPage> answer = co_await m_api.getArtist(id);
    keep<ArtistPage>(answer, catalogue_store::saveArtistPage);
    co_return answer;
}

QCoro::Task<std::optional<AlbumPage>> CatalogueRepository::cachedAlbum(QString id)
{
    return onLibrary<std::optional<AlbumPage>>(
        [id](QSqlDatabase& db) { return catalogue_store::loadAlbumPage(db, id); });
}

QCoro::Task<Result<AlbumPage>> CatalogueRepository::fetchAlbum(QString id)
{
    Result<AlbumPage> answer = co_await m_api.getAlbum(id);
    keep<AlbumPage>(answer, catalogue_store::saveAlbumPage);
    co_return answer;
}

QCoro::Task<std::optional<QList<AlbumPtr>>> CatalogueRepository::cachedAlbumList(AlbumSort sort, QString genre,
                                                                                 int offset, int size)
{
    const QString list = catalogue_store::listKey(sort, genre);
    return onLibrary<std::optional<QList<AlbumPtr>>>([list, offset, size](QSqlDatabase& db) {
        return unlessEmpty(catalogue_store::loadAlbumList(db, list, offset, size));
    });
}

QCoro::Task<Result<QList<AlbumPtr>>> CatalogueRepository::fetchAlbumList(AlbumSort sort, QString genre, int offset,
                                                                         int size)
{
    Result<QList<AlbumPtr>> answer = co_await m_api.getAlbumList(sort, size, offset, genre);
    // A random list is new every time: nothing to keep of its order.
    if (sort != AlbumSort::Random) {
        const QString list = catalogue_store::listKey(sort, genre);
        keep<QList<AlbumPtr>>(answer, [list, offset, size](QSqlDatabase& db, const QList<AlbumPtr>& albums) {
            return catalogue_store::saveAlbumList(db, list, offset, size, albums);
        });
    }
    co_return answer;
}

QCoro::Task<std::optional<QList<Genre>>> CatalogueRepository::cachedGenres()
{
    return onLibrary<std::optional<QList<Genre>>>(
        [](QSqlDatabase& db) { return unlessEmpty(catalogue_store::loadGenres(db)); });
}

QCoro::Task<Result<QList<Genre>>> CatalogueRepository::fetchGenres()
{
    Result<QList<Genre>> answer = co_await m_api.getGenres();
    keep<QList<Genre>>(answer, catalogue_store::saveGenres);
    co_return answer;
}

QCoro::Task<std::optional<Starred>> CatalogueRepository::cachedStarred()
{
    return onLibrary<std::optional<Starred>>([](QSqlDatabase& db) -> std::optional<Starred> {
        Starred starred = catalogue_store::loadStarred(db);
        if (starred.artists.isEmpty() && starred.albums.isEmpty() && starred.tracks.isEmpty()) return std::nullopt;
        return starred;
    });
}

QCoro::Task<bool> CatalogueRepository::cachedStar(ItemKind kind, QString id)
{
    return onLibrary<bool>([kind, id](QSqlDatabase& db) { return catalogue_store::isStarred(db, kind, id); });
}

QCoro::Task<Result<Starred>> CatalogueRepository::fetchStarred()
{
    Result<Starred> answer = co_await m_api.getStarred();
    keep<Starred>(answer, catalogue_store::saveStarred);
    co_return answer;
}

QCoro::Task<Result<void>> CatalogueRepository::setStarred(ItemKind kind, QString id, bool starred)
{
    Result<void> answer = co_await m_api.setStarred(kind, id, starred);
    if (answer.isOk())
        keep<bool>(Result<bool>::ok(starred), [kind, id](QSqlDatabase& db, const bool& on) {
            return catalogue_store::setStarred(db, kind, id, on);
        });
    co_return answer;
}

QCoro::Task<Result<void>> CatalogueRepository::setRating(ItemKind kind, QString id, int rating)
{
    Result<void> answer = co_await m_api.setRating(id, rating);
    if (answer.isOk())
        keep<int>(Result<int>::ok(rating), [kind, id](QSqlDatabase& db, const int& value) {
            return catalogue_store::setRating(db, kind, id, value);
        });
    co_return answer;
}

QCoro::Task<Result<QList<TrackPtr>>> CatalogueRepository::randomSongs(int size)
{
    Result<QList<TrackPtr>> answer = co_await m_api.getRandomSongs(size);
    keep<QList<TrackPtr>>(answer, catalogue_store::saveTracks);
    co_return answer;
}

QCoro::Task<Result<SearchFindings>> CatalogueRepository::search(QString query)
{
    return m_api.search(std::move(query));
}
