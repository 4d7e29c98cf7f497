// The local library with a large catalogue: 2,000 artists, 10,000 albums and 100,000 songs,
// written once as the Browse pages keep the server's answers, then read as the pages read it:
// the artist index with a letter jump, the first page of the album grid and every page after it
// (scrolling the whole grid), an album page. The database's size on disk is reported with the
// writing figure ("db_mib").
#include "service/library/catalogue_models.h"
#include "service/library/catalogue_store.h"
#include "service/library/library_database.h"

#include "bench_catalogue_data.h"
#include "bench_main.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <algorithm>

namespace {

using namespace bench_data;

struct Catalogue {
    QTemporaryDir dir;
    QString path;
    QSqlDatabase db;
    double writeSeconds = 0;

    Catalogue()
    {
        path = dir.filePath(QStringLiteral("library.sqlite"));
        db = LibraryDatabase::open(path, QStringLiteral("bench"));
        ArtistIndex index;
        QList<AlbumPtr> newest;
        QElapsedTimer clock;
        clock.start();
        for (int a = 0; a < kArtists; ++a) index.artists.append(artistAt(a));
        std::sort(index.artists.begin(), index.artists.end(),
                  [](const ArtistPtr& x, const ArtistPtr& y) { return x->indexLetter < y->indexLetter; });
        catalogue_store::saveArtistIndex(db, index);
        for (int n = 0; n < kAlbums; ++n) {
            const AlbumPtr album = albumAt(n);
            AlbumPage page{album, {}};
            for (int s = 0; s < kSongsPerAlbum; ++s) page.tracks.append(trackAt(*album, n, s));
            catalogue_store::saveAlbumPage(db, page);
            newest.append(album);
        }
        const QString list = catalogue_store::listKey(AlbumSort::Newest);
        for (int offset = 0; offset < newest.size(); offset += kPage)
            catalogue_store::saveAlbumList(db, list, offset, kPage, newest.mid(offset, kPage));
        writeSeconds = clock.elapsed() / 1000.0;
    }
    double megabytes() const
    {
        return double(QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size()) / (1024 * 1024);
    }
};

Catalogue& catalogue()
{
    static Catalogue c;
    return c;
}

// Writing the whole catalogue (once), with the size it takes on disk.
void BM_KeepCatalogue(benchmark::State& state)
{
    Catalogue& c = catalogue();
    for (auto _ : state) state.SetIterationTime(c.writeSeconds);
    state.counters["db_mib"] = c.megabytes();
}
BENCHMARK(BM_KeepCatalogue)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The Artists page from the library: 2,000 artists into the list model.
void BM_OpenArtists(benchmark::State& state)
{
    Catalogue& c = catalogue();
    for (auto _ : state) {
        ArtistListModel model;
        model.setArtists(catalogue_store::loadArtists(c.db));
        if (model.count() != kArtists) {
            bench::fail(state, "BM_OpenArtists", "the artists did not come back");
            break;
        }
    }
}
BENCHMARK(BM_OpenArtists)->Unit(benchmark::kMillisecond);

// A letter jump in the Artists page.
void BM_LetterJump(benchmark::State& state)
{
    ArtistListModel model;
    model.setArtists(catalogue_store::loadArtists(catalogue().db));
    for (auto _ : state) benchmark::DoNotOptimize(model.indexOfLetter(QStringLiteral("S")));
}
BENCHMARK(BM_LetterJump)->Unit(benchmark::kMicrosecond);

// The Albums grid's first page from the library.
void BM_AlbumGridFirstPage(benchmark::State& state)
{
    Catalogue& c = catalogue();
    const QString list = catalogue_store::listKey(AlbumSort::Newest);
    for (auto _ : state) {
        AlbumListModel model;
        model.setAlbums(catalogue_store::loadAlbumList(c.db, list, 0, kPage));
        if (model.count() != kPage) {
            bench::fail(state, "BM_AlbumGridFirstPage", "no first page");
            break;
        }
    }
}
BENCHMARK(BM_AlbumGridFirstPage)->Unit(benchmark::kMillisecond);

// Every page of the grid, one after the other, as scrolling the 10,000 albums asks for them.
void BM_AlbumGridAllPages(benchmark::State& state)
{
    Catalogue& c = catalogue();
    const QString list = catalogue_store::listKey(AlbumSort::Newest);
    for (auto _ : state) {
        AlbumListModel model;
        QList<AlbumPtr> shown;
        for (int offset = 0; offset < kAlbums; offset += kPage) {
            shown += catalogue_store::loadAlbumList(c.db, list, offset, kPage);
            model.setAlbums(shown);
        }
        if (model.count() != kAlbums) {
            bench::fail(state, "BM_AlbumGridAllPages", "the grid is not whole");
            break;
        }
    }
}
BENCHMARK(BM_AlbumGridAllPages)->Unit(benchmark::kMillisecond);

// One album page with its songs.
void BM_AlbumPage(benchmark::State& state)
{
    Catalogue& c = catalogue();
    int n = 0;
    for (auto _ : state) {
        const auto page = catalogue_store::loadAlbumPage(c.db, QStringLiteral("al-%1").arg(n++ % 10000));
        if (!page || page->tracks.size() != kSongsPerAlbum) {
            bench::fail(state, "BM_AlbumPage", "the album did not come back");
            break;
        }
    }
}
BENCHMARK(BM_AlbumPage)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
