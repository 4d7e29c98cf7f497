// One playlist's contents: PlaylistApi and PlaylistRepository against a loopback server, and
// the page's PlaylistCubit over them, from C++ and from QML.
#include "app_context.h"
#include "service/api/playlist/playlist_api.h"
#include "service/api/playlist/playlist_cubit.h"
#include "service/api/playlist/playlist_repository.h"
#include "service/http/http_client.h"
#include "test_http_server.h"
#include "test_session.h"
#include "test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

namespace {
using Reply = TestHttpServer::Reply;

// Makes the conversion from UTF-8 explicit and gives QCOMPARE a QString on both sides, since it
// wants matching types.
QString qs(const char* text) { return QString::fromUtf8(text); }

// `name` is pasted into the JSON as it is, so it must hold no quote or backslash. The two songs
// differ on purpose: s1 has one file, while s2 has no "SongFiles" key at all.
QByteArray playlist(const char* name = "Road")
{
    return QByteArray(R"({"ID":"p1","Name":")") + name + R"(","PlaylistFolderID":null,"Songs":[
        {"ID":"s1","Title":"First","Album":{"ID":"a1","Title":"Al","Artist":{"Name":"Ar"}},"SongFiles":[{"ID":"f1","Format":"flac"}]},
        {"ID":"s2","Title":"Second","Album":{"ID":"a2","Title":"Bl","Artist":{"Name":"Br"}}}]})";
}
} // namespace

// Each test gets a fresh chain: the loopback server and its HTTP client, PlaylistApi on that
// client, PlaylistRepository on the API and the session, and a PlaylistCubit made by the test
// itself. The server records what it was asked, so a test can check both the state shown and the
// requests behind it.
class TestPlaylist : public QObject {
    Q_OBJECT

    LoopbackSession loopback;
    // A reference to the pointer, not to the server, so it follows whatever `loopback.start()`
    // puts there before each test. `loopback` has to be declared above it.
    std::unique_ptr<TestHttpServer>& server = loopback.server;
    TestSession& session = loopback.session;
    std::unique_ptr<PlaylistApi> api;
    std::unique_ptr<PlaylistRepository> repo;

private slots:
    // Qt Test runs this before each test function and again before each data row, so no request or
    // session change carries over.
    void init()
    {
        QVERIFY(loopback.start());
        api = std::make_unique<PlaylistApi>(*loopback.http);
        repo = std::make_unique<PlaylistRepository>(*api, session);
    }
    void cleanup()
    {
        // Cleared before `repo` goes, because `createdFromQml` leaves the repository's address
        // here. Cleanup also runs after a failed check, so the pointer cannot outlast its object.
        // The rest is taken down in the reverse order of `init`.
        AppContext::get().playlistRepository = nullptr;
        repo.reset();
        api.reset();
        loopback.stop();
    }

    void loadsThePlaylistWithItsSongsInOrder()
    {
        server->route("GET", qs("/api/users/u1/playlists/p1"), Reply::json(playlist()));
        const Result<PlaylistPtr> result = await(repo->getPlaylistContents(qs("p1")));
        QVERIFY(result.isOk());
        const PlaylistPtr& loaded = result.value();
        QCOMPARE(loaded->name, qs("Road"));
        QCOMPARE(loaded->songs.size(), 2);
        QCOMPARE(loaded->songs[0]->title, qs("First"));
        QCOMPARE(loaded->songs[1]->title, qs("Second"));
        QCOMPARE(loaded->songs[0]->songFiles[0]->format, qs("flac"));
        // A song without "SongFiles" reads as one with an empty list, not as an error.
        QVERIFY(loaded->songs[1]->songFiles.isEmpty());
    }

    // Each answer through the cubit: the state it ends in and its exact text.
    void cubitStates_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message"); // empty: PlaylistLoaded
        QTest::addColumn<QByteArray>("target"); // what the server was asked, empty: nothing
        QTest::newRow("loaded") << true << qs("p1") << 200 << playlist() << QString()
                                << QByteArray("/api/users/u1/playlists/p1");
        QTest::newRow("no Songs") << true << qs("p1") << 200 << QByteArray(R"({"ID":"p1","Name":"Empty"})") << QString()
                                  << QByteArray("/api/users/u1/playlists/p1");
        QTest::newRow("no session") << false << qs("p1") << 200 << playlist() << qs("Exception: User not logged in")
                                    << QByteArray();
        // A delivered answer other than 200 gets its own text, "Failed to load playlist" with the
        // number, while a 404 is worded as an error while fetching. Both carry two "Exception: "
        // prefixes; the missing session above carries one.
        QTest::newRow("204") << true << qs("p1") << 204 << QByteArray()
                             << qs("Exception: Exception: Failed to load playlist: 204")
                             << QByteArray("/api/users/u1/playlists/p1");
        QTest::newRow("404")
            << true << qs("gone") << 404 << QByteArray(R"({"error":"no"})")
            << qs("Exception: Exception: Error fetching playlist: The server answered with status 404 (client error)")
            << QByteArray("/api/users/u1/playlists/gone");
        // One song that cannot be read fails the whole playlist; the page never gets a shortened
        // list.
        QTest::newRow("unreadable song")
            << true << qs("p1") << 200 << QByteArray(R"({"ID":"p1","Name":"n","Songs":[{"ID":"s","Title":"t"}]})")
            << qs(R"(Exception: Exception: Error fetching playlist: Song: "Album" is missing)")
            << QByteArray("/api/users/u1/playlists/p1");
        // The slash and the question mark are encoded, so "a/b?c" stays one path segment,
        // "a%2Fb%3Fc", and starts no query. The answer is still the playlist p1, which is why the
        // loaded id is p1 in this row too.
        QTest::newRow("id with a slash") << true << qs("a/b?c") << 200 << playlist() << QString()
                                         << QByteArray("/api/users/u1/playlists/a%2Fb%3Fc");
        // ".." is refused before anything is sent, hence the empty target, although the server
        // stands ready with a good answer.
        QTest::newRow("dot id")
            << true << qs("..") << 200 << playlist()
            << qs(R"(Exception: Exception: Error fetching playlist: The id ".." cannot be used in a request path)")
            << QByteArray();
    }
    void cubitStates()
    {
        QFETCH(bool, loggedIn);
        QFETCH(QString, id);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QByteArray, target);
        if (!loggedIn) session.userId.reset();
        // Answers any path, so a wrongly built request is caught by the `target` check below and
        // not hidden behind a 404.
        server->setHandler(
            [&](const auto&) { return body.isEmpty() ? Reply::empty(status) : Reply::json(body, status); });
        PlaylistCubit cubit(*repo, id);
        QCOMPARE(cubit.kind(), qs("PlaylistInitial"));
        QStringList kinds;
        // Connected after construction, so `kinds` holds changes only and PlaylistInitial is not
        // among them.
        connect(&cubit, &CubitBase::stateChanged, this, [&] { kinds << cubit.kind(); });

        await(cubit.fetchPlaylistContentsTask(cubit.playlistId()));

        // Checked before the entries are read: a failed QCOMPARE leaves the function, which keeps
        // `kinds[1]` within range.
        QCOMPARE(kinds.size(), 2);
        QCOMPARE(kinds[0], qs("PlaylistLoading"));
        if (message.isEmpty()) {
            QCOMPARE(kinds[1], qs("PlaylistLoaded"));
            QCOMPARE(cubit.as<PlaylistLoaded>()->playlist->id, qs("p1"));
        } else {
            QCOMPARE(kinds[1], qs("PlaylistError"));
            QCOMPARE(cubit.as<PlaylistError>()->message, message);
            // QML reads the state through this map, so the text must be the same there as in the
            // C++ state.
            QCOMPARE(cubit.stateMap().value(qs("message")).toString(), message);
        }
        // The rows without a target, no session and the dot id, must fail with no request at all.
        QCOMPARE(server->requests().size(), target.isEmpty() ? 0 : 1);
        if (!target.isEmpty()) QCOMPARE(server->requests()[0].target, target);
    }

    void olderFetchDoesNotReplaceNewerOutcome()
    {
        int gets = 0;
        server->setHandler([&](const auto&) {
            // The counter goes up while the answer is built, so the first request gets "Old" and
            // the 300 ms delay and the second gets "New" at once. The older answer therefore
            // arrives last.
            Reply reply = Reply::json(playlist(++gets == 1 ? "Old" : "New"));
            if (gets == 1) reply.delayMs = 300;
            return reply;
        });
        PlaylistCubit cubit(*repo, qs("p1"));
        QStringList kinds;
        connect(&cubit, &CubitBase::stateChanged, this, [&] { kinds << cubit.kind(); });
        // Kept and not awaited, so the second fetch starts while this one is still on its way.
        auto first = cubit.fetchPlaylistContentsTask(qs("p1"));
        await(cubit.fetchPlaylistContentsTask(qs("p1")));
        // Waits for the late answer to come in; without this the checks below would run before it
        // had a chance to do harm.
        await(std::move(first));
        QCOMPARE(gets, 2);
        // Two loadings but one outcome: the overtaken fetch ends without emitting anything.
        QCOMPARE(kinds, QStringList({qs("PlaylistLoading"), qs("PlaylistLoading"), qs("PlaylistLoaded")}));
        QCOMPARE(cubit.as<PlaylistLoaded>()->playlist->name, qs("New"));
    }

    // The page goes while its contents are loading: the answer is dropped.
    void resultAfterCloseOrDestructionIsDropped()
    {
        Reply slow = Reply::json(playlist());
        // Long enough for `close()` and `delete` to happen while the request is still out.
        slow.delayMs = 100;
        server->route("GET", qs("/api/users/u1/playlists/p1"), slow);

        PlaylistCubit closed(*repo, qs("p1"));
        auto closing = closed.fetchPlaylistContentsTask(qs("p1"));
        closed.close();
        await(std::move(closing));
        // The state stays where it was at the moment of closing; the answer moves it neither to
        // loaded nor to an error.
        QCOMPARE(closed.kind(), qs("PlaylistLoading"));
        await(closed.fetchPlaylistContentsTask(qs("p1"))); // a closed cubit asks nothing more
        QCOMPARE(server->requests().size(), 1);

        // The task outlives its cubit here. Awaiting it must still finish, and without touching
        // the deleted object. The second request counted below is this one.
        auto* destroyed = new PlaylistCubit(*repo, qs("p1"));
        auto destroying = destroyed->fetchPlaylistContentsTask(qs("p1"));
        delete destroyed;
        await(std::move(destroying));
        QCOMPARE(server->requests().size(), 2);
    }

    // The page creates its cubit in QML; the cubit takes the repository built at start-up.
    void createdFromQml()
    {
        // Set before the component is created, because the cubit made by QML picks the repository
        // up from here.
        AppContext::get().playlistRepository = repo.get();
        server->route("GET", qs("/api/users/u1/playlists/p1"), Reply::json(playlist()));
        QQmlEngine engine;
        engine.addImportPath(qs("qrc:/"));
        QQmlComponent component(&engine);
        // `playlist` is read only when `kind` says the state has one, so the bindings give a
        // fallback until then. For `songs` that is -1, which keeps "not loaded" apart from an
        // empty playlist. Songs are reached both by `songAt()` and by indexing the list.
        component.setData(R"(
            import QtQml
            import Corvane
            PlaylistCubit {
                id: contents
                playlistId: "p1"
                property string name: kind === "PlaylistLoaded" ? state.playlist.name : ""
                property string secondTitle: kind === "PlaylistLoaded" ? state.playlist.songAt(1).title : ""
                property int songs: kind === "PlaylistLoaded" ? state.playlist.songs.length : -1
                property string firstArtist: kind === "PlaylistLoaded" ? state.playlist.songs[0].artist : ""
                Component.onCompleted: fetchPlaylistContents(playlistId)
            })",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* cubit = qobject_cast<PlaylistCubit*>(object.get());
        QVERIFY(cubit);
        QCOMPARE(cubit->playlistId(), qs("p1"));
        // Once the kind has changed, the bindings that depend on it are up to date as well, so the
        // properties below are read without waiting.
        QTRY_COMPARE(cubit->kind(), qs("PlaylistLoaded"));
        QCOMPARE(object->property("name").toString(), qs("Road"));
        QCOMPARE(object->property("secondTitle").toString(), qs("Second"));
        QCOMPARE(object->property("songs").toInt(), 2);
        QCOMPARE(object->property("firstArtist").toString(), qs("Ar"));
    }
};

QTEST_MAIN(TestPlaylist)
#include "tst_playlist.moc"
