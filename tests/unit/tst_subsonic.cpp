// Subsonic-compatible servers against a scripted loopback server, for what a real Supysonic
// cannot show: OpenSubsonic API keys, token and password log-in side by side, the clear password
// refused away from HTTPS and this computer, the error codes, and signatures kept out of the log.
// The objects are built as the composition root builds them, each feature choosing its API
// class by the kind kept with the address.
#include "app_context.h"
#include "service/api/auth/auth_cubit.h"
#include "service/api/auth/auth_repository.h"
#include "service/api/auth/keychain_credential_store.h"
#include "service/api/auth/session_request_rule.h"
#include "service/api/auth/subsonic_auth_api.h"
#include "service/api/download/download_repository.h"
#include "service/api/playlists/playlists_repository.h"
#include "service/api/playlists/subsonic_playlists_api.h"
#include "service/api/server_paths.h"
#include "service/api/status/server_kind.h"
#include "service/api/status/server_probe.h"
#include "service/api/status/server_status_api.h"
#include "service/api/status/server_status_cubit.h"
#include "service/api/status/subsonic_status_api.h"
#include "service/http/http_client.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_repository.h"

#include "test_http_server.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <nlohmann/json.hpp>

using Reply = TestHttpServer::Reply;
using Request = TestHttpServer::Request;

namespace {

// (Plain strings here: moc reads raw strings with unbalanced braces as code.)
QByteArray envelope(const QByteArray& members, const QByteArray& version = "1.16.1")
{
    // `members` is a bare fragment such as "playlists":{...}, without outer braces or a leading
    // comma. The comma is added here, and only when there is something to follow it.
    QByteArray inner = "\"status\":\"ok\",\"version\":\"" + version + '"';
    if (!members.isEmpty()) inner += ',' + members;
    return "{\"subsonic-response\":{" + inner + "}}";
}

// The message goes into the JSON as it is, without escaping, so it must hold no quotes or
// backslashes.
QByteArray failure(int code, const QByteArray& message, const QByteArray& version = "1.16.1")
{
    return "{\"subsonic-response\":{\"status\":\"failed\",\"version\":\"" + version +
        "\",\"error\":{\"code\":" + QByteArray::number(code) + ",\"message\":\"" + message + "\"}}}";
}

// A Subsonic server of a given API version: "ping" answers everyone (an error without
// credentials), every other method needs `password` (as a token, the password itself or, when
// `apiKey` is set, that key alone).
struct ScriptedServer {
    QByteArray version = "1.16.1";
    QString user = QStringLiteral("alice");
    QString password = QStringLiteral("s3cret pass");
    QString apiKey; // announced through OpenSubsonic when set
    // Returning nullopt passes the request on to the playlist reply at the end of answer().
    std::function<std::optional<Reply>(const Request&)> method; // answers after a good signature

    // Chooses the check by the parameters present: an API key first, if this server has one and
    // the request carries one, then the user name with either a token or the password. The key
    // must come without `u`, so a request that sends both is refused.
    bool signedIn(const Request& r) const
    {
        if (!apiKey.isEmpty() && !r.queryValue(QStringLiteral("apiKey")).isNull())
            return r.queryValue(QStringLiteral("apiKey")) == apiKey && r.queryValue(QStringLiteral("u")).isNull();
        if (r.queryValue(QStringLiteral("u")) != user) return false;
        const QString t = r.queryValue(QStringLiteral("t")), s = r.queryValue(QStringLiteral("s"));
        if (!t.isNull()) {
            // Tokens are refused below 1.13.0, which forces the client to send the password
            // itself: with version "1.10.2" a correct token still fails here.
            if (compareVersions(QString::fromLatin1(version), QStringLiteral("1.13.0")) < 0) return false;
            // The token is the MD5 of the password followed by the salt, both as UTF-8, in
            // lower-case hex. A salt placed before the password would not match.
            return t == QCryptographicHash::hash((password + s).toUtf8(), QCryptographicHash::Md5).toHex();
        }
        // The password is accepted only in its hex form: "pw" would have to arrive as "enc:7077".
        // Sent as plain text it is refused like a wrong one, and so is a request without `p`.
        return r.queryValue(QStringLiteral("p")) == QStringLiteral("enc:") + password.toUtf8().toHex();
    }

    // The order of the checks matters. The list of extensions is answered before any signature is
    // looked at, so a client can learn that API keys are accepted before it has credentials.
    // Everything after signedIn() can rely on a good signature.
    Reply answer(const Request& r) const
    {
        if (r.path == u"/api/info") return Reply::empty(404);
        QByteArray open;
        // A fragment of members for the envelope. It stays empty on a plain server, whose replies
        // then carry nothing but the API version to describe it.
        if (!apiKey.isEmpty()) open = R"("openSubsonic":true,"type":"scripted","serverVersion":"0.9.1")";
        if (r.path == u"/rest/getOpenSubsonicExtensions.view")
            return Reply::json(envelope(
                open + ",\"openSubsonicExtensions\":[{\"name\":\"apiKeyAuthentication\",\"versions\":[1]}]", version));
        if (!r.path.startsWith(u"/rest/")) return Reply::empty(404);
        if (!signedIn(r)) {
            // Only a ping with neither user nor key gets error 10. It still tells the API version,
            // so an unsigned ping is enough to recognise the server. A ping with wrong credentials
            // falls through to the refusal below.
            if (r.path == u"/rest/ping.view" && r.queryValue(QStringLiteral("u")).isNull() &&
                r.queryValue(QStringLiteral("apiKey")).isNull()) {
                QByteArray body = failure(10, "Required parameter is missing.", version);
                // Puts the OpenSubsonic members right after the status. The comma that already
                // stands before "version" then separates them from the rest, so the document stays
                // valid JSON.
                if (!open.isEmpty()) body.replace(R"("status":"failed")", R"("status":"failed",)" + open);
                return Reply::json(body);
            }
            // The code depends on the server, not on what was sent: with an API key set, a wrong
            // password is answered with 44 as well.
            return Reply::json(failure(apiKey.isEmpty() ? 40 : 44, "Wrong username or password.", version));
        }
        // Ping and tokenInfo are answered before `method` is asked, so a test whose hook fails
        // everything it sees can still log in.
        if (r.path == u"/rest/ping.view") return Reply::json(envelope(open, version));
        if (r.path == u"/rest/tokenInfo.view")
            return Reply::json(envelope("\"tokenInfo\":{\"username\":\"" + user.toUtf8() + "\"}", version));
        if (method)
            if (auto reply = method(r)) return *reply;
        // The reply for every other signed method, whatever its name. The id is a JSON number on
        // purpose: the client has to turn it into the text "7".
        return Reply::json(envelope("\"playlists\":{\"playlist\":[{\"id\":7,\"name\":\"Seven\"}]}", version));
    }
};

// The objects of the program that talk to the server, built as start-up builds them.
struct Rig {
    QTemporaryDir dir;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<SettingsRepository> settings;
    HttpClient http;
    std::unique_ptr<ServerKindStore> kinds;
    ServerStatusApi statusApi{http};
    SubsonicStatusApi subsonicStatusApi{http};
    std::unique_ptr<ServerProbe> probe;
    std::unique_ptr<ServerStatusCubit> status;
    AuthAPI corvaneAuth{http};
    std::unique_ptr<SubsonicAuthApi> subsonicAuth;
    std::unique_ptr<AuthApiByKind> auth;
    // The secret store is shared by the whole desktop session and does not lie in `dir`. A random
    // service name gives each Rig an entry of its own, so tests and parallel runs cannot read or
    // overwrite each other's secret.
    KeychainCredentialStore store{QStringLiteral("corvane-test-subsonic-") + QUuid::createUuid().toString()};
    std::unique_ptr<AuthRepository> session;
    PlaylistsApi corvanePlaylists{http};
    std::unique_ptr<SubsonicPlaylistsApi> subsonicPlaylists;
    std::unique_ptr<PlaylistsApiByKind> playlistsApi;
    std::unique_ptr<PlaylistsRepository> playlists;
    ServerPaths corvanePaths;
    std::unique_ptr<SubsonicPaths> subsonicPaths;
    std::unique_ptr<ServerPathsByKind> paths;

    explicit Rig(const QString& serverUrl)
    {
        prefs = Preferences::open(dir.filePath(QStringLiteral("prefs.ini")));
        settings = std::make_unique<SettingsRepository>(*prefs);
        await(settings->setServerURL(serverUrl));
        kinds = std::make_unique<ServerKindStore>(*settings);
        probe = std::make_unique<ServerProbe>(statusApi, subsonicStatusApi, *kinds);
        status = std::make_unique<ServerStatusCubit>(statusApi, *probe);
        subsonicAuth = std::make_unique<SubsonicAuthApi>(http, *kinds);
        auth = std::make_unique<AuthApiByKind>(http, *probe,
                                               ServerKindChoice<AuthAPI>(*kinds, corvaneAuth, *subsonicAuth));
        session = std::make_unique<AuthRepository>(*auth, *prefs, store);
        // The rule can't be given to `http` when that is built: it takes the session, which needs
        // the log-in API, which in turn needs `http`.
        http.setRequestRule(sessionRequestRule(*settings, *session, kinds.get()));
        subsonicPlaylists = std::make_unique<SubsonicPlaylistsApi>(http, *kinds);
        playlistsApi = std::make_unique<PlaylistsApiByKind>(
            http, ServerKindChoice<PlaylistsApi>(*kinds, corvanePlaylists, *subsonicPlaylists));
        playlists = std::make_unique<PlaylistsRepository>(*playlistsApi, *session);
        subsonicPaths = std::make_unique<SubsonicPaths>(*kinds);
        paths = std::make_unique<ServerPathsByKind>(
            ServerKindChoice<const ServerPaths>(*kinds, corvanePaths, *subsonicPaths));
    }
    // Logging out has to happen in the destructor's body, while the session, the store and the
    // HTTP client still exist. Deleting the temporary folder would not touch the secret store.
    ~Rig() { await(session->logout()); }

    // Reads the file and not the Preferences object, so a test sees what has really reached the
    // disk. The result is a null string when the file can't be opened.
    QString preferencesText() const
    {
        QFile f(dir.filePath(QStringLiteral("prefs.ini")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

// Keeps the order of the query and any repeated key, so a comparison with a fixed list also
// catches a reordered or doubled parameter.
QStringList keysOf(const Request& r)
{
    QStringList keys;
    for (const auto& [key, value] : r.query) keys << key;
    return keys;
}

// Every message of the program while it is installed (debug included).
struct LogCapture {
    // Static because a Qt message handler is a plain function pointer: the lambda below can't
    // capture an object. Captures therefore share this list, and two must not be alive at once.
    // The lines stay readable until the next capture clears them.
    static inline QStringList lines;
    QtMessageHandler previous;
    LogCapture()
    {
        lines.clear();
        // Debug messages may be off by default. Without this rule a secret written at debug level
        // would never reach the handler, and the test would miss it.
        QLoggingCategory::setFilterRules(QStringLiteral("corvane.*=true"));
        // While this handler is installed, messages go into the list only; they are not passed on
        // to the previous handler. The category can be null, hence the fallback.
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& ctx, const QString& text) {
            lines << QString::fromLatin1(ctx.category ? ctx.category : "") + QLatin1Char(' ') + text;
        });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    }
};

} // namespace

// Tests that use a server declare it first, then the script, then the Rig. The Rig is thus
// destroyed first, and its log-out runs while the server and the script its handler refers to are
// still there.
class TestSubsonic : public QObject {
    Q_OBJECT

private slots:
    // The address tells the kind: Corvane's own answers "/api/info"; a Subsonic server answers
    // "ping", and an OpenSubsonic one names itself. The kind stays with that address only.
    void kindIsLearnedAndKeptWithTheAddress()
    {
        TestHttpServer server;
        QVERIFY(server.start());
        ScriptedServer script;
        script.apiKey = QStringLiteral("key-123");
        server.setHandler([&](const Request& r) { return script.answer(r); });
        Rig rig(server.baseUrl());
        // Nothing has been asked yet, so the address still counts as Corvane's and folders are
        // offered.
        QVERIFY(rig.status->supportsFolders());

        await(rig.status->getServerInfoTask());
        QCOMPARE(rig.status->kind(), QStringLiteral("ServerStatusLoaded"));
        // The name and "0.9.1" come from the OpenSubsonic members, the API version from the
        // envelope around them.
        QCOMPARE(rig.status->fields().version.value_or(QString()),
                 QStringLiteral("scripted 0.9.1, Subsonic API 1.16.1"));
        QCOMPARE(rig.kinds->kind(), ServerKind::Subsonic);
        QVERIFY(rig.kinds->current().apiKeyAuthentication);
        QVERIFY(!rig.status->supportsFolders());
        QVERIFY(!rig.status->supportsRequests());
        QVERIFY(rig.status->acceptsApiKeys());

        // Another address: its kind is not known, so it counts as Corvane's until asked.
        await(rig.settings->setServerURL(server.baseUrl() + QStringLiteral("/other")));
        // Host and port are the same here, only the path differs: the kind belongs to the whole
        // address.
        QVERIFY(!rig.kinds->known());
        QCOMPARE(rig.kinds->kind(), ServerKind::Corvane);
        // No request is made after going back, so the Subsonic answer can only come from what was
        // kept for this address.
        await(rig.settings->setServerURL(server.baseUrl()));
        QCOMPARE(rig.kinds->kind(), ServerKind::Subsonic);

        // A plain Subsonic server: its API version alone.
        script.apiKey.clear();
        // The handler holds the script by reference, so these changes alter the running server at
        // once. The new answer must replace the whole description kept before, including its
        // support for API keys.
        script.version = "1.10.2";
        await(rig.status->getServerInfoTask());
        QCOMPARE(rig.status->fields().version.value_or(QString()), QStringLiteral("Subsonic API 1.10.2"));
        QVERIFY(!rig.status->acceptsApiKeys());

        // Neither kind: an error, and the kind kept before stays.
        server.setHandler([](const Request&) { return Reply::text("<html>hello</html>"); });
        await(rig.status->getServerInfoTask());
        QCOMPARE(rig.status->kind(), QStringLiteral("ServerStatusError"));
        QCOMPARE(rig.kinds->kind(), ServerKind::Subsonic);
    }

    // The strongest method the server offers signs the log-in and every later request; the
    // secret lies in the secret store only.
    void logInWithTheStrongestMethod_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<QString>("secret"); // what the user types as the password
        QTest::addColumn<QStringList>("signature"); // the signing keys of a later request

        QTest::newRow("API key") << QByteArray("1.16.1") << "key-123"
                                 << "key-123" << QStringList{"apiKey"};
        // What the user types is not the key, so the script refuses it as one. The log-in has to
        // end up with a token although the server announces API keys.
        QTest::newRow("password on an API key server") << QByteArray("1.16.1") << "key-123"
                                                       << "s3cret pass" << QStringList{"u", "t", "s"};
        // 1.13.0 is the lowest version at which the script accepts a token, so this row guards the
        // boundary.
        QTest::newRow("token") << QByteArray("1.13.0") << ""
                               << "s3cret pass" << QStringList{"u", "t", "s"};
        // Below 1.13.0 the script turns tokens down. The password may be sent because the test
        // server listens on this computer.
        QTest::newRow("password itself, to this computer") << QByteArray("1.10.2") << ""
                                                           << "s3cret pass" << QStringList{"u", "p"};
    }
    void logInWithTheStrongestMethod()
    {
        QFETCH(QByteArray, version);
        QFETCH(QString, apiKey);
        QFETCH(QString, secret);
        QFETCH(QStringList, signature);
        TestHttpServer server;
        QVERIFY(server.start());
        ScriptedServer script;
        script.version = version;
        script.apiKey = apiKey;
        server.setHandler([&](const Request& r) { return script.answer(r); });
        Rig rig(server.baseUrl());

        // The kind is learned on the way: nobody saved the address through the settings.
        const Result<LoggedInUser> login = await(rig.session->login(QStringLiteral("alice"), secret));
        // The error is read only after a failure, since the message of QVERIFY2 may be evaluated
        // even when the check passes.
        QVERIFY2(login.isOk(), qPrintable(login.isOk() ? QString() : login.error().toString()));
        QCOMPARE(login.value().username, QStringLiteral("alice"));
        QVERIFY(!rig.preferencesText().contains(secret));
        // The hex form is how the password travels after "enc:", so finding it in the file would
        // give the password away just as well.
        QVERIFY(!rig.preferencesText().contains(QString::fromLatin1(secret.toUtf8().toHex())));

        server.clearRequests();
        const Result<PlaylistFolderPtr> tree = await(rig.playlists->getRootPlaylistFolder());
        QVERIFY2(tree.isOk(), qPrintable(tree.isOk() ? QString() : tree.error().toString()));
        QCOMPARE(tree.value()->playlists.value(0)->id, QStringLiteral("7")); // a numeric id, kept as text
        QCOMPARE(tree.value()->playlists.value(0)->name, QStringLiteral("Seven"));
        const Request request = server.requests().constLast(); // a copy: later requests grow the list
        QCOMPARE(request.path, QStringLiteral("/rest/getPlaylists.view"));
        // Subsonic signs in the query. The header is for Corvane's session tokens and must not be
        // sent along.
        QVERIFY(!request.hasHeader("Authorization"));
        QStringList sent = keysOf(request);
        // Takes one each of the parameters common to all requests and fails if one is missing.
        // What is left must be exactly the signing keys in their order, so a second "v" or a stray
        // "p" beside a token would show.
        for (const char* common : {"v", "c", "f"}) QVERIFY(sent.removeOne(QString::fromLatin1(common)));
        QCOMPARE(sent, signature);
        // The client states the lower of the server's version and 1.16.1: a server at 1.10.2 is
        // addressed with 1.10.2, one at 1.16.1 with 1.16.1.
        QCOMPARE(request.queryValue(QStringLiteral("v")),
                 compareVersions(QString::fromLatin1(version), QStringLiteral("1.16.1")) < 0
                     ? QString::fromLatin1(version)
                     : QStringLiteral("1.16.1"));

        // A fresh salt for every request.
        if (signature.contains(QStringLiteral("s"))) {
            await(rig.playlists->getRootPlaylistFolder());
            QVERIFY(server.requests().constLast().queryValue(QStringLiteral("s")) !=
                    request.queryValue(QStringLiteral("s")));
        }
    }

    // A server that takes only the password itself gets it over HTTPS or on this computer only;
    // elsewhere the log-in is refused with the reason and nothing leaves. (The address below is
    // one reserved for documentation: nothing answers there, and nothing is sent to it.)
    void clearPasswordIsRefusedAwayFromThisComputer()
    {
        const QString remote = QStringLiteral("http://192.0.2.7:4040");
        Rig rig(remote);
        // No server can be probed at this address, so its description is stored by hand. At 1.10.2
        // only the password itself would do, and the address is neither HTTPS nor this computer,
        // so the log-in has to stop.
        ServerDescription old;
        old.kind = ServerKind::Subsonic;
        old.apiVersion = QStringLiteral("1.10.2");
        await(rig.kinds->keep(remote, old));

        const Result<LoggedInUser> login = await(rig.session->login(QStringLiteral("alice"), QStringLiteral("pw")));
        QVERIFY(login.isError());
        // The message must name the host that was refused and point to HTTPS as the way out.
        QVERIFY2(login.error().message()->contains(QStringLiteral("192.0.2.7")), qPrintable(*login.error().message()));
        QVERIFY(login.error().message()->contains(QStringLiteral("https://")));
        QVERIFY(!rig.session->isLoggedIn());
    }

    // Subsonic's error codes reach the user as clear messages.
    void errorCodesBecomeClearMessages_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("10 missing parameter")
            << 10 << "The server is missing a parameter it needs: Required parameter is missing.";
        // The only row whose expected text leaves out what the server said; the others carry it
        // after the colon.
        QTest::newRow("40 wrong credentials") << 40 << "Invalid username or password";
        QTest::newRow("50 not allowed") << 50 << "Your account on the server is not allowed to do this: Not allowed.";
        QTest::newRow("70 not found") << 70 << "The server does not have what was asked for: Playlist not found.";
    }
    void errorCodesBecomeClearMessages()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        TestHttpServer server;
        QVERIFY(server.start());
        ScriptedServer script;
        // Code 40 takes the last branch, so the server says "Playlist not found." while the test
        // expects "Invalid username or password". This shows that the server's own text is dropped
        // for that code.
        const QByteArray said = code == 10 ? "Required parameter is missing."
            : code == 50                   ? "Not allowed."
                                           : "Playlist not found.";
        // Fails every method that reaches the hook. The log-in below still succeeds because the
        // script answers it before asking the hook.
        script.method = [&](const Request&) -> std::optional<Reply> { return Reply::json(failure(code, said)); };
        server.setHandler([&](const Request& r) { return script.answer(r); });
        Rig rig(server.baseUrl());
        QVERIFY(await(rig.session->login(QStringLiteral("alice"), script.password)).isOk());

        const Result<void> deleted = await(rig.playlists->deletePlaylist(QStringLiteral("7")));
        QVERIFY(deleted.isError());
        // The repository puts the failed action in front. For code 70 the whole text is
        // "Exception: Error deleting playlist: The server does not have what was asked for:
        // Playlist not found."
        QCOMPARE(deleted.error().toString(), QStringLiteral("Exception: Error deleting playlist: ") + message);
    }

    // Wrong credentials at log-in, and the folder edits a Subsonic server does not have.
    void wrongPasswordAndFolderEdits()
    {
        TestHttpServer server;
        QVERIFY(server.start());
        ScriptedServer script;
        server.setHandler([&](const Request& r) { return script.answer(r); });
        Rig rig(server.baseUrl());
        const Result<LoggedInUser> wrong = await(rig.session->login(QStringLiteral("alice"), QStringLiteral("nope")));
        QVERIFY(wrong.isError());
        QCOMPARE(wrong.error().toString(), QStringLiteral("Exception: Invalid username or password"));

        // The same session must be usable after a failed attempt. Being logged in also makes sure
        // that the refusal below is about folders and not about a missing session.
        QVERIFY(await(rig.session->login(QStringLiteral("alice"), script.password)).isOk());
        const qsizetype before = server.requests().size();
        const Result<PlaylistFolderPtr> folder =
            await(rig.playlists->createPlaylistFolder(QStringLiteral("Box"), QStringLiteral("subsonic-playlists")));
        QCOMPARE(folder.error().toString(), QStringLiteral("Exception: Folders of playlists need a Corvane server"));
        // An unchanged count shows that the edit was refused within the program, without asking
        // the server.
        QCOMPARE(server.requests().size(), before);
    }

    // Removing a song goes by its place in the playlist, as the server holds it now.
    void removeSongByItsIndex()
    {
        TestHttpServer server;
        QVERIFY(server.start());
        ScriptedServer script;
        // Song "b" stands in the playlist twice, at places 1 and 2 counted from 0, so the test can
        // tell which of the two is removed.
        script.method = [&](const Request& r) -> std::optional<Reply> {
            if (r.path == u"/rest/getPlaylist.view")
                return Reply::json(envelope(R"("playlist":{"id":"p","name":"P","entry":[
                    {"id":"a","title":"A","suffix":"mp3"},{"id":"b","title":"B","suffix":"flac","coverArt":"al-1"},
                    {"id":"b","title":"B","suffix":"flac"}]})"));
            if (r.path == u"/rest/updatePlaylist.view") return Reply::json(envelope({}));
            return std::nullopt;
        };
        server.setHandler([&](const Request& r) { return script.answer(r); });
        Rig rig(server.baseUrl());
        QVERIFY(await(rig.session->login(QStringLiteral("alice"), script.password)).isOk());

        QVERIFY(await(rig.playlists->removeSongFromPlaylist(QStringLiteral("p"), QStringLiteral("b"))).isOk());
        // The update has to be the last request: the playlist must be read first to find the place
        // of the song.
        const Request update = server.requests().constLast();
        QCOMPARE(update.path, QStringLiteral("/rest/updatePlaylist.view"));
        QCOMPARE(update.queryValue(QStringLiteral("playlistId")), QStringLiteral("p"));
        // The first match goes, and only that one: "a" is at 0, the first "b" at 1, and the copy
        // at 2 stays.
        QCOMPARE(update.queryValue(QStringLiteral("songIndexToRemove")), QStringLiteral("1"));

        const Result<void> missing =
            await(rig.playlists->removeSongFromPlaylist(QStringLiteral("p"), QStringLiteral("zz")));
        // "zz" is not in the playlist, so there is no index to send, and the caller must get an
        // error instead of a silent success.
        QVERIFY(missing.isError());
    }

    // A refused file comes as status 200 with an error document: that is no song file.
    void refusedDownloadLeavesNoFile()
    {
        TestHttpServer server;
        QVERIFY(server.start());
        ScriptedServer script;
        script.method = [&](const Request& r) -> std::optional<Reply> {
            if (r.path == u"/rest/download.view") return Reply::json(failure(70, "Song not found."));
            return std::nullopt;
        };
        server.setHandler([&](const Request& r) { return script.answer(r); });
        Rig rig(server.baseUrl());
        QVERIFY(await(rig.session->login(QStringLiteral("alice"), script.password)).isOk());

        QTemporaryDir support;
        const QString target = support.filePath(QStringLiteral("song-9.flac"));
        DownloadRepository repository(rig.http, *rig.paths);
        const auto file = std::make_shared<const RemoteFile>(QStringLiteral("song-9"), QStringLiteral("flac"));
        // This repository reports a failure by throwing, not through a Result. If nothing is
        // thrown the text stays empty, and the check after the catch fails.
        QString error;
        try {
            await(repository.downloadFile(file, target));
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        QVERIFY2(error.contains(QStringLiteral("The server does not have what was asked for")), qPrintable(error));
        // The error document must not be left behind under the song's name, where it would pass
        // for a finished download.
        QVERIFY(!QFile::exists(target));
        QCOMPARE(server.requests().constLast().queryValue(QStringLiteral("id")), QStringLiteral("song-9"));
    }

    // Request addresses carry the signature: no log line, and no failure message, holds it.
    void signaturesStayOutOfTheLog()
    {
        TestHttpServer server;
        QVERIFY(server.start());
        ScriptedServer script;
        script.method = [&](const Request& r) -> std::optional<Reply> {
            // A bare status 500 has no Subsonic error to quote, so the failure message has to be
            // made from the request itself, where the signed address could slip in.
            if (r.path == u"/rest/download.view") return Reply::empty(500);
            return std::nullopt;
        };
        server.setHandler([&](const Request& r) { return script.answer(r); });
        Rig rig(server.baseUrl());
        // Installed before the log-in so that its requests are covered too. Declared after the
        // Rig, it is removed before the Rig logs out.
        LogCapture log;
        QVERIFY(await(rig.session->login(QStringLiteral("alice"), script.password)).isOk());
        QVERIFY(await(rig.playlists->getRootPlaylistFolder()).isOk());

        QTemporaryDir downloads;
        const HttpResult failed = await(
            rig.http.download(rig.paths->songFile(QStringLiteral("song-1")), downloads.filePath(QStringLiteral("x"))));
        QVERIFY(!failed.ok());

        // These two are known beforehand. Tokens and salts differ with every request, so they are
        // collected from what the server actually received.
        QStringList secrets{QStringLiteral("enc:"), script.password};
        for (const Request& r : server.requests()) {
            for (const char* key : {"t", "s"})
                if (!r.queryValue(QString::fromLatin1(key)).isEmpty())
                    secrets << r.queryValue(QString::fromLatin1(key));
        }
        // More than the two fixed entries and one other means that signed requests were really
        // seen. Without this check and the next one, the search below could pass with nothing to
        // look for or nothing to look in.
        QVERIFY(secrets.size() > 3);
        QVERIFY(!LogCapture::lines.isEmpty());
        const QString everything = LogCapture::lines.join(QLatin1Char('\n')) + failed.error().messageOrNull();
        for (const QString& secret : secrets) QVERIFY2(!everything.contains(secret), qPrintable(secret));
        // Searches for the name as a query parameter, which would betray a logged address, and not
        // for the bare name.
        QVERIFY(!everything.contains(QStringLiteral("u=alice")));
    }
};

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestSubsonic)
#include "tst_subsonic.moc"
