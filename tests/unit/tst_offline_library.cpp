// The library kept for listening without the server: the library and playlist repositories of
// both kinds of server over a loopback server that goes away and comes back, with the copy in a
// temporary data folder. Only a request that did not reach the server falls back to the copy;
// a damaged copy counts as none; edits are refused while offline; log-out removes the copy; an
// answer is filed under the account and server it was asked for.
#include "service/api/playlist/playlist_api.h"
#include "service/api/playlist/playlist_repository.h"
#include "service/api/playlist/subsonic_playlist_api.h"
#include "service/api/playlists/offline_library.h"
#include "service/api/playlists/playlists_api.h"
#include "service/api/playlists/playlists_cubit.h"
#include "service/api/playlists/playlists_repository.h"
#include "service/api/playlists/subsonic_playlists_api.h"
#include "service/api/status/server_kind.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_repository.h"
#include "service/storage/app_folders.h"
#include "service/storage/server_storage.h"
#include "test_http_server.h"
#include "test_session.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
using Reply = TestHttpServer::Reply;

// (Plain strings here: moc reads raw strings with unbalanced braces as code.)
QByteArray subsonicOk(const QByteArray& members)
{
    return "{\"subsonic-response\":{\"status\":\"ok\",\"version\":\"1.16.1\"," + members + "}}";
}

// The answers of a server whose library holds the playlist "p1", named "List <tag>", with one
// song; in the shape of Corvane's own server or of a Subsonic one.
void serveLibrary(TestHttpServer& server, bool subsonic, const QByteArray& tag)
{
    if (subsonic) {
        server.route(
            "GET", "/rest/getPlaylists.view",
            Reply::json(subsonicOk("\"playlists\":{\"playlist\":[{\"id\":\"p1\",\"name\":\"List " + tag + "\"}]}")));
        server.route(
            "GET", "/rest/getPlaylist.view",
            Reply::json(subsonicOk("\"playlist\":{\"id\":\"p1\",\"name\":\"List " + tag +
                                   "\",\"entry\":[{\"id\":\"s1\",\"title\":\"First\",\"suffix\":\"flac\"}]}")));
        return;
    }
    server.route("GET", "/api/users/u1/folders",
                 Reply::json("{\"ID\":\"root\",\"Name\":\"Root\",\"Folders\":[],\"Playlists\":[{\"ID\":\"p1\","
                             "\"Name\":\"List " +
                             tag + "\"}]}"));
    server.route("GET", "/api/users/u1/playlists/p1",
                 Reply::json("{\"ID\":\"p1\",\"Name\":\"List " + tag +
                             "\",\"PlaylistFolderID\":null,\"Songs\":[{\"ID\":\"s1\",\"Title\":\"First\","
                             "\"Album\":{\"ID\":\"a1\",\"Title\":\"Al\",\"Artist\":{\"Name\":\"Ar\"}},"
                             "\"SongFiles\":[{\"ID\":\"f1\",\"Format\":\"flac\"}]}]}"));
}
} // namespace

class TestOfflineLibrary : public QObject {
    Q_OBJECT

    QTemporaryDir data;
    std::unique_ptr<AppFolders> folders;
    std::unique_ptr<TestHttpServer> server;
    HttpClient http;
    TestSession session;
    QString address; // as the user stored it, whatever port the test server has now
    std::unique_ptr<ServerStorage> storage;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<SettingsRepository> settings;
    std::unique_ptr<ServerKindStore> kinds;
    std::unique_ptr<PlaylistsApi> playlistsApi;
    std::unique_ptr<PlaylistApi> playlistApi;
    bool subsonic = false;
    std::unique_ptr<OfflineLibrary> offline;
    std::unique_ptr<PlaylistsRepository> library;
    std::unique_ptr<PlaylistRepository> contents;

    // The API classes of one kind of server. The copy is kept per address as the user stored
    // it, whatever port the test server has now.
    void build(bool subsonicServer)
    {
        subsonic = subsonicServer;
        if (subsonic) {
            playlistsApi = std::make_unique<SubsonicPlaylistsApi>(http, *kinds);
            playlistApi = std::make_unique<SubsonicPlaylistApi>(http, *kinds);
        } else {
            playlistsApi = std::make_unique<PlaylistsApi>(http);
            playlistApi = std::make_unique<PlaylistApi>(http);
        }
        restart();
    }
    // The copy's holder and the repositories as a new run of the program builds them.
    void restart()
    {
        contents.reset();
        library.reset();
        offline = std::make_unique<OfflineLibrary>(*storage);
        library = std::make_unique<PlaylistsRepository>(*playlistsApi, session, offline.get());
        contents = std::make_unique<PlaylistRepository>(*playlistApi, session, offline.get());
    }

    void serverUp(const QByteArray& tag)
    {
        server = std::make_unique<TestHttpServer>();
        QVERIFY(server->start());
        QVERIFY(http.setBaseUrl(server->baseUrl()));
        serveLibrary(*server, subsonic, tag);
    }
    // Nothing listens at the address any more: requests are refused.
    void serverDown() { server.reset(); }

    // One visit keeps the library and the playlist "p1"; then the server goes and the library
    // comes from the copy.
    void visitThenGoOffline()
    {
        serverUp("A");
        QCOMPARE(libraryName(), QString("List A"));
        QCOMPARE(playlistName(), QString("List A/First"));
        serverDown();
        QCOMPARE(libraryName(), QString("List A"));
        QVERIFY(offline->offline());
    }

    QString libraryName()
    {
        const Result<PlaylistFolderPtr> result = await(library->getRootPlaylistFolder());
        if (result.isError()) return result.error().toString();
        const PlaylistPtr first = result.value()->playlists.value(0);
        return first ? first->name : QStringLiteral("(no playlist)");
    }
    QString playlistName(const QString& id = QStringLiteral("p1"))
    {
        const Result<PlaylistPtr> result = await(contents->getPlaylistContents(id));
        if (result.isError()) return result.error().toString();
        const SongPtr first = result.value()->songs.value(0);
        return result.value()->name + QLatin1Char('/') + (first ? first->title : QStringLiteral("(no song)"));
    }
    // The files of the copy, once the writes under way are done.
    QStringList copyFiles()
    {
        offline->finishWrites();
        QStringList out;
        QDirIterator it(folders->dataDirectory(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (const QString path = it.next(); path.contains(QStringLiteral("/offline/"))) out << path;
        return out;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(data.isValid());
        QDir(data.path()).removeRecursively();
        QVERIFY(QDir().mkpath(data.path()));
        folders = std::make_unique<AppFolders>(data.path());
        session.userId = QStringLiteral("u1");
        address = QStringLiteral("https://home");
        storage = std::make_unique<ServerStorage>(*folders, session, [this] { return address; });
        prefs = Preferences::open(data.filePath(QStringLiteral("prefs.ini")));
        settings = std::make_unique<SettingsRepository>(*prefs);
        kinds = std::make_unique<ServerKindStore>(*settings);
        http.setLimits(HttpClient::Limits{});
        build(false);
    }
    void cleanup()
    {
        server.reset();
        contents.reset();
        library.reset();
        offline.reset();
        storage.reset();
    }

    // Seen once, then the server goes: the copy answers and says so. The server comes back: the
    // next reads replace the copy and offline ends. Both kinds of server.
    void serverGoneThenBack_data()
    {
        QTest::addColumn<bool>("subsonicServer");
        QTest::newRow("Corvane") << false;
        QTest::newRow("Subsonic") << true;
    }
    void serverGoneThenBack()
    {
        QFETCH(bool, subsonicServer);
        build(subsonicServer);
        QSignalSpy changes(offline.get(), &OfflineLibrary::offlineChanged);
        serverUp("A");
        QCOMPARE(libraryName(), QString("List A"));
        QCOMPARE(playlistName(), QString("List A/First"));
        QVERIFY(!offline->offline());
        QCOMPARE(copyFiles().size(), 2);

        serverDown();
        QCOMPARE(libraryName(), QString("List A"));
        QVERIFY(offline->offline());
        QCOMPARE(playlistName(), QString("List A/First"));
        // A playlist never opened has no copy: its failure shows as before, and offline stays.
        QVERIFY(playlistName(QStringLiteral("p2")).startsWith("Exception: "));
        QVERIFY(offline->offline());
        QCOMPARE(changes.size(), 1);

        serverUp("B");
        QCOMPARE(libraryName(), QString("List B"));
        QVERIFY(!offline->offline());
        QCOMPARE(playlistName(), QString("List B/First"));
        QCOMPARE(changes.size(), 2);

        serverDown();
        restart(); // the copy on disk, not one in memory
        QCOMPARE(libraryName(), QString("List B"));
        QCOMPARE(playlistName(), QString("List B/First"));
        // The copy is the user's at that address: another user has none.
        session.userId = QStringLiteral("u2");
        QVERIFY(libraryName().startsWith("Exception: "));
    }

    // A server that does not answer in time counts as gone. While offline every edit is refused
    // with one message and nothing is sent; the library is asked for again from time to time
    // (retryDue) until the server answers.
    void editsRefusedWhileOffline()
    {
        serverUp("A");
        QCOMPARE(libraryName(), QString("List A"));
        HttpClient::Limits limits;
        limits.requestTimeoutMs = 300;
        http.setLimits(limits);
        Reply silent;
        silent.neverAnswer = true;
        server->route("GET", "/api/users/u1/folders", silent);
        offline->setRetryInterval(10);
        QSignalSpy retries(offline.get(), &OfflineLibrary::retryDue);
        QCOMPARE(libraryName(), QString("List A"));
        QVERIFY(offline->offline());
        server->clearRequests();

        const QString refused = "Exception: " + OfflineLibrary::refusedEditMessage();
        QCOMPARE(await(library->renamePlaylist("p1", "New")).error().toString(), refused);
        QCOMPARE(await(library->createPlaylistFolder("Box", "root")).error().toString(), refused);
        QCOMPARE(await(library->addSongToPlaylist("p1", "s9")).error().toString(), refused);
        QCOMPARE(await(library->removeSongFromPlaylist("p1", "s1")).error().toString(), refused);
        QCOMPARE(await(library->deleteFolder("f1")).error().toString(), refused);
        QCOMPARE(server->requests().size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(retries.size() >= 2, 20000);

        serveLibrary(*server, false, "B");
        QCOMPARE(libraryName(), QString("List B"));
        QVERIFY(!offline->offline());
        QVERIFY(await(library->renamePlaylist("p1", "New")).error().toString() != refused); // sent (404 here)
        QCOMPARE(server->requests().last().method, QByteArray("PATCH"));
    }

    // A server that answers with a failure is not offline: its answer stands, and it ends an
    // offline spell.
    void refusalIsNotOffline_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("500") << 500;
        QTest::newRow("401") << 401;
        QTest::newRow("404") << 404;
    }
    void refusalIsNotOffline()
    {
        QFETCH(int, status);
        visitThenGoOffline();
        if (QTest::currentTestFailed()) return;

        serverUp("A");
        server->route("GET", "/api/users/u1/folders", Reply::json("{}", status));
        server->route("GET", "/api/users/u1/playlists/p1", Reply::json("{}", status));
        QVERIFY(libraryName().contains(QString::number(status)));
        QVERIFY(!offline->offline());
        QVERIFY(playlistName().contains(QString::number(status)));
        QVERIFY(!offline->offline());
    }

    // A damaged copy is ignored as though there were none, never read as a library.
    void damagedCopy_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("cut short") << QByteArray("{\"ID\":\"root\",\"Name\":\"Root\",\"Folders\":[],\"Playl");
        QTest::newRow("not JSON") << QByteArray("\x00\xff garbage", 10);
        QTest::newRow("wrong shape") << QByteArray(R"({"ID": 5})");
        QTest::newRow("a list") << QByteArray("[1, 2]");
        QTest::newRow("empty") << QByteArray();
    }
    void damagedCopy()
    {
        QFETCH(QByteArray, text);
        serverUp("A");
        QCOMPARE(libraryName(), QString("List A"));
        QCOMPARE(playlistName(), QString("List A/First"));
        const QStringList files = copyFiles();
        QCOMPARE(files.size(), 2);
        for (const QString& name : files) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(text), text.size());
        }
        serverDown();
        restart();
        QVERIFY(libraryName().startsWith("Exception: "));
        QVERIFY(playlistName().startsWith("Exception: "));
        QVERIFY(!offline->offline());
    }

    // Log-out removes every copy and ends offline; nothing is kept for the next user.
    void logOutRemovesTheCopy()
    {
        visitThenGoOffline();
        if (QTest::currentTestFailed()) return;

        session.userId.reset();
        offline->removeCopy();
        QVERIFY(!offline->offline());
        QCOMPARE(copyFiles(), QStringList());
        session.userId = QStringLiteral("u1");
        QVERIFY(libraryName().startsWith("Exception: "));
        QVERIFY(playlistName().startsWith("Exception: "));
        QCOMPARE(copyFiles(), QStringList());
    }

    // An answer that arrives after another account logged in (or another address was stored)
    // is dropped: it is not kept as the new account's copy, which would show the first
    // account's library to the second while offline, nor returned.
    void answerForAnotherAccountIsDropped_data()
    {
        QTest::addColumn<bool>("playlist"); // false: the library tree
        QTest::addColumn<bool>("newAddress"); // false: another user at the same address
        QTest::newRow("library, another user") << false << false;
        QTest::newRow("playlist, another user") << true << false;
        QTest::newRow("library, another address") << false << true;
    }
    void answerForAnotherAccountIsDropped()
    {
        QFETCH(bool, playlist);
        QFETCH(bool, newAddress);
        serverUp("A");
        QString failure;
        if (playlist) {
            auto asked = contents->getPlaylistContents(QStringLiteral("p1")); // sent for u1
            session.userId = QStringLiteral("u2");
            const Result<PlaylistPtr> answer = await(std::move(asked));
            QVERIFY(answer.isError());
            failure = answer.error().toString();
        } else {
            auto asked = library->getRootPlaylistFolder(); // sent for u1 at "https://home"
            if (newAddress) address = QStringLiteral("https://elsewhere");
            else session.userId = QStringLiteral("u2");
            const Result<PlaylistFolderPtr> answer = await(std::move(asked));
            QVERIFY(answer.isError());
            failure = answer.error().toString();
        }
        QVERIFY2(failure.contains(OfflineLibrary::staleAnswerMessage()), qPrintable(failure));
        QCOMPARE(copyFiles(), QStringList());
        QVERIFY(!offline->offline());
        serverDown();
        QVERIFY(libraryName().startsWith("Exception: "));
        QVERIFY(playlistName().startsWith("Exception: "));
    }

    // Asking again in the background while offline: the shown tree stays without a loading
    // state, the copy once more emits nothing, and the server's tree replaces it when it is back.
    void backgroundRefresh()
    {
        PlaylistsCubit cubit(*library);
        serverUp("A");
        serverDown();
        QVERIFY(await(library->getRootPlaylistFolder()).isError()); // nothing kept yet
        serverUp("A");
        await(cubit.fetchPlaylistsTask());
        serverDown();
        await(cubit.fetchPlaylistsTask());
        QVERIFY(offline->offline());
        QVERIFY(cubit.is<PlaylistsLoaded>());

        QSignalSpy states(&cubit, &CubitBase::stateChanged);
        await(cubit.refreshPlaylistsTask());
        QCOMPARE(states.size(), 0);

        serverUp("B");
        await(cubit.refreshPlaylistsTask());
        QCOMPARE(states.size(), 1);
        QCOMPARE(cubit.as<PlaylistsLoaded>()->rootFolder->playlists.value(0)->name, QString("List B"));
        QVERIFY(!offline->offline());
    }
};

QTEST_MAIN(TestOfflineLibrary)
#include "tst_offline_library.moc"
