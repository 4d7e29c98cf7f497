// The catalogue of a Subsonic-compatible server as the Browse pages get it: the local library's
// schema brought forward from each older version, the album lists paged (also when the list
// changes between two pages), the artist index with its ignored articles, a star the server
// refuses taken back, the stars the library knows, and a page shown from the library when the
// server is out of reach. Over a scripted loopback server and a real SQLite file.
#undef QT_NO_CAST_FROM_ASCII

#include "service/api/status/server_kind.h"
#include "service/api/subsonic/subsonic_catalogue_api.h"
#include "service/http/http_client.h"
#include "service/library/catalogue_actions.h"
#include "service/library/catalogue_pages.h"
#include "service/library/catalogue_repository.h"
#include "service/library/catalogue_store.h"
#include "service/library/library_database.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_repository.h"

#include "subsonic_answer.h"
#include "test_http_server.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using Reply = TestHttpServer::Reply;
using Request = TestHttpServer::Request;

namespace {

QByteArray albumJson(const QString& id)
{
    return "{\"id\":\"" + id.toUtf8() + "\",\"name\":\"Album " + id.toUtf8() + "\",\"artist\":\"Someone\"}";
}

// A Subsonic server whose album list is `albums` (ids), answered page by page.
struct CatalogueServer {
    QStringList albums;
    QList<int> offsets; // of the album lists asked for, in order
    std::function<std::optional<Reply>(const Request&)> other;

    Reply answer(const Request& r)
    {
        if (other)
            if (auto reply = other(r)) return *reply;
        if (r.path == u"/rest/getAlbumList2.view") {
            const int offset = r.queryValue("offset").toInt(), size = r.queryValue("size").toInt();
            offsets.append(offset);
            QByteArrayList list;
            for (int i = offset; i < std::min<int>(offset + size, albums.size()); ++i)
                list.append(albumJson(albums[i]));
            return Reply::json(subsonicAnswer("\"albumList2\":{\"album\":[" + list.join(',') + "]}"));
        }
        if (r.path == u"/rest/getAlbum.view")
            return Reply::json(subsonicAnswer(
                "\"album\":{\"id\":\"al1\",\"name\":\"First\",\"artist\":\"Someone\",\"artistId\":\"ar1\",\"song\":["
                "{\"id\":\"s2\",\"title\":\"Second\",\"track\":2,\"discNumber\":1,\"suffix\":\"mp3\"},"
                "{\"id\":\"s1\",\"title\":\"First\",\"track\":1,\"discNumber\":1,\"suffix\":\"mp3\",\"starred\":"
                "\"2024-01-01T00:00:00Z\"}]}"));
        return Reply::json(R"({"message":"not here"})", 404);
    }
};

struct Rig {
    QTemporaryDir dir;
    TestHttpServer server;
    CatalogueServer catalogue;
    HttpClient http;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<SettingsRepository> settings;
    std::unique_ptr<ServerKindStore> kinds;
    std::unique_ptr<SubsonicCatalogueApi> api;
    LibraryDatabase database;
    std::unique_ptr<CatalogueRepository> repository;

    bool start()
    {
        server.setHandler([this](const Request& r) { return catalogue.answer(r); });
        if (!server.start() || !http.setBaseUrl(server.baseUrl())) return false;
        prefs = Preferences::open(dir.filePath("prefs.ini"));
        settings = std::make_unique<SettingsRepository>(*prefs);
        await(settings->setServerURL(server.baseUrl()));
        kinds = std::make_unique<ServerKindStore>(*settings);
        ServerDescription subsonic;
        subsonic.kind = ServerKind::Subsonic;
        subsonic.apiVersion = "1.16.1";
        await(kinds->keep(server.baseUrl(), subsonic));
        api = std::make_unique<SubsonicCatalogueApi>(http, *kinds);
        repository = std::make_unique<CatalogueRepository>(*api, database,
                                                           [this] { return dir.filePath("server/library.sqlite"); });
        return true;
    }

    template <typename Holder>
    std::unique_ptr<Holder> page()
    {
        auto holder = std::make_unique<Holder>();
        holder->setRepository(repository.get());
        return holder;
    }
};

QStringList idsOf(const AlbumListModel& model)
{
    QStringList ids;
    for (const AlbumPtr& a : model.albums()) ids.append(a->id);
    return ids;
}

QStringList numbered(const QString& prefix, int from, int to)
{
    QStringList out;
    for (int i = from; i < to; ++i) out.append(prefix + QString::number(i));
    return out;
}

} // namespace

class TestCatalogue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A library written by each older schema opens at the newest, with what it held.
    void migration_data()
    {
        QTest::addColumn<int>("from");
        for (int v = 0; v < LibraryDatabase::kSchemaVersion; ++v) QTest::addRow("from version %d", v) << v;
    }
    void migration()
    {
        QFETCH(int, from);
        QTemporaryDir dir;
        const QString path = dir.filePath("library.sqlite");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QVERIFY(LibraryDatabase::migrate(db, from));
            QCOMPARE(LibraryDatabase::versionOf(db), from);
            if (from >= 1) {
                QSqlQuery q(db);
                QVERIFY(q.exec("INSERT INTO albums (id, name) VALUES ('kept', 'Kept album')"));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase("old");
        {
            QString error;
            QSqlDatabase db = LibraryDatabase::open(path, "new", &error);
            QVERIFY2(db.isOpen(), qPrintable(error));
            QCOMPARE(LibraryDatabase::versionOf(db), LibraryDatabase::kSchemaVersion);
            QSqlQuery q(db);
            QVERIFY(q.exec("PRAGMA journal_mode"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), QString("wal"));
            q.finish();
            if (from >= 1) QCOMPARE(catalogue_store::loadAlbumPage(db, "kept")->album->name, QString("Kept album"));
            // What the newer versions added works.
            auto album = std::make_shared<Album>();
            album->id = "new";
            album->name = "It's \"new\"; DROP TABLE albums; --";
            album->starred = true;
            QVERIFY(catalogue_store::saveAlbumList(db, catalogue_store::listKey(AlbumSort::Newest), 0, 10, {album}));
            const Starred starred = catalogue_store::loadStarred(db);
            QCOMPARE(starred.albums.size(), 1);
            QCOMPARE(starred.albums.first()->name, album->name);
            db.close();
        }
        QSqlDatabase::removeDatabase("new");
    }

    // Pages of 100 as the view asks, each from where the last one ended; the last short page
    // ends the list.
    void paging()
    {
        Rig rig;
        QVERIFY(rig.start());
        rig.catalogue.albums = numbered("a", 0, 250);
        auto albums = rig.page<AlbumListCubit>();
        await(albums->loadTask());
        QCOMPARE(albums->status(), BrowseStatus::Loaded);
        QCOMPARE(albums->albums()->count(), 100);
        QVERIFY(albums->hasMore());
        await(albums->fetchMoreTask());
        await(albums->fetchMoreTask());
        QCOMPARE(idsOf(*albums->albums()), rig.catalogue.albums);
        QVERIFY(!albums->hasMore());
        await(albums->fetchMoreTask()); // nothing more to ask
        QCOMPARE(rig.catalogue.offsets, (QList<int>{0, 100, 200}));
        for (const Request& r : rig.server.requests())
            if (r.path == u"/rest/getAlbumList2.view") {
                QCOMPARE(r.queryValue("size"), QString("100"));
                QCOMPARE(r.queryValue("type"), QString("newest"));
            }
    }

    // An album added at the top between two pages pushes the first page's last album onto the
    // second page: it is shown once, and nothing else is lost.
    void listChangesBetweenPages()
    {
        Rig rig;
        QVERIFY(rig.start());
        rig.catalogue.albums = numbered("a", 0, 150);
        auto albums = rig.page<AlbumListCubit>();
        await(albums->loadTask());
        rig.catalogue.albums.prepend("fresh");
        await(albums->fetchMoreTask());
        QCOMPARE(idsOf(*albums->albums()), numbered("a", 0, 150));
        QVERIFY(!albums->hasMore());
    }

    // The server's index decides where an artist is listed: with "The" among the ignored
    // articles, "The Beatles" comes under B, and a jump to B finds it.
    void ignoredArticles()
    {
        Rig rig;
        QVERIFY(rig.start());
        rig.catalogue.other = [](const Request& r) -> std::optional<Reply> {
            if (r.path != u"/rest/getArtists.view") return std::nullopt;
            return Reply::json(subsonicAnswer(
                R"("artists":{"ignoredArticles":"The El","index":[{"name":"A","artist":[{"id":"1","name":"Abba","albumCount":2}]},{"name":"B","artist":[{"id":"2","name":"The Beatles","albumCount":13},{"id":"3","name":"Bowie"}]},{"name":"Z","artist":{"id":"4","name":"Zappa"}}]})"));
        };
        auto artists = rig.page<ArtistsCubit>();
        await(artists->loadTask());
        QCOMPARE(artists->status(), BrowseStatus::Loaded);
        const ArtistListModel& model = *artists->artists();
        QCOMPARE(model.count(), 4);
        QCOMPARE(model.artists()[1]->name, QString("The Beatles"));
        QCOMPARE(model.artists()[1]->indexLetter, QString("B"));
        QCOMPARE(model.artists()[1]->albumCount, 13);
        QCOMPARE(artists->letters(), (QStringList{"A", "B", "Z"}));
        QCOMPARE(model.indexOfLetter("b"), 1);
        QCOMPARE(model.indexOfLetter("M"), 3); // no M: the next letter listed
        // Seen once, the index is there at once the next time, before the server answers.
        auto again = rig.page<ArtistsCubit>();
        rig.server.setHandler([](const Request&) {
            Reply r;
            r.neverAnswer = true;
            return r;
        });
        again->loadTask();
        QTRY_COMPARE(again->status(), BrowseStatus::Loaded);
        QCOMPARE(again->artists()->count(), 4);
        again->close();
    }

    // A heart fills at once; when the server refuses the star, it empties again and the
    // reason is told. The server is asked with the item's own kind of id.
    void refusedStarUndone()
    {
        Rig rig;
        QVERIFY(rig.start());
        rig.catalogue.other = [](const Request& r) -> std::optional<Reply> {
            if (r.path != u"/rest/star.view") return std::nullopt;
            return Reply::json(
                R"({"subsonic-response":{"status":"failed","version":"1.16.1","error":{"code":50,"message":"Not you"}}})");
        };
        CatalogueActions actions(*rig.repository, *rig.settings);
        QSignalSpy failed(&actions, &CatalogueActions::failed);
        QSignalSpy marks(&actions, &CatalogueActions::marksChanged);
        auto task = actions.setStarredTask(ItemKind::Album, "al 1", true);
        QVERIFY(actions.isStarred(ItemKind::Album, "al 1", false));
        QCOMPARE(await(std::move(task)), false);
        QVERIFY(!actions.isStarred(ItemKind::Album, "al 1", false));
        QCOMPARE(marks.size(), 2);
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed.first().first().toString().contains("not allowed"),
                 qPrintable(failed.first().first().toString()));
        QCOMPARE(rig.server.requests().last().queryValue("albumId"), QString("al 1"));
    }

    // What the library knows of a star stands in where a record says nothing of it (the
    // player's song): a song seen starred on an album page is starred, any other item is not.
    void knownStars()
    {
        Rig rig;
        QVERIFY(rig.start());
        auto album = rig.page<AlbumCubit>();
        album->setAlbumId("al1");
        await(album->loadTask());
        QCOMPARE(album->status(), BrowseStatus::Loaded);
        CatalogueActions actions(*rig.repository, *rig.settings);
        QVERIFY(await(actions.knownStarTask(ItemKind::Song, "s1")));
        QVERIFY(!await(actions.knownStarTask(ItemKind::Song, "s2")));
        QVERIFY(!await(actions.knownStarTask(ItemKind::Album, "s1")));
        QVERIFY(!await(actions.knownStarTask(ItemKind::Song, "never seen")));
    }

    // An album seen once shows again with the server out of reach, marked offline, its songs
    // in track order with their stars.
    void offlineAlbum()
    {
        Rig rig;
        QVERIFY(rig.start());
        auto first = rig.page<AlbumCubit>();
        first->setAlbumId("al1");
        await(first->loadTask());
        QCOMPARE(first->status(), BrowseStatus::Loaded);
        QVERIFY(!first->offline());
        QVERIFY(rig.server.setReachable(false));
        auto again = rig.page<AlbumCubit>();
        again->setAlbumId("al1");
        await(again->loadTask());
        QCOMPARE(again->status(), BrowseStatus::Loaded);
        QVERIFY(again->offline());
        QCOMPARE(again->name(), QString("First"));
        const QList<TrackPtr> tracks = again->tracks()->tracks();
        QCOMPARE(tracks.size(), 2);
        QCOMPARE(tracks[0]->song->id, QString("s1"));
        QVERIFY(tracks[0]->starred);
        QVERIFY(!tracks[1]->starred);
        QCOMPARE(again->playlist().songCount(), 2);
        // Never seen: out of reach is an error.
        auto unseen = rig.page<AlbumCubit>();
        unseen->setAlbumId("al2");
        await(unseen->loadTask());
        QCOMPARE(unseen->status(), BrowseStatus::Error);
    }
};

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
