// The library kept for listening without the server: the library and playlist repositories
// over a loopback server that goes away and comes back, with the copy in a temporary data
// folder. A damaged copy counts as none; log-out removes the user's copy.
#include "service/api/playlist/playlist_api.h"
#include "service/api/playlist/playlist_repository.h"
#include "service/api/playlists/offline_library.h"
#include "service/api/playlists/playlists_api.h"
#include "service/api/playlists/playlists_repository.h"
#include "service/storage/app_folders.h"
#include "test_http_server.h"
#include "test_session.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
using Reply = TestHttpServer::Reply;

QByteArray tree(const char* tag)
{
    return QByteArray(R"({"ID":"root","Name":"Root","Folders":[],"Playlists":[{"ID":"p1","Name":"List )") + tag +
        R"("}]})";
}
QByteArray playlist(const char* tag)
{
    return QByteArray(R"({"ID":"p1","Name":"List )") + tag + R"(","PlaylistFolderID":null,"Songs":[
        {"ID":"s1","Title":"First","Album":{"ID":"a1","Title":"Al","Artist":{"Name":"Ar"}},"SongFiles":[{"ID":"f1","Format":"flac"}]}]})";
}
} // namespace

class TestOfflineLibrary : public QObject {
    Q_OBJECT

    QTemporaryDir data;
    std::unique_ptr<AppFolders> folders;
    std::unique_ptr<TestHttpServer> server;
    HttpClient http;
    TestSession session;
    std::unique_ptr<OfflineLibrary> offline;
    std::unique_ptr<PlaylistsApi> playlistsApi;
    std::unique_ptr<PlaylistsRepository> library;
    std::unique_ptr<PlaylistApi> playlistApi;
    std::unique_ptr<PlaylistRepository> contents;

    // The server answers with this tag in its names; or stops, so nothing listens there.
    void serverUp(const char* tag)
    {
        server = std::make_unique<TestHttpServer>();
        QVERIFY(server->start());
        QVERIFY(http.setBaseUrl(server->baseUrl()));
        server->route("GET", "/api/users/u1/folders", Reply::json(tree(tag)));
        server->route("GET", "/api/users/u1/playlists/p1", Reply::json(playlist(tag)));
    }
    void serverDown() { server.reset(); }

    QString libraryName()
    {
        const Result<PlaylistFolderPtr> result = await(library->getRootPlaylistFolder());
        if (result.isError()) return result.error().toString();
        return result.value()->playlists.first()->name;
    }
    QString playlistName()
    {
        const Result<PlaylistPtr> result = await(contents->getPlaylistContents("p1"));
        if (result.isError()) return result.error().toString();
        return result.value()->name;
    }
    QStringList copyFiles() const
    {
        QStringList out;
        QDir top(folders->dataDirectory());
        for (const QString& user : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& f : QDir(top.filePath(user)).entryList(QDir::Files)) out << user + "/" + f;
        return out;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(data.isValid());
        QDir(data.path()).removeRecursively();
        folders = std::make_unique<AppFolders>(data.path());
        session.userId = QStringLiteral("u1");
        // The copy is kept per address as the user stored it, whatever port the server has now.
        offline = std::make_unique<OfflineLibrary>(*folders, session, [] { return QStringLiteral("https://home"); });
        playlistsApi = std::make_unique<PlaylistsApi>(http);
        library = std::make_unique<PlaylistsRepository>(*playlistsApi, session);
        library->setOfflineCopy(offline.get());
        playlistApi = std::make_unique<PlaylistApi>(http);
        contents = std::make_unique<PlaylistRepository>(*playlistApi, session);
        contents->setOfflineCopy(offline.get());
    }
    void cleanup() { server.reset(); }

    // Seen once, then the server goes: the copy answers and says so; edits are refused with a
    // clear message. The server comes back: the next fetch replaces the copy and offline ends.
    void serverDownAfterOneVisitThenBack()
    {
        serverUp("A");
        QSignalSpy changes(offline.get(), &OfflineLibrary::offlineChanged);
        QCOMPARE(libraryName(), QString("List A"));
        QCOMPARE(playlistName(), QString("List A"));
        QVERIFY(!offline->offline());
        QCOMPARE(copyFiles().size(), 2);

        serverDown();
        QCOMPARE(libraryName(), QString("List A"));
        QVERIFY(offline->offline());
        QCOMPARE(playlistName(), QString("List A"));
        const Result<PlaylistFolderPtr> edit = await(library->renamePlaylist("p1", "New"));
        QVERIFY(edit.isError());
        QCOMPARE(edit.error().toString(), "Exception: " + OfflineLibrary::refusedEditMessage());
        // A playlist never opened has no copy: the failure shows as before.
        QVERIFY(await(contents->getPlaylistContents("p2")).isError());

        serverUp("B");
        QCOMPARE(libraryName(), QString("List B"));
        QVERIFY(!offline->offline());
        QCOMPARE(playlistName(), QString("List B"));
        QCOMPARE(changes.size(), 2);
        serverDown();
        QCOMPARE(libraryName(), QString("List B")); // the copy was replaced
        QCOMPARE(playlistName(), QString("List B"));
    }

    // A server that answers with a failure is not "offline": its answer stands.
    void refusalIsNotOffline()
    {
        serverUp("A");
        QCOMPARE(libraryName(), QString("List A"));
        server->route("GET", "/api/users/u1/folders", Reply::json("{}", 500));
        QVERIFY(libraryName().startsWith("Exception: "));
        QVERIFY(!offline->offline());
    }

    // A damaged copy is ignored as though there were none, never read as a library.
    void damagedCopy_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("cut short") << tree("A").left(30);
        QTest::newRow("not JSON") << QByteArray("\x00\xff garbage", 10);
        QTest::newRow("wrong shape") << QByteArray(R"({"ID": 5})");
        QTest::newRow("empty") << QByteArray();
    }
    void damagedCopy()
    {
        QFETCH(QByteArray, text);
        serverUp("A");
        QCOMPARE(libraryName(), QString("List A"));
        QCOMPARE(playlistName(), QString("List A"));
        for (const QString& name : copyFiles()) {
            QFile file(folders->dataDirectory() + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
        }
        serverDown();
        QVERIFY(libraryName().startsWith("Exception: "));
        QVERIFY(playlistName().startsWith("Exception: "));
        QVERIFY(!offline->offline());
    }

    // Log-out removes the copy of the user who was logged in; another user's copy is their own.
    void logOutRemovesTheCopy()
    {
        serverUp("A");
        QCOMPARE(libraryName(), QString("List A"));
        serverDown();
        QCOMPARE(libraryName(), QString("List A"));
        QVERIFY(offline->offline());

        session.userId.reset(); // logged out
        offline->forgetLastUser();
        QCOMPARE(copyFiles(), QStringList());
        QVERIFY(!offline->offline());
        session.userId = QStringLiteral("u2");
        QVERIFY(libraryName().startsWith("Exception: ")); // nothing kept for u2
    }
};

QTEST_MAIN(TestOfflineLibrary)
#include "tst_offline_library.moc"
