/*
 * Loads the Browse pages: each loadTask() packs a cached read, a server fetch and a function that
 * fills the list models into a Load, and hands it to refresh(), which runs them in that order and
 * emits the state. Ids, sort and query are copied when a load starts, so setting them later
 * affects only the next load; the setters themselves start none. The album list adds paging on
 * top, sharing refresh()'s ticket so that a new load also cancels a further page. Albums and
 * favourites also build a playlist from the rows they show.
 */
#include "service/library/catalogue_pages.h"

#include "model/playlist.h"

#include <QSet>

#include <algorithm>

namespace {

// Keeps one song per track in the same order, so a row number in the list is also the position in
// the playlist.
QList<SongPtr> songsOf(const QList<TrackPtr>& tracks)
{
    QList<SongPtr> songs;
    songs.reserve(tracks.size());
    for (const TrackPtr& t : tracks) songs.append(t->song);
    return songs;
}

PlaylistPtr playlistOf(const QString& id, const QString& name, const QList<TrackPtr>& tracks)
{
    return std::make_shared<const Playlist>(id, name, std::nullopt, songsOf(tracks));
}

// An empty success rather than a failure, so a blank search ends as Loaded.
QCoro::Task<Result<SearchFindings>> nothingFound() { co_return Result<SearchFindings>::ok({}); }

} // namespace

// --- AlbumListCubit

void AlbumListCubit::setSort(AlbumSort sort)
{
    if (sort == m_sort) return;
    m_sort = sort;
    Q_EMIT sortChanged();
}

void AlbumListCubit::setGenre(const QString& genre)
{
    if (genre == m_genre) return;
    m_genre = genre;
    Q_EMIT genreChanged();
}

// Both flags share one signal, so they are set together and a listener never sees one new and one
// old.
void AlbumListCubit::setPaging(bool hasMore, bool fetchingMore)
{
    if (hasMore == m_hasMore && fetchingMore == m_fetchingMore) return;
    m_hasMore = hasMore;
    m_fetchingMore = fetchingMore;
    Q_EMIT pagingChanged();
}

// Albums already listed are skipped by id, since a list that shifts on the server between two
// fetches can repeat some: a, b, c followed by a page c, d gives a, b, c, d. Repeats within one
// page are dropped too.
void AlbumListCubit::append(const QList<AlbumPtr>& page, bool replace)
{
    QList<AlbumPtr> next = replace ? QList<AlbumPtr>() : m_albums.albums();
    QSet<QString> seen;
    for (const AlbumPtr& album : next) seen.insert(album->id);
    for (const AlbumPtr& album : page)
        if (!seen.contains(album->id)) {
            seen.insert(album->id);
            next.append(album);
        }
    m_albums.setAlbums(std::move(next));
}

QCoro::Task<> AlbumListCubit::loadTask()
{
    // Without a repository the load ends here, leaving the state and the rows as they were.
    if (!m_repository) co_return;
    QPointer<CatalogueRepository> repository = m_repository;
    const AlbumSort sort = m_sort;
    const QString genre = m_genre;
    // Blocks further pages until a first page is shown. It also clears the fetching flag of an
    // older fetchMoreTask(), which returns without clearing it once its ticket is out of date.
    setPaging(false, false);
    // A named local because refresh() takes it by reference; it lives in this coroutine until the
    // wait below ends.
    const Load<QList<AlbumPtr>> load{[=] { return repository->cachedAlbumList(sort, genre, 0, kPageSize); },
                                     [=] { return repository->fetchAlbumList(sort, genre, 0, kPageSize); },
                                     [this](const QList<AlbumPtr>& page) {
                                         append(page, true);
                                         // Counts the rows received, not the rows listed, because
                                         // append() may have dropped repeats.
                                         m_nextOffset = int(page.size());
                                         // A full page is taken to mean that more may follow. When
                                         // the total is an exact multiple of the page size, one
                                         // further fetch brings an empty page and ends the paging.
                                         setPaging(page.size() >= kPageSize, false);
                                     }};
    co_await refresh(load);
}

QCoro::Task<> AlbumListCubit::fetchMoreTask()
{
    // The fetching flag keeps a view that asks repeatedly while scrolling from requesting the same
    // page twice.
    if (!m_repository || !m_hasMore || m_fetchingMore) co_return;
    QPointer<AlbumListCubit> self(this);
    QPointer<CatalogueRepository> repository = m_repository;
    // Borrows the current load's ticket without raising it, so fetching a page does not cancel the
    // load, while a new load makes this page unwanted.
    const quint64 ticket = this->ticket();
    const int offset = m_nextOffset;
    setPaging(true, true);
    Result<QList<AlbumPtr>> answer = co_await repository->fetchAlbumList(m_sort, m_genre, offset, kPageSize);
    if (!self || !wanted(ticket)) co_return;
    if (answer.isOk()) {
        append(answer.value(), false);
        // Moves on by a whole page whatever append() dropped, so the next request starts where
        // this one ended on the server.
        m_nextOffset = offset + kPageSize;
        setPaging(answer.value().size() >= kPageSize, false);
        // The server has answered again, so the offline note left by an earlier failure is
        // removed.
        if (state().offline) emitState({BrowseStatus::Loaded, {}, false});
        co_return;
    }
    // Out of reach: the page as the library kept it, if it did.
    std::optional<QList<AlbumPtr>> kept;
    // The repository is checked again because it may have gone during the wait. Other failures
    // skip the kept copy and leave `kept` empty.
    if (answer.error().isServerUnreachable() && repository)
        kept = co_await repository->cachedAlbumList(m_sort, m_genre, offset, kPageSize);
    if (!self || !wanted(ticket)) co_return;
    if (kept) {
        append(*kept, false);
        m_nextOffset = offset + kPageSize;
    }
    // Paging goes on offline only while full pages are found in the library; with no kept page it
    // stops until the next load.
    setPaging(kept && kept->size() >= kPageSize, false);
    // Comes last, so the offline or error state is announced once the rows and paging are settled.
    failed(answer.error());
}

// --- ArtistsCubit

QCoro::Task<> ArtistsCubit::loadTask()
{
    if (!m_repository) co_return;
    QPointer<CatalogueRepository> repository = m_repository;
    const Load<ArtistIndex> load{[=] { return repository->cachedArtists(); },
                                 [=] { return repository->fetchArtists(); },
                                 [this](const ArtistIndex& index) {
                                     QStringList letters;
                                     // Compares only with the letter before, so artists under A,
                                     // A, B give A, B; artists of one letter must stand together
                                     // for it to appear once.
                                     for (const ArtistPtr& a : index.artists)
                                         if (letters.isEmpty() || letters.last() != a->indexLetter)
                                             letters.append(a->indexLetter);
                                     m_artists.setArtists(index.artists);
                                     // The server's answer often repeats the kept letters, and
                                     // then no signal is sent. The rows are set first, so a
                                     // listener can already look up a letter in them.
                                     if (letters != m_letters) {
                                         m_letters = letters;
                                         Q_EMIT lettersChanged();
                                     }
                                 }};
    co_await refresh(load);
}

// --- ArtistCubit

void ArtistCubit::setArtistId(const QString& id)
{
    if (id == m_artistId) return;
    m_artistId = id;
    Q_EMIT artistIdChanged();
}

QCoro::Task<> ArtistCubit::loadTask()
{
    if (!m_repository) co_return;
    QPointer<CatalogueRepository> repository = m_repository;
    const QString id = m_artistId;
    const Load<ArtistPage> load{
        [=] { return repository->cachedArtist(id); }, [=] { return repository->fetchArtist(id); },
        [this](const ArtistPage& page) {
            m_artist = page.artist;
            QList<AlbumPtr> albums = page.albums;
            // Oldest album first; albums of the same year keep the order they came in.
            std::stable_sort(albums.begin(), albums.end(),
                             [](const AlbumPtr& a, const AlbumPtr& b) { return a->year < b->year; });
            m_albums.setAlbums(std::move(albums));
        }};
    co_await refresh(load);
}

// Fetches the albums one after another, so songs follow the order of the albums on the page. An
// album that cannot be fetched, for whatever reason, comes from the library's copy, and is left
// out if there is none.
QCoro::Task<PlaylistRef> ArtistCubit::allSongsTask()
{
    QPointer<ArtistCubit> self(this);
    QPointer<CatalogueRepository> repository = m_repository;
    // What is needed from the holder is copied before the first wait, so the loop never reads its
    // members and can finish after the page has gone.
    const QList<AlbumPtr> albums = m_albums.albums();
    const QString id = m_artistId, name = this->name();
    QList<TrackPtr> tracks;
    for (const AlbumPtr& album : albums) {
        // Checked before each use, since the repository may vanish during any wait; the songs
        // gathered so far are then given up for an empty reference.
        if (!repository) co_return PlaylistRef();
        Result<AlbumPage> page = co_await repository->fetchAlbum(album->id);
        if (page.isOk()) {
            tracks += AlbumCubit::inAlbumOrder(page.value().tracks);
            continue;
        }
        if (!repository) co_return PlaylistRef();
        const std::optional<AlbumPage> kept = co_await repository->cachedAlbum(album->id);
        if (kept) tracks += AlbumCubit::inAlbumOrder(kept->tracks);
    }
    co_return PlaylistRef(playlistOf(id, name, tracks));
}

// --- AlbumCubit

void AlbumCubit::setAlbumId(const QString& id)
{
    if (id == m_albumId) return;
    m_albumId = id;
    Q_EMIT albumIdChanged();
}

// Tracks of 200 and 180 seconds give 380. When the sum is 0, as before any tracks arrive, the
// album's own figure is used, or 0 if no album is loaded.
int AlbumCubit::durationSeconds() const
{
    int total = 0;
    for (const TrackPtr& t : m_tracks.tracks()) total += t->durationSeconds;
    return total > 0 || !m_album ? total : m_album->durationSeconds;
}

// Counts distinct disc numbers, so tracks on discs 1, 1 and 2 give 2, and an empty list gives 0.
int AlbumCubit::discCount() const
{
    QSet<int> discs;
    for (const TrackPtr& t : m_tracks.tracks()) discs.insert(t->disc);
    return int(discs.size());
}

QList<TrackPtr> AlbumCubit::inAlbumOrder(QList<TrackPtr> tracks)
{
    // Disc decides first and track number second, so disc 1 track 9 comes before disc 2 track 1;
    // equal pairs keep their order.
    std::stable_sort(tracks.begin(), tracks.end(), [](const TrackPtr& a, const TrackPtr& b) {
        return std::pair(a->disc, a->track) < std::pair(b->disc, b->track);
    });
    return tracks;
}

// The playlist and the rows come from the same sorted list, so their positions match. The rows are
// set last, so a view that reacts to them already finds the new album and playlist. `page.album`
// must not be null.
void AlbumCubit::show(const AlbumPage& page)
{
    m_album = page.album;
    const QList<TrackPtr> tracks = inAlbumOrder(page.tracks);
    m_playlist = playlistOf(page.album->id, page.album->name, tracks);
    m_tracks.setTracks(tracks);
}

QCoro::Task<> AlbumCubit::loadTask()
{
    if (!m_repository) co_return;
    QPointer<CatalogueRepository> repository = m_repository;
    const QString id = m_albumId;
    const Load<AlbumPage> load{[=] { return repository->cachedAlbum(id); }, [=] { return repository->fetchAlbum(id); },
                               [this](const AlbumPage& page) { show(page); }};
    co_await refresh(load);
}

// --- GenresCubit

QCoro::Task<> GenresCubit::loadTask()
{
    if (!m_repository) co_return;
    QPointer<CatalogueRepository> repository = m_repository;
    const Load<QList<Genre>> load{[=] { return repository->cachedGenres(); }, [=] { return repository->fetchGenres(); },
                                  [this](const QList<Genre>& genres) { m_genres.setGenres(genres); }};
    co_await refresh(load);
}

// --- FavouritesCubit

QCoro::Task<> FavouritesCubit::loadTask()
{
    if (!m_repository) co_return;
    QPointer<CatalogueRepository> repository = m_repository;
    const Load<Starred> load{[=] { return repository->cachedStarred(); }, [=] { return repository->fetchStarred(); },
                             [this](const Starred& starred) {
                                 m_artists.setArtists(starred.artists);
                                 m_albums.setAlbums(starred.albums);
                                 // Tracks keep the order received, and the playlist is replaced
                                 // before the rows that refer to it.
                                 m_playlist = playlistOf(QStringLiteral("favourites"), QStringLiteral("Favourites"),
                                                         starred.tracks);
                                 m_tracks.setTracks(starred.tracks);
                             }};
    co_await refresh(load);
}

// --- CatalogueSearchCubit

void CatalogueSearchCubit::setQuery(const QString& query)
{
    if (query == m_query) return;
    m_query = query;
    Q_EMIT queryChanged();
}

QCoro::Task<> CatalogueSearchCubit::loadTask()
{
    if (!m_repository) co_return;
    QPointer<CatalogueRepository> repository = m_repository;
    // Only the trimmed text is searched, so a query of spaces counts as empty.
    const QString query = m_query.trimmed();
    if (query.isEmpty()) {
        // Clears old findings at once. The load still goes through refresh(), whose new ticket
        // drops the answer of a search under way that would otherwise fill the lists again.
        m_artists.setArtists({});
        m_albums.setAlbums({});
    }
    // With nothing kept to draw, refresh() goes straight on to the server; earlier findings stay
    // on show until the new answer replaces them.
    const Load<SearchFindings> load{[] { return nothingKept<SearchFindings>(); },
                                    [=]() -> QCoro::Task<Result<SearchFindings>> {
                                        if (query.isEmpty()) return nothingFound();
                                        return repository->search(query);
                                    },
                                    [this](const SearchFindings& findings) {
                                        m_artists.setArtists(findings.artists);
                                        m_albums.setAlbums(findings.albums);
                                    }};
    co_await refresh(load);
}
