// The library: PlaylistsApi and PlaylistsRepository against a loopback server, and the
// PlaylistsCubit's states over them.
#include "model/folder_model.h"
#include "service/api/playlists/playlists_api.h"
#include "service/api/playlists/playlists_cubit.h"
#include "service/api/playlists/playlists_repository.h"
#include "service/http/http_client.h"
#include "test_http_server.h"
#include "test_session.h"
#include "test_support.h"
#include "util/error_text.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

namespace {
using Reply = TestHttpServer::Reply;

// Gives QCOMPARE, the routes and the repository calls a QString from a plain literal, with the
// encoding stated.
QString qs(const char* text) { return QString::fromUtf8(text); }

// A small tree: the root with one folder and one playlist, named after `tag`.
QByteArray tree(const char* tag = "t")
{
    // The raw strings are joined around `tag` with no escaping, so it must hold no quote or
    // backslash. With "old" the folder is "Folder old" and the playlist "List old"; the ids root,
    // f1 and p1 stay the same, which lets a test tell two answers apart by name alone.
    return QByteArray(R"({"ID":"root","Name":"Root","Folders":[{"ID":"f1","Name":"Folder )") + tag +
        R"("}],"Playlists":[{"ID":"p1","Name":"List )" + tag + R"("}]})";
}

// Gives back the tag a tree was made with: dropping the five characters of "List " turns "List
// old" into "old". A null root gives an empty text; any other root must have at least one
// playlist, since the first is read unchecked.
QString treeTag(const PlaylistFolderPtr& root) { return root ? root->playlists.value(0)->name.mid(5) : QString(); }

const QString kStatus500 = QStringLiteral("The server answered with status 500 (server error)");

// One operation of the repository, run to completion: its error message, or none.
struct Outcome {
    // Unset means success. Callers compare it as an optional, so an empty error text would not
    // pass for success.
    std::optional<QString> error;
    // Null after a failure and for operations that return no tree.
    PlaylistFolderPtr tree;
};
// Brings Result<void> and Result<PlaylistFolderPtr> to one form. The `if constexpr` keeps the
// `r.value()` branch from being compiled for void, where there is no value to put into an Outcome.
template <typename T>
Outcome outcomeOf(const Result<T>& r)
{
    if (r.isError()) return {r.error().message(), nullptr};
    if constexpr (std::is_void_v<T>) return {};
    else return {std::nullopt, r.value()};
}

// Runs the named operation with fixed arguments. The paths and bodies in `operations_data` are
// written for exactly these: p1 or f1 is edited, f2 is the target of a move, s9 is the song, and
// the new names are "Mix", "Box" and "New". Change them in both places together.
Outcome run(PlaylistsRepository& repo, const QString& op)
{
    const auto s = [](const char* t) { return QString::fromUtf8(t); };
    if (op == u"getRootPlaylistFolder") return outcomeOf(await(repo.getRootPlaylistFolder()));
    if (op == u"createPlaylist") return outcomeOf(await(repo.createPlaylist(s("Mix"), s("f1"))));
    if (op == u"createPlaylistFolder") return outcomeOf(await(repo.createPlaylistFolder(s("Box"), s("f1"))));
    if (op == u"renamePlaylist") return outcomeOf(await(repo.renamePlaylist(s("p1"), s("New"))));
    if (op == u"renameFolder") return outcomeOf(await(repo.renameFolder(s("f1"), s("New"))));
    if (op == u"movePlaylist") return outcomeOf(await(repo.movePlaylist(s("p1"), s("f2"))));
    if (op == u"moveFolder") return outcomeOf(await(repo.moveFolder(s("f1"), s("f2"))));
    if (op == u"deletePlaylist") return outcomeOf(await(repo.deletePlaylist(s("p1"))));
    if (op == u"deleteFolder") return outcomeOf(await(repo.deleteFolder(s("f1"))));
    if (op == u"addSongToPlaylist") return outcomeOf(await(repo.addSongToPlaylist(s("p1"), s("s9"))));
    if (op == u"removeSongFromPlaylist") return outcomeOf(await(repo.removeSongFromPlaylist(s("p1"), s("s9"))));
    // Ends the run, so a name missing above cannot pass unnoticed. It does not return, which is
    // why no value follows.
    qFatal("unknown operation");
}

// The names `run` understands. An operation added there but not here would miss the check that
// nothing is sent without a session.
const char* const kOperations[] = {
    "getRootPlaylistFolder", "createPlaylist", "createPlaylistFolder", "renamePlaylist", "renameFolder",
    "movePlaylist",          "moveFolder",     "deletePlaylist",       "deleteFolder",   "addSongToPlaylist",
    "removeSongFromPlaylist"};

// Keys of a JSON object body, in the order sent.
QStringList keysOf(const QByteArray& body)
{
    QStringList keys;
    // The ordered type keeps keys as they came in the text; the plain `nlohmann::json` sorts them
    // by name, which would hide the order this function is for.
    const auto json = nlohmann::ordered_json::parse(body.toStdString());
    for (const auto& item : json.items()) keys << QString::fromStdString(item.key());
    return keys;
}
} // namespace

// Two layers are tested on one fixture. The repository tests call `run` or the repository itself
// and look at the request and the plain result; the cubit tests look at the states recorded in
// `kinds`, the `editFailed` signal and the requests an edit causes. The server answers from its
// routes or from a general handler, and each test sets up only what it needs.
class TestPlaylists : public QObject {
    Q_OBJECT

    LoopbackSession loopback;
    // Bound to the pointer held by `loopback`, so it is valid for the server that each `start()`
    // creates; `loopback` must stay declared first.
    std::unique_ptr<TestHttpServer>& server = loopback.server;
    TestSession& session = loopback.session;
    std::unique_ptr<PlaylistsApi> api;
    std::unique_ptr<PlaylistsRepository> repo;
    std::unique_ptr<PlaylistsCubit> cubit;
    QStringList kinds; // every state the cubit emitted, by kind

    // Answers GET of the tree with `body` (a tree by default) and records nothing else.
    void serveTree(Reply reply) { server->route("GET", QStringLiteral("/api/users/u1/folders"), std::move(reply)); }
    int countRequests(const QByteArray& method) const
    {
        int n = 0;
        // The comparison counts as 1 or 0, so the sum is the number of requests with this method.
        for (const auto& r : server->requests()) n += r.method == method;
        return n;
    }
    // Brings the cubit to PlaylistsLoaded by a real fetch, with the tree tagged "loaded", and then
    // forgets the request and the states. A test that starts with this can count from zero. The
    // GET route stays in place and also answers later fetches until it is replaced.
    void loadLibrary()
    {
        serveTree(Reply::json(tree("loaded")));
        await(cubit->fetchPlaylistsTask());
        QVERIFY(cubit->is<PlaylistsLoaded>());
        server->clearRequests();
        kinds.clear();
    }

private slots:
    // Connects only after the cubit exists, so PlaylistsInitial is never in `kinds`. Runs before
    // each data row too, with a new server and a new session.
    void init()
    {
        QVERIFY(loopback.start());
        api = std::make_unique<PlaylistsApi>(*loopback.http);
        repo = std::make_unique<PlaylistsRepository>(*api, session);
        cubit = std::make_unique<PlaylistsCubit>(*repo);
        kinds.clear();
        connect(cubit.get(), &CubitBase::stateChanged, this, [this] { kinds << cubit->kind(); });
    }
    // Goes from the cubit down to the server, since each object was built on a reference to the
    // one released after it.
    void cleanup()
    {
        cubit.reset();
        repo.reset();
        api.reset();
        loopback.stop();
    }

    // ---- repository ----

    void withoutSessionNothingIsSent_data()
    {
        QTest::addColumn<QString>("op");
        for (const char* op : kOperations) QTest::newRow(op) << qs(op);
    }
    void withoutSessionNothingIsSent()
    {
        QFETCH(QString, op);
        session.userId.reset();
        // A good answer is ready for any request, so the empty request list shows that the refusal
        // came before sending.
        server->setHandler([](const auto&) { return Reply::json(tree()); });
        const Outcome outcome = run(*repo, op);
        // At this level the text has no "Exception: " in front; the cubit tests below expect the
        // same text with one.
        QCOMPARE(outcome.error, std::optional<QString>(QStringLiteral("User not logged in")));
        QVERIFY(server->requests().isEmpty());
    }

    // Every operation: its request, then each kind of answer and the exact text it gives.
    void operations_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body"); // exact body, or (creates) the body without "id"
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("replyBody");
        QTest::addColumn<QString>("error"); // empty: success

        // `success` is the status the operation wants and `other` a 2xx it must refuse, such as
        // 200 for a create that wants 201. `failed` starts the text for a refused status and
        // `errorText` the text for a failed request or an unreadable body. `readsTree` tells
        // whether the answer's body is parsed as a tree.
        struct Op {
            const char* name;
            QByteArray method;
            const char* path;
            QByteArray body;
            int success;
            int other;
            const char* failed;
            const char* errorText;
            bool readsTree;
        };
        const Op ops[] = {
            {"createPlaylist", "POST", "/api/users/u1/playlists", R"({"name":"Mix","parent_folder_id":"f1"})", 201, 200,
             "Failed to create playlist: ", "Error creating playlist: ", true},
            {"createPlaylistFolder", "POST", "/api/users/u1/folders", R"({"name":"Box","parent_folder_id":"f1"})", 201,
             200, "Failed to create playlist folder: ", "Error creating playlist folder: ", true},
            {"renamePlaylist", "PATCH", "/api/users/u1/playlists/p1/rename", R"({"name":"New"})", 200, 201,
             "Failed to rename playlist: ", "Error renaming playlist: ", true},
            {"renameFolder", "PATCH", "/api/users/u1/folders/f1/rename", R"({"name":"New"})", 200, 201,
             "Failed to rename folder: ", "Error renaming folder: ", true},
            {"movePlaylist", "PATCH", "/api/users/u1/playlists/p1/move", R"({"parent_folder_id":"f2"})", 200, 201,
             "Failed to move playlist: ", "Error moving playlist: ", true},
            {"moveFolder", "PATCH", "/api/users/u1/folders/f1/move", R"({"parent_folder_id":"f2"})", 200, 201,
             "Failed to move folder: ", "Error moving folder: ", true},
            {"deletePlaylist", "DELETE", "/api/users/u1/playlists/p1", "", 204, 202,
             "Failed to delete playlist: ", "Error deleting playlist: ", false},
            {"deleteFolder", "DELETE", "/api/users/u1/folders/f1", "", 204, 202,
             "Failed to delete folder: ", "Error deleting folder: ", false},
            {"addSongToPlaylist", "POST", "/api/users/u1/playlists/p1/songs", R"({"song_id":"s9"})", 200, 201,
             "Failed to add song: ", "Error adding song to playlist: ", true},
            {"removeSongFromPlaylist", "DELETE", "/api/users/u1/playlists/p1/songs/s9", "", 204, 202,
             "Failed to remove song: ", "Error removing song from playlist: ", false},
        };
        // Each operation gives four rows: three that all share, and either "success 200" or
        // "unreadable body". Ten operations make 40 rows, and the five written out for the tree
        // request bring it to 45.
        for (const Op& op : ops) {
            const auto row = [&](const char* what, int status, const QByteArray& reply, const QString& error) {
                QTest::addRow("%s %s", op.name, what)
                    << qs(op.name) << op.method << qs(op.path) << op.body << status << reply << error;
            };
            row("success", op.success, op.readsTree ? tree() : QByteArray(), QString());
            // Operations that return no tree accept 200 as well as 204, and the body may be empty
            // in both cases.
            if (!op.readsTree) row("success 200", 200, QByteArray(), QString());
            // The body is a good tree, so the status alone makes this fail: a create answered with
            // 200 ends in "Failed to create playlist: 200".
            row("other 2xx", op.other, tree(), qs(op.failed) + QString::number(op.other));
            row("failed request", 500, tree(), qs(op.errorText) + kStatus500);
            // The status is right but the root has no "ID", so reading the tree fails and the
            // operation with it, although the server carried it out.
            if (op.readsTree)
                row("unreadable body", op.success, R"({"Name":"no id"})",
                    qs(op.errorText) + qs(R"(PlaylistFolder: "ID" is missing)"));
        }
        // The tree request accepts every delivered status and reads every failure as a parse error.
        QTest::newRow("getRootPlaylistFolder success")
            << qs("getRootPlaylistFolder") << QByteArray("GET") << qs("/api/users/u1/folders") << QByteArray() << 200
            << tree() << QString();
        // Unlike the edits, reading the tree does not insist on one status: 203 with a good body
        // is a success.
        QTest::newRow("getRootPlaylistFolder 203")
            << qs("getRootPlaylistFolder") << QByteArray("GET") << qs("/api/users/u1/folders") << QByteArray() << 203
            << tree() << QString();
        // This operation puts "Exception: " in front already in the repository, which none of the
        // edits do. The cubit adds its own, so its states show the prefix twice.
        QTest::newRow("getRootPlaylistFolder failed request")
            << qs("getRootPlaylistFolder") << QByteArray("GET") << qs("/api/users/u1/folders") << QByteArray() << 500
            << tree() << QStringLiteral("Exception: Error parsing: ") + kStatus500;
        // The root must be an object; an array is refused even when it holds a valid folder.
        QTest::newRow("getRootPlaylistFolder array")
            << qs("getRootPlaylistFolder") << QByteArray("GET") << qs("/api/users/u1/folders") << QByteArray() << 200
            << QByteArray(R"([{"ID":"root","Name":"Root"}])")
            << qs("Exception: Error parsing: PlaylistFolder: expected an object, got array");
        QTest::newRow("getRootPlaylistFolder not JSON")
            << qs("getRootPlaylistFolder") << QByteArray("GET") << qs("/api/users/u1/folders") << QByteArray() << 200
            << QByteArray("<html>") << qs("Exception: Error parsing: Invalid JSON at offset 0: invalid value");
    }
    void operations()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, replyBody);
        QFETCH(QString, error);
        server->setHandler(
            [&](const auto&) { return replyBody.isEmpty() ? Reply::empty(status) : Reply::json(replyBody, status); });

        const Outcome outcome = run(*repo, op);

        // The size comes first because `first()` needs a request to be there, and because a
        // repeated request would be an error in itself.
        QCOMPARE(server->requests().size(), 1);
        const auto& request = server->requests().first();
        QCOMPARE(request.method, method);
        QCOMPARE(request.path, path);
        if (body.isEmpty()) {
            QVERIFY(request.body.isEmpty());
        } else if (op.startsWith(u"create")) {
            // The order of the keys is part of what is checked. `id` is missing from the `body`
            // column because it is new for each call.
            QCOMPARE(keysOf(request.body), QStringList({qs("name"), qs("id"), qs("parent_folder_id")}));
            auto sent = nlohmann::json::parse(request.body.toStdString());
            const QUuid id = QUuid::fromString(QString::fromStdString(sent["id"].get<std::string>()));
            // QUuid::fromString also accepts the form in braces, which is 38 characters long, so
            // the length is what proves the id was sent without them.
            QCOMPARE(QString::fromStdString(sent["id"].get<std::string>()).size(), 36);
            // Random is version 4 of the UUID standard.
            QCOMPARE(id.version(), QUuid::Random);
            // Taken out so that the rest can be compared with the expected body. This comparison
            // ignores the order of the keys, which was checked above.
            sent.erase("id");
            QVERIFY(sent == nlohmann::json::parse(body.toStdString()));
        } else {
            // Without a random part the body can be compared byte for byte.
            QCOMPARE(request.body, body);
        }
        if (!body.isEmpty()) QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));

        QCOMPARE(outcome.error.value_or(QString()), error);
        // A tree is expected after a success that had a body to read. The successful rows of the
        // deletes have an empty `replyBody`, so they are left out here.
        if (!outcome.error && (op == u"getRootPlaylistFolder" || !replyBody.isEmpty())) {
            QVERIFY(outcome.tree);
            QCOMPARE(outcome.tree->id, QStringLiteral("root"));
        }
    }

    // Both calls have the same name and the same parent, so the ids can differ only if each call
    // makes its own.
    void twoCreatesSendDifferentIds()
    {
        server->setHandler([](const auto&) { return Reply::json(tree(), 201); });
        QVERIFY(await(repo->createPlaylist(qs("Same"), qs("root"))).isOk());
        QVERIFY(await(repo->createPlaylist(qs("Same"), qs("root"))).isOk());
        QCOMPARE(server->requests().size(), 2);
        const auto idOf = [](const QByteArray& body) {
            return nlohmann::json::parse(body.toStdString())["id"].get<std::string>();
        };
        QVERIFY(idOf(server->requests()[0].body) != idOf(server->requests()[1].body));
    }

    // Ids are opaque texts: each one stays a single path segment, whatever it holds.
    void idsAreEncodedAsOnePathSegment()
    {
        // The user's id comes from the session but goes into the path like the others, so it is
        // encoded too.
        session.userId = QStringLiteral("u/1");
        server->setHandler([](const auto&) { return Reply::json(tree()); });
        QVERIFY(await(repo->renamePlaylist(qs("a/b?c=1#d%2"), qs("x"))).isOk());
        QVERIFY(await(repo->removeSongFromPlaylist(qs("../.."), qs("s p"))).isOk());
        QVERIFY(await(repo->getRootPlaylistFolder()).isOk());
        QCOMPARE(server->requests().size(), 3);
        // The percent sign is encoded as well: "%2" becomes "%252". Left alone, it would join the
        // characters after it into a different escape.
        QCOMPARE(server->requests()[0].target, QByteArray("/api/users/u%2F1/playlists/a%2Fb%3Fc%3D1%23d%252/rename"));
        QVERIFY(server->requests()[0].query.isEmpty());
        // "../.." is allowed: with its slash encoded it is the single segment "..%2F..", which is
        // not a dot segment. A space becomes %20.
        QCOMPARE(server->requests()[1].target, QByteArray("/api/users/u%2F1/playlists/..%2F../songs/s%20p"));
        QCOMPARE(server->requests()[2].target, QByteArray("/api/users/u%2F1/folders"));
        // Ordinary ids are unchanged.
        session.userId = QStringLiteral("user-7_x.y~z");
        // Letters, digits and the signs "-", ".", "_" and "~" need no encoding in a path, so a
        // UUID and this user id arrive as they were given.
        QVERIFY(await(repo->deleteFolder(qs("3f0c2b9e-1d2a-4c55-9e1b-8f3a2c7d6e10"))).isOk());
        QCOMPARE(server->requests()[3].target,
                 QByteArray("/api/users/user-7_x.y~z/folders/3f0c2b9e-1d2a-4c55-9e1b-8f3a2c7d6e10"));
    }

    // "." and ".." would be resolved as dot segments even when encoded: refused, nothing sent.
    void dotIdsAreRefused()
    {
        server->setHandler([](const auto&) { return Reply::json(tree()); });
        // One bad id is enough to refuse the request, even though the song id beside it is fine.
        QCOMPARE(await(repo->removeSongFromPlaylist(qs(".."), qs("s1"))).error().message(),
                 qs("Error removing song from playlist: The id \"..\" cannot be used in a request path"));
        QCOMPARE(await(repo->deletePlaylist(qs("."))).error().message(),
                 qs("Error deleting playlist: The id \".\" cannot be used in a request path"));
        // The session's user id is held to the same rule as the ids passed in.
        session.userId = QStringLiteral("..");
        QCOMPARE(await(repo->getRootPlaylistFolder()).error().message(),
                 qs("Exception: Error parsing: The id \"..\" cannot be used in a request path"));
        QVERIFY(server->requests().isEmpty());
    }

    // ---- state holder ----

    void editsNeedTheLoadedLibrary()
    {
        // The server would accept all of these edits, so the refusals must come from the cubit's
        // own state.
        server->setHandler([](const auto&) { return Reply::json(tree()); });
        QCOMPARE(await(cubit->renamePlaylistTask(qs("p1"), qs("x"))), std::optional<QString>(qs("Library not loaded")));
        QCOMPARE(await(cubit->createPlaylistTask(qs("x"))), std::optional<QString>(qs("Library not loaded")));
        QCOMPARE(await(cubit->deleteFolderTask(qs("f1"))), std::optional<QString>(qs("Library not loaded")));
        // Song edits have their own wording, "List not loaded", where the edits before it say
        // "Library not loaded".
        QCOMPARE(await(cubit->addSongToPlaylistTask(qs("p1"), qs("s1"))),
                 std::optional<QString>(qs("List not loaded")));
        QVERIFY(server->requests().isEmpty());
        // A refused edit is not a state of the library: the cubit stays in PlaylistsInitial and
        // emits nothing.
        QVERIFY(kinds.isEmpty());
        QVERIFY(cubit->is<PlaylistsInitial>());
    }

    // Every failed edit is told once, naming what it was about as the loaded tree names it and
    // the reason without its "Exception: " prefixes; the edit's own result keeps the stored text.
    void failedEditsAreTold_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("message");
        // Builds both texts from one reason. For createPlaylist the result is "Exception: Error
        // creating playlist: " and the status text, while the message starts with "Could not
        // create "Mix": " and goes on with the same reason without the prefix.
        const auto row = [](const char* op, const char* subject, const char* reason) {
            QTest::newRow(op) << qs(op) << true << qs("Exception: ") + qs(reason) + kStatus500
                              << qs("Could not ") + qs(subject) + qs(": ") + qs(reason) + kStatus500;
        };
        row("createPlaylist", "create \"Mix\"", "Error creating playlist: ");
        row("createPlaylistFolder", "create \"Box\"", "Error creating playlist folder: ");
        // The name told is the one in the loaded tree, "List loaded", and not the new name "New"
        // that the edit asked for. A create has nothing in the tree yet, so it tells the name
        // given.
        row("renamePlaylist", "rename \"List loaded\"", "Error renaming playlist: ");
        row("renameFolder", "rename \"Folder loaded\"", "Error renaming folder: ");
        row("movePlaylist", "move \"List loaded\"", "Error moving playlist: ");
        row("moveFolder", "move \"Folder loaded\"", "Error moving folder: ");
        row("deletePlaylist", "delete \"List loaded\"", "Error deleting playlist: ");
        row("deleteFolder", "delete \"Folder loaded\"", "Error deleting folder: ");
        row("addSongToPlaylist", "add the song to \"List loaded\"", "Error adding song to playlist: ");
        row("removeSongFromPlaylist", "remove the song from \"List loaded\"", "Error removing song from playlist: ");
        // With no tree there is no name to look up, so the message says "the playlist".
        QTest::newRow("rename before the tree loaded") << qs("renamePlaylist") << false << qs("Library not loaded")
                                                       << qs("Could not rename the playlist: Library not loaded");
        QTest::newRow("add before the tree loaded") << qs("addSongToPlaylist") << false << qs("List not loaded")
                                                    << qs("Could not add the song to the playlist: List not loaded");
    }
    void failedEditsAreTold()
    {
        QFETCH(QString, op);
        QFETCH(bool, loaded);
        QFETCH(QString, result);
        QFETCH(QString, message);
        if (loaded) loadLibrary();
        // Set after `loadLibrary`, which needs a good answer first. From here on each edit gets a
        // 500.
        server->setHandler([](const auto&) { return Reply::json(tree(), 500); });
        // Created for this edit alone, so the count below is the number of times this one failure
        // was told.
        QSignalSpy told(cubit.get(), &PlaylistsCubit::editFailed);
        const auto s = [](const char* t) { return qs(t); };
        PlaylistsCubit::EditResult outcome;
        if (op == u"createPlaylist") outcome = await(cubit->createPlaylistTask(s("Mix"), s("f1")));
        // The repository's createPlaylistFolder is called `createFolderTask` on the cubit; the
        // rows keep the repository's name. A name matching none of these lines leaves `outcome`
        // unset, and the comparison below then fails.
        if (op == u"createPlaylistFolder") outcome = await(cubit->createFolderTask(s("Box"), s("f1")));
        if (op == u"renamePlaylist") outcome = await(cubit->renamePlaylistTask(s("p1"), s("New")));
        if (op == u"renameFolder") outcome = await(cubit->renameFolderTask(s("f1"), s("New")));
        if (op == u"movePlaylist") outcome = await(cubit->movePlaylistTask(s("p1"), s("f2")));
        if (op == u"moveFolder") outcome = await(cubit->moveFolderTask(s("f1"), s("f2")));
        if (op == u"deletePlaylist") outcome = await(cubit->deletePlaylistTask(s("p1")));
        if (op == u"deleteFolder") outcome = await(cubit->deleteFolderTask(s("f1")));
        if (op == u"addSongToPlaylist") outcome = await(cubit->addSongToPlaylistTask(s("p1"), s("s9")));
        if (op == u"removeSongFromPlaylist") outcome = await(cubit->removeSongFromPlaylistTask(s("p1"), s("s9")));
        QCOMPARE(outcome, std::optional<QString>(result));
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.first().first().toString(), message);
    }

    // Screens show failure texts without their leading "Exception: " prefixes; what is left of
    // the text stays as it is.
    void errorTextForDisplay_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one prefix") << qs("Exception: Invalid username or password")
                                    << qs("Invalid username or password");
        // Prefixes are taken off until none is left at the start. One further inside the text
        // stays, as the row "inside" shows.
        QTest::newRow("two prefixes") << qs("Exception: Exception: Error parsing: 500") << qs("Error parsing: 500");
        QTest::newRow("none") << qs("Library not loaded") << qs("Library not loaded");
        QTest::newRow("inside") << qs("Network error: Exception: x") << qs("Network error: Exception: x");
        QTest::newRow("bare") << qs("Exception") << qs("Exception");
        // Stripping this one would leave an empty message on the screen, so it is kept whole.
        QTest::newRow("nothing after it") << qs("Exception: ") << qs("Exception: ");
        QTest::newRow("empty") << QString() << QString();
    }
    void errorTextForDisplay()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(ErrorText::forDisplay(stored), shown);
    }

    // An edit asked while the tree is being fetched again waits for the fetch and then goes
    // to the new tree, instead of being refused with "Library not loaded".
    void editDuringARefetchWaitsForIt()
    {
        loadLibrary();
        Reply slowTree = Reply::json(tree("refetched"));
        // Keeps the fetch open long enough for the rename to be asked in the middle of it.
        slowTree.delayMs = 300;
        serveTree(slowTree);
        server->route("PATCH", qs("/api/users/u1/playlists/p1/rename"), Reply::json(tree()));
        QSignalSpy told(cubit.get(), &PlaylistsCubit::editFailed);
        auto refetch = cubit->fetchPlaylistsTask();
        // The task runs as far as its first wait as soon as it is called, so the cubit is already
        // loading here.
        QVERIFY(cubit->is<PlaylistsLoading>());
        QCOMPARE(await(cubit->renamePlaylistTask(qs("p1"), qs("New"))), std::nullopt);
        await(std::move(refetch));
        QStringList sent;
        for (const auto& r : server->requests()) sent << QString::fromLatin1(r.method) + u' ' + r.path;
        // The order is the point: the fetch under way, then the rename that waited for it, then
        // the rename's own fetch. The GET from `loadLibrary` is not listed because its record was
        // cleared.
        QCOMPARE(sent,
                 QStringList({qs("GET /api/users/u1/folders"), qs("PATCH /api/users/u1/playlists/p1/rename"),
                              qs("GET /api/users/u1/folders")}));
        QCOMPARE(told.count(), 0);
        QVERIFY(cubit->is<PlaylistsLoaded>());

        // A refetch that fails leaves nothing to edit: the edit is refused after it.
        serveTree(Reply::json("{}", 500));
        auto failing = cubit->fetchPlaylistsTask();
        // The wait ends in PlaylistsError, so the delete is refused with the same text as if
        // nothing had been loaded.
        QCOMPARE(await(cubit->deletePlaylistTask(qs("p1"))), std::optional<QString>(qs("Library not loaded")));
        QVERIFY(cubit->is<PlaylistsError>());
        // The spy is the one from above and had counted nothing until now, so this is the refused
        // delete alone.
        QCOMPARE(told.count(), 1);
        await(std::move(failing));
    }

    void fetchEmitsLoadingThenOutcome_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("loaded") << true << tree() << qs("PlaylistsLoaded") << QString();
        QTest::newRow("no session") << false << tree() << qs("PlaylistsError") << qs("Exception: User not logged in");
        // The repository's text already starts with "Exception: " and the cubit puts another in
        // front.
        QTest::newRow("array")
            << true << QByteArray("[]") << qs("PlaylistsError")
            << qs("Exception: Exception: Error parsing: PlaylistFolder: expected an object, got array");
    }
    void fetchEmitsLoadingThenOutcome()
    {
        QFETCH(bool, loggedIn);
        QFETCH(QByteArray, reply);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        if (!loggedIn) session.userId.reset();
        serveTree(Reply::json(reply));
        await(cubit->fetchPlaylistsTask());
        // Loading comes first even without a session, where no request is made.
        QCOMPARE(kinds, QStringList({qs("PlaylistsLoading"), kind}));
        // `as` gives null when the state is of another kind, so the row that loads skips the text.
        if (const auto* error = cubit->as<PlaylistsError>()) QCOMPARE(error->message, message);
        QCOMPARE(cubit->stateMap().value(qs("kind")).toString(), kind);
    }

    void createWithoutParentUsesTheRoot()
    {
        loadLibrary();
        // Both creates need 201 to count as done. The trees returned here are not shown; each
        // create fetches the library again.
        server->route("POST", qs("/api/users/u1/playlists"), Reply::json(tree(), 201));
        server->route("POST", qs("/api/users/u1/folders"), Reply::json(tree(), 201));
        QCOMPARE(await(cubit->createPlaylistTask(qs("Mix"))), std::nullopt);
        QCOMPARE(await(cubit->createFolderTask(qs("Box"), qs("f1"))), std::nullopt);
        const auto parentOf = [](const QByteArray& body) {
            return nlohmann::json::parse(body.toStdString())["parent_folder_id"].get<std::string>();
        };
        QCOMPARE(server->requests().size(), 4); // each create, then its fetch
        // With no parent given, the id of the loaded root is sent. The requests alternate between
        // create and fetch, so the creates are at 0 and 2.
        QCOMPARE(parentOf(server->requests()[0].body), std::string("root"));
        QCOMPARE(parentOf(server->requests()[2].body), std::string("f1"));
        // An empty parent is not the same as none: it is refused before sending, and the count
        // stays at four.
        QCOMPARE(await(cubit->createPlaylistTask(qs("Mix"), qs(""))),
                 std::optional<QString>(qs("Invalid parent folder")));
        QCOMPARE(server->requests().size(), 4);
    }

    void successfulRenameRefetches()
    {
        loadLibrary();
        // The tags tell the two trees apart: the one in the rename's answer is "ignored", and the
        // one shown must be "renamed", from the fetch that follows.
        server->route("PATCH", qs("/api/users/u1/playlists/p1/rename"), Reply::json(tree("ignored")));
        serveTree(Reply::json(tree("renamed")));
        QCOMPARE(await(cubit->renamePlaylistTask(qs("p1"), qs("New"))), std::nullopt);
        QCOMPARE(kinds, QStringList({qs("PlaylistsLoading"), qs("PlaylistsLoaded")}));
        QCOMPARE(treeTag(cubit->as<PlaylistsLoaded>()->rootFolder), qs("renamed"));
        QCOMPARE(countRequests("GET"), 1);
    }

    void addSongShowsTheReturnedTree()
    {
        loadLibrary();
        server->route("POST", qs("/api/users/u1/playlists/p1/songs"), Reply::json(tree("with song")));
        QCOMPARE(await(cubit->addSongToPlaylistTask(qs("p1"), qs("s9"))), std::nullopt);
        // Adding a song goes straight from loaded to loaded, with no loading state between, since
        // the answer itself carries the new tree. That also explains why no GET is counted below.
        QCOMPARE(kinds, QStringList({qs("PlaylistsLoaded")}));
        QCOMPARE(treeTag(cubit->as<PlaylistsLoaded>()->rootFolder), qs("with song"));
        QCOMPARE(countRequests("GET"), 0);
    }

    void failedEditLeavesTheStateAlone()
    {
        loadLibrary();
        // Keeps the tree itself, so the comparison at the end is between pointers: the state must
        // still hold this object, not an equal one fetched again.
        const PlaylistFolderPtr before = cubit->as<PlaylistsLoaded>()->rootFolder;
        // The two edits fail in different ways, by a 2xx that is not wanted and by a server error.
        // Neither may touch the state or start a fetch.
        server->route("PATCH", qs("/api/users/u1/playlists/p1/rename"), Reply::json(tree(), 201));
        server->route("POST", qs("/api/users/u1/playlists/p1/songs"), Reply::json(tree(), 500));
        QCOMPARE(await(cubit->renamePlaylistTask(qs("p1"), qs("New"))),
                 std::optional<QString>(qs("Exception: Failed to rename playlist: 201")));
        QCOMPARE(await(cubit->addSongToPlaylistTask(qs("p1"), qs("s9"))),
                 std::optional<QString>(qs("Exception: Error adding song to playlist: ") + kStatus500));
        QVERIFY(kinds.isEmpty());
        QCOMPARE(cubit->as<PlaylistsLoaded>()->rootFolder, before);
        QCOMPARE(countRequests("GET"), 0);
    }

    void editSucceedsEvenWhenItsRefetchFails()
    {
        loadLibrary();
        server->route("DELETE", qs("/api/users/u1/folders/f1"), Reply::empty(204));
        serveTree(Reply::json("{}", 500));
        // The folder is gone on the server, so the edit reports success. That the new tree could
        // not be read is shown by the state alone.
        QCOMPARE(await(cubit->deleteFolderTask(qs("f1"))), std::nullopt);
        QCOMPARE(kinds, QStringList({qs("PlaylistsLoading"), qs("PlaylistsError")}));
        QCOMPARE(cubit->as<PlaylistsError>()->message, qs("Exception: Exception: Error parsing: ") + kStatus500);
        // A later fetch retries.
        serveTree(Reply::json(tree("again")));
        await(cubit->fetchPlaylistsTask());
        QCOMPARE(treeTag(cubit->as<PlaylistsLoaded>()->rootFolder), qs("again"));
    }

    // Two fetches overlap and the older answer comes last: it must not replace the newer tree.
    void olderFetchDoesNotReplaceNewerOutcome()
    {
        int gets = 0;
        server->setHandler([&](const TestHttpServer::Request&) {
            Reply reply = Reply::json(tree(++gets == 1 ? "old" : "new"));
            // Delays only the first answer, so the fetch started later finishes first.
            if (gets == 1) reply.delayMs = 300;
            return reply;
        });
        auto first = cubit->fetchPlaylistsTask();
        auto second = cubit->fetchPlaylistsTask();
        // Awaited out of order: the newer tree is checked once before the older answer arrives,
        // and again after it.
        await(std::move(second));
        QCOMPARE(treeTag(cubit->as<PlaylistsLoaded>()->rootFolder), qs("new"));
        await(std::move(first));
        QCOMPARE(gets, 2);
        // The overtaken answer adds no state, neither a second PlaylistsLoaded nor an error.
        QCOMPARE(kinds, QStringList({qs("PlaylistsLoading"), qs("PlaylistsLoading"), qs("PlaylistsLoaded")}));
        QCOMPARE(treeTag(cubit->as<PlaylistsLoaded>()->rootFolder), qs("new"));
    }

    // Add-song's tree is an outcome like a fetch's, but a fetch started while it was on its
    // way may have been handled before it or after it: neither tree is sure to hold the song
    // and everything the fetch saw, so a fetch started after the answer sets the tree.
    void slowAddSongOverlappedByAFetchFetchesAgain()
    {
        loadLibrary();
        Reply slow = Reply::json(tree("with song"));
        slow.delayMs = 300;
        int gets = 0;
        // Counts the fetches and tags their trees by order: "newer" for the one overlapping the
        // add, "after" for the one that must follow it.
        server->setHandler(
            [&gets](const TestHttpServer::Request&) { return Reply::json(tree(++gets == 1 ? "newer" : "after")); });
        // The GET route left by `loadLibrary` would answer in place of the handler, so the routes
        // go first. The POST route is added after this, or it would be removed too.
        server->clearRoutes();
        server->route("POST", qs("/api/users/u1/playlists/p1/songs"), slow);
        auto add = cubit->addSongToPlaylistTask(qs("p1"), qs("s9"));
        // Finishes within the 300 ms the add is held back, so the add's answer finds a state newer
        // than its own request.
        await(cubit->fetchPlaylistsTask());
        QCOMPARE(treeTag(cubit->as<PlaylistsLoaded>()->rootFolder), qs("newer"));
        // The add is done only when the extra fetch is, so the counts and states below are final.
        QCOMPARE(await(std::move(add)), std::nullopt);
        QCOMPARE(gets, 2);
        // Two full fetches and nothing else: the tree "with song" is never shown, not even for a
        // moment.
        QCOMPARE(kinds,
                 QStringList(
                     {qs("PlaylistsLoading"), qs("PlaylistsLoaded"), qs("PlaylistsLoading"), qs("PlaylistsLoaded")}));
        QCOMPARE(treeTag(cubit->as<PlaylistsLoaded>()->rootFolder), qs("after"));
    }

    // QML reads the loaded tree through FolderModel, one folder at a time.
    void qmlListsOneFolderOfTheLoadedTree()
    {
        serveTree(Reply::json(tree("qml")));
        // Loaded before the QML object is created, because its bindings read `state.rootFolder` at
        // once.
        await(cubit->fetchPlaylistsTask());
        QQmlEngine engine;
        engine.addImportPath(qs("qrc:/"));
        // Has to be set before the component is created, as `library` is looked up then. The
        // engine does not take ownership; the cubit still belongs to the fixture.
        engine.rootContext()->setContextProperty(qs("library"), cubit.get());
        QQmlComponent component(&engine);
        // The three models read the same root and differ in `folderId`: none lists the root
        // itself, "f1" a folder inside it, and "nope" an id that is not in the tree.
        component.setData(R"(
            import QtQml
            import Corvane
            QtObject {
                property FolderModel top: FolderModel { root: library.state.rootFolder }
                property FolderModel sub: FolderModel { root: library.state.rootFolder; folderId: "f1" }
                property FolderModel missing: FolderModel { root: library.state.rootFolder; folderId: "nope" }
                property string rootId: library.state.rootFolder.id
            })",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("rootId").toString(), qs("root"));
        auto* top = object->property("top").value<FolderModel*>();
        // The root's one folder and one playlist, with the folder in the first row.
        QCOMPARE(top->rowCount(), 2);
        // Looks the role number up by its name, the way a QML delegate refers to it, so the test
        // does not depend on the numbers.
        const auto role = [&](int row, const char* name) {
            return top->data(top->index(row), top->roleNames().key(name));
        };
        QCOMPARE(role(0, "name").toString(), qs("Folder qml"));
        QCOMPARE(role(0, "isFolder").toBool(), true);
        QCOMPARE(role(0, "folder").value<PlaylistFolderRef>().id(), qs("f1"));
        QCOMPARE(role(1, "id").toString(), qs("p1"));
        QCOMPARE(role(1, "isFolder").toBool(), false);
        auto* sub = object->property("sub").value<FolderModel*>();
        // An empty folder and a missing one both have nothing to list; `found()` is what tells
        // them apart.
        QVERIFY(sub->found());
        QCOMPARE(sub->rowCount(), 0);
        QVERIFY(!object->property("missing").value<FolderModel*>()->found());

        // A new tree reaches the bound models.
        QSignalSpy reset(top, &QAbstractItemModel::modelReset);
        // A root without "Folders" and "Playlists" is valid and reads as empty.
        serveTree(Reply::json(R"({"ID":"root","Name":"Root"})"));
        await(cubit->fetchPlaylistsTask());
        // A lower bound is enough, since the fetch passes through PlaylistsLoading before the new
        // tree arrives and the models may reset on the way.
        QVERIFY(reset.count() >= 1);
        QCOMPARE(top->rowCount(), 0);
    }
};

QTEST_MAIN(TestPlaylists)
#include "tst_playlists.moc"
