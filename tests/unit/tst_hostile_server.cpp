// The client against a hostile server: every kind of request the program sends, answered with
// each kind of broken answer (wrong JSON, no JSON, a body far too large or too deep, error
// statuses, redirect loops, a dropped or a silent connection). Each request runs through its
// real state holder over a loopback server; each must end in its error state with a message,
// never stay loading, and store nothing it should not.
#include "app_context.h"
#include "model/remote_file.h"
#include "service/api/artwork/artwork_cubit.h"
#include "service/api/artwork/artwork_repository.h"
#include "service/api/auth/auth_api.h"
#include "service/api/auth/auth_cubit.h"
#include "service/api/auth/auth_repository.h"
#include "service/api/auth/keychain_credential_store.h"
#include "service/api/auth/session_request_rule.h"
#include "service/api/download/download_cubit.h"
#include "service/api/download/download_repository.h"
#include "service/api/playlist/playlist_api.h"
#include "service/api/playlist/playlist_cubit.h"
#include "service/api/playlist/playlist_repository.h"
#include "service/api/playlists/playlists_api.h"
#include "service/api/playlists/playlists_cubit.h"
#include "service/api/playlists/playlists_repository.h"
#include "service/api/requests/requests_cubit.h"
#include "service/api/requests/requests_repository.h"
#include "service/api/search/search_cubit.h"
#include "service/api/search/search_repository.h"
#include "service/api/songs/songs_api.h"
#include "service/api/status/server_status_api.h"
#include "service/api/status/server_status_cubit.h"
#include "service/http/http_client.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_repository.h"

#include "hostile_server.h"
#include "test_storage.h"
#include "test_http_server.h"
#include "test_session.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <nlohmann/json.hpp>

using Reply = TestHttpServer::Reply;
using hostile::Expected;
using hostile::Fault;
using hostile::filesBelow;
using hostile::Outcome;

namespace {

enum class Request {
    LogIn,
    ServerInfo,
    LibraryTree,
    PlaylistContents,
    CreatePlaylist,
    CreateFolder,
    RenamePlaylist,
    RenameFolder,
    MovePlaylist,
    MoveFolder,
    DeletePlaylist,
    DeleteFolder,
    AddSong,
    RemoveSong,
    Search,
    SubmitRequest,
    SongDownload,
    ArtworkDownload,
};

struct RequestInfo {
    Request request;
    const char* name;
    QByteArray method;
    QString path;
    int successStatus;
    enum Body { Json, IgnoredJson, Bytes, Image } body;
};

// What each request sends and what a good answer looks like.
const RequestInfo kRequests[] = {
    {Request::LogIn, "log-in", "POST", "/api/users/login", 200, RequestInfo::Json},
    {Request::ServerInfo, "server information", "GET", "/api/info", 200, RequestInfo::Json},
    {Request::LibraryTree, "library tree", "GET", "/api/users/u1/folders", 200, RequestInfo::Json},
    {Request::PlaylistContents, "playlist contents", "GET", "/api/users/u1/playlists/p1", 200, RequestInfo::Json},
    {Request::CreatePlaylist, "create playlist", "POST", "/api/users/u1/playlists", 201, RequestInfo::Json},
    {Request::CreateFolder, "create folder", "POST", "/api/users/u1/folders", 201, RequestInfo::Json},
    {Request::RenamePlaylist, "rename playlist", "PATCH", "/api/users/u1/playlists/p1/rename", 200, RequestInfo::Json},
    {Request::RenameFolder, "rename folder", "PATCH", "/api/users/u1/folders/f1/rename", 200, RequestInfo::Json},
    {Request::MovePlaylist, "move playlist", "PATCH", "/api/users/u1/playlists/p1/move", 200, RequestInfo::Json},
    {Request::MoveFolder, "move folder", "PATCH", "/api/users/u1/folders/f1/move", 200, RequestInfo::Json},
    {Request::DeletePlaylist, "delete playlist", "DELETE", "/api/users/u1/playlists/p1", 200, RequestInfo::IgnoredJson},
    {Request::DeleteFolder, "delete folder", "DELETE", "/api/users/u1/folders/f1", 200, RequestInfo::IgnoredJson},
    {Request::AddSong, "add song", "POST", "/api/users/u1/playlists/p1/songs", 200, RequestInfo::Json},
    {Request::RemoveSong, "remove song", "DELETE", "/api/users/u1/playlists/p1/songs/s1", 200,
     RequestInfo::IgnoredJson},
    {Request::Search, "search", "GET", "/api/songs/search", 200, RequestInfo::Json},
    {Request::SubmitRequest, "submit request", "POST", "/api/mails", 201, RequestInfo::IgnoredJson},
    {Request::SongDownload, "song download", "GET", "/api/songs/download/f1", 200, RequestInfo::Bytes},
    {Request::ArtworkDownload, "artwork download", "GET", "/api/images/covers/a1/lq", 200, RequestInfo::Image},
};

const QByteArray kSong =
    R"({"ID":"s1","Title":"NAME","Album":{"ID":"a1","Title":"Album","Artist":{"ID":"r1","Name":"Artist"}},"SongFiles":[{"ID":"f1","Format":"flac"}]})";
const QByteArray kTree =
    R"({"ID":"root","Name":"Root","Folders":[{"ID":"f1","Name":"NAME"},{"ID":"f2","Name":"Other"}],"Playlists":[{"ID":"p1","Name":"List"}]})";
const QString kToken = QStringLiteral("tok-hostile-7d1e");

// A good answer to the request (its "NAME" is where the invalid UTF-8 goes).
QByteArray goodBody(Request r)
{
    switch (r) {
    case Request::LogIn: return R"({"id":"42","username":"NAME","token":")" + kToken.toLatin1() + R"("})";
    case Request::ServerInfo:
        return R"({"version":"1.0","request_mail_announcement":"NAME","request_mail_categories":["a","b"]})";
    case Request::PlaylistContents: return R"({"ID":"p1","Name":"NAME","Songs":[)" + kSong + "]}";
    case Request::Search: return "[" + kSong + "]";
    case Request::SubmitRequest: return R"({"id":"NAME"})";
    case Request::DeletePlaylist:
    case Request::DeleteFolder:
    case Request::RemoveSong: return R"({"ok":"NAME"})";
    case Request::SongDownload: return QByteArray(64 * 1024, 'a');
    case Request::ArtworkDownload: return hostile::jpeg();
    default: return kTree; // the library and its edits answer the tree
    }
}

Reply faultReply(const RequestInfo& info, Fault fault, const QString& baseUrl)
{
    return hostile::faultReply(fault, goodBody(info.request), info.successStatus, baseUrl + info.path);
}

// Whether the row makes sense: a song file is any bytes, so JSON faults say nothing about it;
// a cover is an image, so only "not JSON" (not an image either) and the transport faults apply.
bool applies(const RequestInfo& info, Fault f)
{
    if (info.body == RequestInfo::Bytes) return !hostile::isDataFault(f);
    if (info.body == RequestInfo::Image) return !hostile::isDataFault(f) || f == Fault::NotJson;
    return true;
}

// How a row must end: with success (the answer's body is not needed, or a song file may be of
// any size), or with an error whose message holds a phrase.
Expected expectedOutcome(const RequestInfo& info, Fault f)
{
    const bool bodyIgnored = info.body == RequestInfo::IgnoredJson;
    if (bodyIgnored && (hostile::isDataFault(f) || f == Fault::Empty200)) return {true, {}};
    if (info.body == RequestInfo::Bytes && f == Fault::Huge100MB) return {true, {}}; // songs are not capped
    if (info.body == RequestInfo::Bytes && f == Fault::Announced100MB) return {true, {}};
    if (info.request == Request::ServerInfo) return {false, {}}; // its error state keeps no reason
    if (info.request == Request::SubmitRequest) {
        // The server's own words when it gives them, else the general failure.
        const bool statusWithMessage = f == Fault::Status401 || f == Fault::Status403 || f == Fault::Status404 ||
            f == Fault::Status500 || f == Fault::Status503;
        return {false,
                statusWithMessage ? QStringLiteral("the server says no") : QStringLiteral("Failed to submit request")};
    }
    if (f == Fault::Status401 && info.request == Request::LogIn)
        return {false, QStringLiteral("Invalid username or password")};
    return {false, hostile::failurePhrase(f)};
}

} // namespace

Q_DECLARE_METATYPE(Request)
Q_DECLARE_METATYPE(Fault)

class TestHostileServer : public QObject {
    Q_OBJECT

    QStringList m_report; // one line per row, printed at the end

    using Rig = hostile::Rig;

    // The fault answers the request's path (any method), while the library tree is served well
    // so that edits start from a loaded library.
    static bool start(Rig& rig, const RequestInfo& info, Fault fault)
    {
        return rig.start(
            info.path, [&](const QString& baseUrl) { return faultReply(info, fault, baseUrl); },
            [](const TestHttpServer::Request& r) -> std::optional<Reply> {
                if (r.path == QLatin1String("/api/users/u1/folders") && r.method == "GET") return Reply::json(kTree);
                return std::nullopt;
            });
    }

    Outcome runLogIn(Rig& rig)
    {
        const QString prefsPath = rig.dir.filePath(QStringLiteral("settings.ini"));
        auto prefs = Preferences::open(prefsPath);
        SettingsRepository settings(*prefs);
        await(prefs->setString(QStringLiteral("server_url"), rig.server.baseUrl()));
        AuthAPI api(rig.http);
        return hostile::logIn(rig, *prefs, prefsPath, settings, api, nullptr, {kToken, QStringLiteral("pw-hostile")});
    }

    Outcome runServerInfo(Rig& rig)
    {
        ServerStatusApi api(rig.http);
        ServerStatusCubit cubit(api);
        await(cubit.getServerInfoTask());
        return {cubit.kind(), cubit.is<ServerStatusError>() ? QStringLiteral("(no message)") : QString(),
                cubit.is<ServerStatusLoaded>()};
    }

    Outcome runLibrary(Rig& rig, Request request)
    {
        PlaylistsApi api(rig.http);
        PlaylistsRepository repository(api, rig.session);
        PlaylistsCubit cubit(repository);
        if (request == Request::LibraryTree) {
            await(cubit.fetchPlaylistsTask());
            Outcome out{cubit.kind(), {}, cubit.is<PlaylistsLoaded>()};
            if (const auto* error = cubit.as<PlaylistsError>()) out.message = error->message;
            return out;
        }
        // An edit starts from the loaded tree; the edit itself meets the fault.
        rig.armed = false;
        await(cubit.fetchPlaylistsTask());
        if (!cubit.is<PlaylistsLoaded>()) return {cubit.kind(), QStringLiteral("the library did not load"), false};
        const PlaylistFolderPtr before = cubit.as<PlaylistsLoaded>()->rootFolder;
        rig.armed = true;
        QStringList kinds;
        connect(&cubit, &CubitBase::stateChanged, &cubit, [&] { kinds << cubit.kind(); });
        PlaylistsCubit::EditResult result;
        const QString p1 = QStringLiteral("p1"), f1 = QStringLiteral("f1"), f2 = QStringLiteral("f2");
        switch (request) {
        case Request::CreatePlaylist: result = await(cubit.createPlaylistTask(QStringLiteral("New"))); break;
        case Request::CreateFolder: result = await(cubit.createFolderTask(QStringLiteral("New"))); break;
        case Request::RenamePlaylist: result = await(cubit.renamePlaylistTask(p1, QStringLiteral("New"))); break;
        case Request::RenameFolder: result = await(cubit.renameFolderTask(f1, QStringLiteral("New"))); break;
        case Request::MovePlaylist: result = await(cubit.movePlaylistTask(p1, f2)); break;
        case Request::MoveFolder: result = await(cubit.moveFolderTask(f1, f2)); break;
        case Request::DeletePlaylist: result = await(cubit.deletePlaylistTask(p1)); break;
        case Request::DeleteFolder: result = await(cubit.deleteFolderTask(f1)); break;
        case Request::AddSong: result = await(cubit.addSongToPlaylistTask(p1, QStringLiteral("s1"))); break;
        case Request::RemoveSong: result = await(cubit.removeSongFromPlaylistTask(p1, QStringLiteral("s1"))); break;
        default: qFatal("not a library edit");
        }
        Outcome out{cubit.kind(), result.value_or(QString()), !result.has_value()};
        if (result) {
            // A failed edit leaves the shown tree exactly as it was.
            if (!cubit.is<PlaylistsLoaded>() || cubit.as<PlaylistsLoaded>()->rootFolder != before)
                out.kind = QStringLiteral("changed: ") + kinds.join(QLatin1Char(','));
        }
        return out;
    }

    Outcome runPlaylist(Rig& rig)
    {
        PlaylistApi api(rig.http);
        PlaylistRepository repository(api, rig.session);
        PlaylistCubit cubit(repository, QStringLiteral("p1"));
        await(cubit.fetchPlaylistContentsTask(QStringLiteral("p1")));
        Outcome out{cubit.kind(), {}, cubit.is<PlaylistLoaded>()};
        if (const auto* error = cubit.as<PlaylistError>()) out.message = error->message;
        return out;
    }

    Outcome runSearch(Rig& rig)
    {
        SongsApi api(rig.http);
        SearchRepository repository(api);
        SearchCubit cubit(repository);
        await(cubit.searchSongs(QStringLiteral("mix")));
        Outcome out{cubit.kind(), {}, cubit.is<SearchLoaded>()};
        if (const auto* error = cubit.as<SearchError>()) out.message = error->message;
        return out;
    }

    Outcome runSubmit(Rig& rig)
    {
        RequestsRepository repository(rig.http);
        RequestsCubit cubit(repository);
        await(cubit.submitRequestTask(QStringLiteral("Please add Blue Monday"), QStringLiteral("a")));
        Outcome out{cubit.kind(), {}, cubit.is<RequestsSuccess>()};
        if (const auto* error = cubit.as<RequestsFailure>()) out.message = error->message;
        return out;
    }

    Outcome runSongDownload(Rig& rig)
    {
        DownloadRepository repository(rig.http);
        return hostile::songDownload(repository, rig.storage,
                                     std::make_shared<const RemoteFile>(QStringLiteral("f1"), QStringLiteral("flac")));
    }

    Outcome runArtwork(Rig& rig)
    {
        ArtworkRepository repository(rig.http, rig.storage);
        return hostile::artwork(repository, QStringLiteral("a1"));
    }

    Outcome runRequest(Rig& rig, Request request)
    {
        switch (request) {
        case Request::LogIn: return runLogIn(rig);
        case Request::ServerInfo: return runServerInfo(rig);
        case Request::PlaylistContents: return runPlaylist(rig);
        case Request::Search: return runSearch(rig);
        case Request::SubmitRequest: return runSubmit(rig);
        case Request::SongDownload: return runSongDownload(rig);
        case Request::ArtworkDownload: return runArtwork(rig);
        default: return runLibrary(rig, request);
        }
    }

private Q_SLOTS:
    void initTestCase() { AppContext::get().appSupportPath.clear(); }

    void cleanupTestCase() { hostile::printReport(m_report); }

    void hostileAnswers_data()
    {
        QTest::addColumn<int>("requestIndex");
        QTest::addColumn<Fault>("fault");
        for (int i = 0; i < int(std::size(kRequests)); ++i)
            for (const auto& f : hostile::faults())
                if (applies(kRequests[i], f.fault)) QTest::addRow("%s / %s", kRequests[i].name, f.name) << i << f.fault;
    }

    void hostileAnswers()
    {
        QFETCH(int, requestIndex);
        QFETCH(Fault, fault);
        const RequestInfo& info = kRequests[requestIndex];
        Rig rig;
        QVERIFY(start(rig, info, fault));

        QElapsedTimer clock;
        clock.start();
        const Outcome out = runRequest(rig, info.request);
        if (QTest::currentTestFailed()) return;
        m_report << hostile::reportLine(QString::fromLatin1(info.name),
                                        QString::fromLatin1(QTest::currentDataTag()).section(" / ", 1), out,
                                        clock.elapsed());
        hostile::verifyOutcome(out, expectedOutcome(info, fault));
    }

    // Song file names come from the server: beyond what tst_download refuses, absolute paths
    // (both systems) and a name too long for the file system end in an error, and nothing is
    // written anywhere, inside the support folder or out of it.
    void songNamesStayInside_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("format");
        QTest::newRow("absolute id") << "/etc/passwd"
                                     << "flac";
        QTest::newRow("absolute format") << "1"
                                         << "/tmp/x";
        QTest::newRow("drive path") << "C:\\Windows\\x"
                                    << "flac";
        QTest::newRow("drive letter only") << "C:x"
                                           << "flac";
        QTest::newRow("dot dot in format") << "1"
                                           << "..";
        QTest::newRow("nul in format") << "1" << QString("fl") + QChar(0) + "ac";
        QTest::newRow("300 characters") << QString(300, 'a') << "flac";
        QTest::newRow("long format") << "1" << QString(300, 'f');
    }
    void songNamesStayInside()
    {
        QFETCH(QString, id);
        QFETCH(QString, format);
        QTemporaryDir root;
        TestStorage storage(root.filePath(QStringLiteral("support")));
        TestHttpServer server;
        QVERIFY(server.start());
        server.setHandler([](const TestHttpServer::Request&) { return Reply::text("audio bytes"); });
        HttpClient http;
        QVERIFY(http.setBaseUrl(server.baseUrl()));
        DownloadRepository repository(http);
        DownloadService service(repository, storage.storage);
        DownloadCubit cubit(service);
        const auto file = std::make_shared<const RemoteFile>(id, format);
        await(cubit.downloadAndPrepareFileTask(file));
        QVERIFY2(cubit.is<DownloadError>(), qPrintable(cubit.kind()));
        QVERIFY(!cubit.as<DownloadError>()->message.isEmpty());
        QCOMPARE(filesBelow(root.path()), QStringList());
    }

    // A cover id is hashed into its file name, so any id lands in the cover folder; an id of
    // "." or ".." would change the request's path and is refused before sending.
    void coverIdsStayInside_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("sent");
        QTest::newRow("parent folders") << "../../../etc/passwd" << true;
        QTest::newRow("absolute") << "/etc/passwd" << true;
        QTest::newRow("backslashes") << "..\\..\\x" << true;
        QTest::newRow("drive") << "C:\\x" << true;
        QTest::newRow("nul") << QString("a") + QChar(0) + "b" << true;
        QTest::newRow("10000 characters") << QString(10000, 'c') << true;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("dot") << "." << false;
    }
    void coverIdsStayInside()
    {
        QFETCH(QString, id);
        QFETCH(bool, sent);
        QTemporaryDir root;
        TestStorage storage(root.filePath(QStringLiteral("support")));
        TestHttpServer server;
        QVERIFY(server.start());
        const QByteArray image = hostile::jpeg();
        server.setHandler([image](const TestHttpServer::Request&) { return Reply::text(image); });
        HttpClient http;
        QVERIFY(http.setBaseUrl(server.baseUrl()));
        ArtworkRepository repository(http, storage.storage);
        ArtworkCubit cubit(repository);
        await(cubit.loadImageTask(id));
        if (!sent) {
            QVERIFY2(cubit.is<ArtworkError>(), qPrintable(cubit.kind()));
            QVERIFY(server.requests().isEmpty());
            QCOMPARE(filesBelow(root.path()), QStringList());
            return;
        }
        QVERIFY2(cubit.is<ArtworkVisible>(), qPrintable(cubit.kind()));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().path, QStringLiteral("/api/images/covers/") + id + QStringLiteral("/lq"));
        const QString expected = storage.storage.folder().mid(root.path().size()) + QLatin1Char('/') +
            ArtworkRepository::getRelativePath(id, ArtQuality::lq);
        QCOMPARE(filesBelow(root.path()), QStringList{expected});
    }

    // A client killed in the middle of a download leaves no file at the song's place: the
    // next start does not take a partial file for the song. The client is this test program
    // started again, downloading slowly from this process's server.
    void killedDuringDownload()
    {
        QTemporaryDir root;
        const QString support = root.filePath(QStringLiteral("support"));
        TestHttpServer server;
        QVERIFY(server.start());
        Reply slow = Reply::text(QByteArray(4 << 20, 'x'));
        slow.chunkBytes = 8 * 1024; // about 500 pieces, 5 ms apart
        server.route("GET", QStringLiteral("/api/songs/download/k1"), slow);

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_TEST_DOWNLOAD_CHILD"), support + QLatin1Char('|') + server.baseUrl());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("downloadChild")});
        QVERIFY(child.waitForStarted());
        // Killed once the child reports part of the body received.
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("PARTIAL") ||
                                     child.state() == QProcess::NotRunning,
                                 30000);
        QCOMPARE(child.state(), QProcess::Running);
        child.kill(); // SIGKILL: no clean-up runs
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        TestStorage storage(support);
        const RemoteFile file(QStringLiteral("k1"), QStringLiteral("flac"));
        QVERIFY(!QFile::exists(storage.pathOf(file)));
        // The partial body beside it is all that stays, and the next start removes it.
        QCOMPARE(filesBelow(support), QStringList{storage.downloads().mid(support.size()) + "/.k1.flac.part"});
        HttpClient http;
        DownloadRepository repository(http);
        DownloadService nextStart(repository, storage.storage);
        QCOMPARE(filesBelow(support), QStringList());
    }

    void downloadChild()
    {
        const QString setup = qEnvironmentVariable("CORVANE_TEST_DOWNLOAD_CHILD");
        if (setup.isEmpty()) QSKIP("runs inside killedDuringDownload");
        TestStorage storage(setup.section(QLatin1Char('|'), 0, 0));
        HttpClient http;
        QVERIFY(http.setBaseUrl(setup.section(QLatin1Char('|'), 1)));
        DownloadRepository repository(http);
        DownloadService service(repository, storage.storage);
        DownloadCubit cubit(service);
        connect(&cubit, &CubitBase::stateChanged, &cubit, [&cubit] {
            const auto* loading = cubit.as<DownloadLoading>();
            if (loading && loading->progress && *loading->progress > 0.05 && *loading->progress < 0.5) {
                std::fputs("PARTIAL\n", stdout);
                std::fflush(stdout);
            }
        });
        await(cubit.downloadAndPrepareFileTask(
            std::make_shared<const RemoteFile>(QStringLiteral("k1"), QStringLiteral("flac"))));
    }

    // A server that sends the client elsewhere (another port is another origin) must not
    // receive the session's token there.
    void redirectElsewhereCarriesNoToken()
    {
        TestHttpServer home, elsewhere;
        QVERIFY(home.start());
        QVERIFY(elsewhere.start());
        Reply away = Reply::empty(302);
        away.headers.append({"Location", (elsewhere.baseUrl() + QStringLiteral("/api/info")).toUtf8()});
        home.setHandler([away](const TestHttpServer::Request&) { return away; });
        elsewhere.setHandler([](const TestHttpServer::Request&) {
            return Reply::json(R"({"version":"1","request_mail_announcement":"a","request_mail_categories":[]})");
        });
        HttpClient http;
        http.setRequestRule([url = home.baseUrl()](RequestOptions& options) {
            options.baseUrl = url;
            options.setHeader("Authorization", "Bearer " + kToken.toLatin1());
            return true;
        });
        ServerStatusApi api(http);
        ServerStatusCubit cubit(api);
        await(cubit.getServerInfoTask());
        QCOMPARE(home.requests().size(), 1);
        QCOMPARE(home.requests().first().header("Authorization"), "Bearer " + kToken.toLatin1());
        for (const auto& r : elsewhere.requests())
            QVERIFY2(!r.hasHeader("Authorization"), r.header("Authorization").constData());
        QVERIFY(cubit.is<ServerStatusError>());

        // A redirect within the server is still followed.
        Reply moved = Reply::empty(301);
        moved.headers.append({"Location", (home.baseUrl() + QStringLiteral("/api/v2/info")).toUtf8()});
        home.setHandler([moved](const TestHttpServer::Request& r) {
            if (r.path == QLatin1String("/api/info")) return moved;
            return Reply::json(R"({"version":"2","request_mail_announcement":"a","request_mail_categories":[]})");
        });
        await(cubit.getServerInfoTask());
        QVERIFY(cubit.is<ServerStatusLoaded>());
        QCOMPARE(home.requests().last().header("Authorization"), "Bearer " + kToken.toLatin1());
    }

    // With every logging category on (QT_LOGGING_RULES, as a user chasing a fault would set
    // it), the whole console output of log-ins that fail in several ways, one that succeeds,
    // requests with the session, a restart and a log-out holds neither the password nor the
    // token, and the preferences file never holds the token.
    void secretsNeverReachTheConsole()
    {
        QTemporaryDir root;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=true"));
        env.insert(QStringLiteral("CORVANE_TEST_SECRETS_CHILD"), root.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("secretsChild")});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
        QVERIFY2(child.exitCode() == 0, out.constData());
        QVERIFY2(out.contains("PASS   : TestHostileServer::secretsChild"), out.constData());
        // The check proves something only when debug output was on.
        QVERIFY2(out.contains("corvane.http") || out.contains("POST"), out.constData());
        QVERIFY2(!out.contains(kToken.toLatin1()), out.constData());
        QVERIFY2(!out.contains("pw-secret-81c4"), out.constData());
        QFile prefs(root.filePath(QStringLiteral("settings.ini")));
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        const QByteArray stored = prefs.readAll();
        QVERIFY(stored.contains("logged_in_user"));
        QVERIFY(!stored.contains(kToken.toLatin1()));
        QVERIFY(!stored.contains("pw-secret-81c4"));
    }

    void secretsChild()
    {
        const QString dir = qEnvironmentVariable("CORVANE_TEST_SECRETS_CHILD");
        if (dir.isEmpty()) QSKIP("runs inside secretsNeverReachTheConsole");
        qDebug() << "logging is on";
        const QString prefsPath = dir + QStringLiteral("/settings.ini");
        const QString service = QStringLiteral("corvane-secrets-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        TestHttpServer server;
        QVERIFY(server.start());
        // Log-in answers that quote the request (and so the password) or the token where
        // careless code would print them.
        QList<Reply> answers{
            Reply::text("bad request: ", 500), // the request's body is appended below
            Reply::text("token=" + kToken.toLatin1() + " <- not JSON"),
            Reply::json(R"({"id":"42","username":")" + kToken.toLatin1() + R"(","token":7})"),
            Reply::json(R"({"id":"42","username":"alice","token":")" + kToken.toLatin1() + R"("})"),
        };
        int attempt = 0;
        server.setHandler([&](const TestHttpServer::Request& r) {
            if (r.path == QLatin1String("/api/users/login")) {
                Reply reply = answers.value(attempt++, answers.last());
                if (reply.status == 500) reply.body += r.body;
                return reply;
            }
            return Reply::json(R"({"echo":")" + r.header("Authorization") + R"("})", 500);
        });
        for (int run = 0; run < 2; ++run) {
            auto prefs = Preferences::open(prefsPath);
            SettingsRepository settings(*prefs);
            KeychainCredentialStore store(service);
            HttpClient http;
            AuthAPI api(http);
            AuthRepository repository(api, *prefs, store);
            await(prefs->setString(QStringLiteral("server_url"), server.baseUrl()));
            http.setRequestRule(sessionRequestRule(settings, repository));
            await(repository.loadSession());
            AuthCubit cubit(repository);
            if (run == 0) {
                for (int i = 0; i < 4; ++i)
                    await(cubit.loginTask(QStringLiteral("alice"), QStringLiteral("pw-secret-81c4")));
                QVERIFY(cubit.is<AuthAuthenticated>());
            } else {
                QVERIFY(cubit.is<AuthAuthenticated>());
                ServerStatusApi statusApi(http);
                ServerStatusCubit status(statusApi);
                await(status.getServerInfoTask());
                QVERIFY(status.is<ServerStatusError>());
                QCOMPARE(server.requests().last().header("Authorization"), "Bearer " + kToken.toLatin1());
                await(cubit.logoutTask());
                // The record was there until the log-out; the parent reads the file after a
                // second log-in below.
                await(cubit.loginTask(QStringLiteral("alice"), QStringLiteral("pw-secret-81c4")));
                QVERIFY(cubit.is<AuthAuthenticated>());
            }
        }
        KeychainCredentialStore store(service);
        await(store.remove(QStringLiteral("session-token")));
    }
};

QTEST_GUILESS_MAIN(TestHostileServer)
#include "tst_hostile_server.moc"
