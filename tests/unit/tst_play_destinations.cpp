// Where plays go: a Subsonic-compatible server ("scrobble") and ListenBrainz, each played by a
// loopback server, with the pending plays in real files and the token in the real secret store.
#include "service/api/auth/keychain_credential_store.h"
#include "service/api/status/server_kind.h"
#include "service/http/http_client.h"
#include "service/plays/listenbrainz_plays.h"
#include "service/plays/subsonic_plays.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_repository.h"
#include "test_http_server.h"
#include "test_session.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

using namespace std::chrono;
using Reply = TestHttpServer::Reply;
using Request = TestHttpServer::Request;

namespace {
// The odd 123 ms show which unit a request carries: the Subsonic tests expect the full
// 1700000000123, the ListenBrainz tests whole seconds, 1700000000 after the integer division by
// 1000.
constexpr qint64 kStart = 1'700'000'000'123; // when the first play started, ms

// The start is moved by whole minutes, so minute 4 gives kStart + 240000. Song "b" has no album on
// purpose: listenBrainzRequests expects its listen to leave out "release_name" instead of sending
// it empty.
Play playOf(const QString& id, int minute)
{
    Play play;
    play.songId = id;
    play.title = "Title " + id;
    play.artist = "Artist " + id;
    play.album = id == "b" ? QString() : "Album " + id;
    play.duration = milliseconds(215000);
    play.startedAtMs = kStart + minute * 60000;
    return play;
}

QByteArray okEnvelope() { return R"({"subsonic-response":{"status":"ok","version":"1.16.1"}})"; }
// The failure is told in the body alone, with no HTTP error status passed to Reply::json, so a
// client has to read the envelope to notice it. The code is spliced in between two raw strings.
QByteArray failedEnvelope(int code)
{
    return R"({"subsonic-response":{"status":"failed","version":"1.16.1","error":{"code":)" + QByteArray::number(code) +
        R"(,"message":"no such thing"}}})";
}

// The values of one parameter, in order.
QStringList valuesOf(const Request& request, const QString& key)
{
    // One scrobble request can carry several plays by repeating "id" and "time", so every
    // occurrence is gathered in the order sent. A missing parameter gives an empty list, which is
    // how subsonicRequests checks that a start has no time.
    QStringList values;
    for (const auto& [k, v] : request.query)
        if (k == key) values << v;
    return values;
}

// Gives the bodies in the order they arrived, since the last clearRequests(). Only POST counts,
// and the bodies stay raw text, so a comparison with them also fixes the order of the JSON keys.
QStringList submissions(const TestHttpServer& server, const QString& path)
{
    QStringList out;
    for (const Request& r : server.requests())
        if (r.path == path && r.method == "POST") out << QString::fromUtf8(r.body);
    return out;
}

// Short delays, so that a test which waits for a retry ends well within the five seconds QTRY_*
// allows by default.
const PlayDestination::Delays kQuick{milliseconds(50), milliseconds(200)};
} // namespace

// Each test gets a fresh folder, server and settings from init(), and makes its destination itself
// as a local. The destination is given references to these members, so it has to be gone before
// cleanup() takes them down; as a local it is.
class TestPlayDestinations : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TestHttpServer> server;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<SettingsRepository> settings;
    std::unique_ptr<ServerKindStore> kinds;
    std::unique_ptr<HttpClient> http;
    TestSession session;
    QString service; // the secret store's entries of this run

    // Lies in the test's temporary folder, so the file outlives a destination but not the test.
    // That is what lets a second destination in the same test stand for a restarted program.
    QString pendingFile(const QString& name) const { return dir->filePath("plays/" + name + ".json"); }

    std::unique_ptr<SubsonicPlays> subsonicPlays()
    {
        return std::make_unique<SubsonicPlays>(
            *http, *kinds, session, *settings, [this] { return pendingFile("server"); }, kQuick);
    }
    // Without an argument both kinds of request are returned; with true only counted plays, with
    // false only starts. After one start and one play, scrobbles() holds two requests and
    // scrobbles(true) one.
    QList<Request> scrobbles(std::optional<bool> submission = {}) const
    {
        QList<Request> out;
        for (const Request& r : server->requests())
            if (r.path == "/rest/scrobble.view" &&
                (!submission || r.queryValue("submission") == (*submission ? "true" : "false")))
                out << r;
        return out;
    }

    std::unique_ptr<KeychainCredentialStore> secrets;
    // The result is not connected yet: a test goes on with useToken() for a new token or load()
    // for the one already kept. Its pending file is separate from the Subsonic one.
    std::unique_ptr<ListenBrainzPlays> listenBrainz()
    {
        return std::make_unique<ListenBrainzPlays>(
            *http, *secrets, *prefs, [this] { return pendingFile("lb"); }, kQuick);
    }
    // A ListenBrainz stand-in: "tok-good" is valid for "alice"; submissions answered by `submit`.
    std::function<Reply(const Request&)> submit = [](const Request&) { return Reply::json(R"({"status":"ok"})"); };
    // The handler looks up `submit` at each request, so a test may replace it after this call,
    // even while a destination is connected.
    void serveListenBrainz()
    {
        server->setHandler([this](const Request& r) {
            if (r.path == "/1/validate-token") {
                if (r.header("Authorization") == "Token tok-good")
                    return Reply::json(R"({"code":200,"message":"Token valid.","valid":true,"user_name":"alice"})");
                // A bad token is answered with code 200 too; only "valid" tells the two replies
                // apart.
                return Reply::json(R"({"code":200,"message":"Token invalid.","valid":false})");
            }
            if (r.path == "/1/submit-listens") return submit(r);
            return Reply::empty(404);
        });
    }
    std::unique_ptr<ListenBrainzPlays> connectedListenBrainz()
    {
        auto lb = listenBrainz();
        await(lb->useToken(" tok-good ", server->baseUrl() + "/"));
        return lb;
    }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        server = std::make_unique<TestHttpServer>();
        // The server has to run before its base URL is used for the settings, the server kind and
        // the HTTP client below.
        QVERIFY(server->start());
        prefs = Preferences::open(dir->filePath("settings.ini"));
        settings = std::make_unique<SettingsRepository>(*prefs);
        QVERIFY(await(settings->setServerURL(server->baseUrl())));
        kinds = std::make_unique<ServerKindStore>(*settings);
        ServerDescription subsonic;
        subsonic.kind = ServerKind::Subsonic;
        subsonic.apiVersion = QStringLiteral("1.16.1");
        // The kind is kept under the server's address. Without it the Subsonic destination would
        // not know that this server takes scrobbles; subsonicSilent overwrites the entry for its
        // "own kind" row.
        await(kinds->keep(server->baseUrl(), subsonic));
        http = std::make_unique<HttpClient>();
        QVERIFY(http->setBaseUrl(server->baseUrl()));
        // The session is one object for the whole run, and subsonicSilent logs it out, so the user
        // is set again before each test.
        session.userId = QStringLiteral("u1");
        // The secret store is the real one of the machine, so a random name keeps this run's
        // entries apart from those of other runs and of the program itself.
        service = QStringLiteral("corvane-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        secrets = std::make_unique<KeychainCredentialStore>(service);
    }
    void cleanup()
    {
        // The token would otherwise stay in the machine's secret store after the run. `secrets` is
        // null when a check in init() failed before it was made.
        if (secrets) await(secrets->remove(QString::fromLatin1(ListenBrainzPlays::kTokenKey)));
        secrets.reset();
        http.reset();
        kinds.reset();
        settings.reset();
        prefs.reset();
        server.reset();
        dir.reset();
        // The tests put in lambdas that refer to their own local variables, which no longer exist
        // here, so the default answer is put back for the next test.
        submit = [](const Request&) { return Reply::json(R"({"status":"ok"})"); };
    }

    // A start is told as "submission=false"; a counted play as "submission=true" with the
    // time it started, and leaves nothing pending once the server took it.
    void subsonicRequests()
    {
        server->setHandler([](const Request&) { return Reply::json(okEnvelope()); });
        auto plays = subsonicPlays();
        plays->reportNowPlaying(playOf("a", 0));
        QTRY_COMPARE(scrobbles().size(), 1);
        const Request now = scrobbles().first();
        QCOMPARE(valuesOf(now, "id"), QStringList{"a"});
        QCOMPARE(valuesOf(now, "submission"), QStringList{"false"});
        QVERIFY(valuesOf(now, "time").isEmpty());
        QCOMPARE(now.queryValue("f"), QString("json"));
        QCOMPARE(now.queryValue("c"), QString("CorvaneApp"));

        plays->reportPlay(playOf("a", 0));
        QTRY_COMPARE(scrobbles(true).size(), 1);
        const Request played = scrobbles(true).first();
        QCOMPARE(valuesOf(played, "id"), QStringList{"a"});
        QCOMPARE(valuesOf(played, "time"), QStringList{QString::number(kStart)});
        QCOMPARE(valuesOf(played, "submission"), QStringList{"true"});
        // The server records the request before its answer has got back to the destination, so the
        // count may drop a little after the request is seen.
        QTRY_COMPARE(plays->pendingCount(), 0);
        QCOMPARE(plays->lastError(), QString());
    }

    // Off, or a server of Corvane's own kind, or nobody logged in: nothing is sent or kept.
    void subsonicSilent_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("setting off") << "off";
        QTest::newRow("own kind") << "corvane";
        QTest::newRow("logged out") << "logged out";
    }
    void subsonicSilent()
    {
        QFETCH(QString, situation);
        server->setHandler([](const Request&) { return Reply::json(okEnvelope()); });
        auto plays = subsonicPlays();
        QVERIFY(plays->enabled()); // on by default
        if (situation == "off") plays->setEnabled(false);
        // A default-constructed description stands for Corvane's own kind here and replaces the
        // Subsonic one kept by init().
        if (situation == "corvane") await(kinds->keep(server->baseUrl(), ServerDescription{}));
        if (situation == "logged out") session.userId.reset();
        // Only the server's kind decides whether the destination is shown; switched off or logged
        // out, it still is.
        QCOMPARE(plays->shown(), situation != "corvane");
        plays->reportNowPlaying(playOf("a", 0));
        plays->reportPlay(playOf("a", 0));
        // Waiting for a flush gives a wrongly kept play the chance to be sent, so the checks for
        // nothing below mean something.
        await(plays->flushTask());
        QCOMPARE(plays->pendingCount(), 0);
        QVERIFY(!QFile::exists(pendingFile("server")));
        QVERIFY(scrobbles().isEmpty());
    }

    // Plays made while the server is gone wait in the file, then go together, in order, with
    // their own times; a restart in between loses none of them.
    void subsonicOfflinePlaysAfterRestart()
    {
        server->setHandler([](const Request&) { return Reply::json(okEnvelope()); });
        QVERIFY(server->setReachable(false));
        {
            auto plays = subsonicPlays();
            for (const auto& [id, minute] : {std::pair{"a", 0}, {"b", 4}, {"c", 9}})
                plays->reportPlay(playOf(id, minute));
            QTRY_COMPARE(plays->pendingCount(), 3);
            QTRY_VERIFY(plays->lastError().contains("Network error"));
        }
        QVERIFY(server->setReachable(true));
        auto plays = subsonicPlays();
        QCOMPARE(plays->pendingCount(), 3);
        await(plays->flushTask());
        QCOMPARE(plays->pendingCount(), 0);
        // Attempts made while the server was unreachable never got to it, so the single request
        // seen is the one that carries all three plays.
        QCOMPARE(scrobbles(true).size(), 1);
        const Request sent = scrobbles(true).first();
        QCOMPARE(valuesOf(sent, "id"), (QStringList{"a", "b", "c"}));
        QCOMPARE(
            valuesOf(sent, "time"),
            (QStringList{QString::number(kStart), QString::number(kStart + 240000), QString::number(kStart + 540000)}));
        QCOMPARE(plays->lastError(), QString());
    }

    // A song the server does not know is dropped; the plays around it go through.
    void subsonicUnknownSong()
    {
        QStringList taken;
        // A request holding "gone" fails as a whole and records nothing, even if "a" and "c" are
        // in it. `taken` equal to a, c therefore means that each was accepted exactly once,
        // however the plays were split up.
        server->setHandler([&taken](const Request& r) {
            const QStringList ids = valuesOf(r, "id");
            if (ids.contains("gone")) return Reply::json(failedEnvelope(SubsonicPlays::kUnknownId));
            taken << ids;
            return Reply::json(okEnvelope());
        });
        QVERIFY(server->setReachable(false));
        auto plays = subsonicPlays();
        for (const QString& id : {"a", "gone", "c"}) plays->reportPlay(playOf(id, 0));
        QTRY_COMPARE(plays->pendingCount(), 3);
        QVERIFY(server->setReachable(true));
        await(plays->flushTask());
        QTRY_COMPARE(plays->pendingCount(), 0);
        QCOMPARE(taken, (QStringList{"a", "c"}));
        QCOMPARE(plays->lastError(), QString());
    }

    // A server error keeps the play and tries again by itself, until the server takes it.
    void subsonicServerErrorThenSuccess()
    {
        int answered = 0;
        // The first two requests get a 503 and the third is accepted, hence the three scrobbles
        // counted below.
        server->setHandler(
            [&answered](const Request&) { return ++answered <= 2 ? Reply::empty(503) : Reply::json(okEnvelope()); });
        auto plays = subsonicPlays();
        plays->reportPlay(playOf("a", 0));
        QTRY_VERIFY(!plays->lastError().isEmpty());
        QCOMPARE(plays->pendingCount(), 1);
        QTRY_COMPARE(plays->pendingCount(), 0);
        QCOMPARE(scrobbles(true).size(), 3);
        QCOMPARE(plays->lastError(), QString());
    }

    // The token is checked, then kept in the secret store only; the listens carry the fields
    // the service reads, with the token in the header.
    void listenBrainzRequests()
    {
        serveListenBrainz();
        auto lb = connectedListenBrainz();
        QCOMPARE(lb->status(), ListenBrainzPlays::Status::On);
        QCOMPARE(lb->userName(), QString("alice"));
        QCOMPARE(lb->address(), server->baseUrl());
        const Request check = server->requests().first();
        QCOMPARE(check.method, QByteArray("GET"));
        QCOMPARE(check.header("Authorization"), QByteArray("Token tok-good"));
        QCOMPARE(await(secrets->read(QString::fromLatin1(ListenBrainzPlays::kTokenKey))).secret, QString("tok-good"));
        // The destination was built on the preferences, so it goes first; closing the preferences
        // then puts the settings on disk, where the file can be searched for the token.
        lb.reset();
        prefs.reset(); // written out
        QFile file(dir->filePath("settings.ini"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("tok-good"));
        prefs = Preferences::open(dir->filePath("settings.ini"));
        lb = connectedListenBrainz(); // (over the reopened store)

        // Connecting sent token checks. They are dropped so that the loop below, which expects a
        // JSON content type, sees submissions only.
        server->clearRequests();
        lb->reportNowPlaying(playOf("a", 0));
        QTRY_COMPARE(submissions(*server, "/1/submit-listens").size(), 1);
        lb->reportPlay(playOf("b", 1));
        QTRY_COMPARE(submissions(*server, "/1/submit-listens").size(), 2);
        const QString version = QStringLiteral(CORVANE_APP_VERSION);
        // A start has no "listened_at"; the play of "b" has (kStart + 60000) / 1000 = 1700000060.
        QCOMPARE(
            submissions(*server, "/1/submit-listens"),
            (QStringList{
                R"({"listen_type":"playing_now","payload":[{"track_metadata":{"artist_name":"Artist a","track_name":"Title a","release_name":"Album a","additional_info":{"duration_ms":215000,"media_player":"Corvane","submission_client":"Corvane","submission_client_version":")" +
                    version + R"("}}}]})",
                R"({"listen_type":"single","payload":[{"listened_at":)" + QString::number((kStart + 60000) / 1000) +
                    R"(,"track_metadata":{"artist_name":"Artist b","track_name":"Title b","additional_info":{"duration_ms":215000,"media_player":"Corvane","submission_client":"Corvane","submission_client_version":")" +
                    version + R"("}}}]})"}));
        for (const Request& r : server->requests()) {
            QCOMPARE(r.header("Authorization"), QByteArray("Token tok-good"));
            QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        }
        QTRY_COMPARE(lb->pendingCount(), 0);
    }

    // A token the service does not know is not kept, and the row says why.
    void listenBrainzTokenRefused()
    {
        serveListenBrainz();
        auto lb = listenBrainz();
        await(lb->useToken("tok-bad", server->baseUrl()));
        QCOMPARE(lb->status(), ListenBrainzPlays::Status::Refused);
        QVERIFY(lb->message().startsWith("ListenBrainz refused the token"));
        QCOMPARE(await(secrets->read(QString::fromLatin1(ListenBrainzPlays::kTokenKey))).status,
                 CredentialStore::Status::NotFound);
        lb->reportPlay(playOf("a", 0));
        QCOMPARE(lb->pendingCount(), 0); // off: nothing is kept for it
    }

    // "No requests left" waits for the time the service names before the next one.
    void listenBrainzRateLimit()
    {
        serveListenBrainz();
        QElapsedTimer clock;
        QList<qint64> at;
        submit = [&](const Request&) {
            at << clock.elapsed();
            // The time is noted before the size is looked at, so size 1 means the first request,
            // the one refused with 429. Both answers carry the headers saying that none are left
            // for one second.
            Reply r = at.size() == 1 ? Reply::json(R"({"code":429,"error":"slow down"})", 429)
                                     : Reply::json(R"({"status":"ok"})");
            r.headers.append({QByteArray("X-RateLimit-Remaining"), QByteArray("0")});
            r.headers.append({QByteArray("X-RateLimit-Reset-In"), QByteArray("1")});
            return r;
        };
        auto lb = connectedListenBrainz();
        clock.start();
        lb->reportPlay(playOf("a", 0));
        QTRY_VERIFY(!lb->lastError().isEmpty());
        QCOMPARE(lb->pendingCount(), 1);
        QTRY_COMPARE(lb->pendingCount(), 0);
        QCOMPARE(at.size(), 2);
        // A second is far longer than the delays in kQuick, so the gap shows that the service's
        // own time was obeyed.
        QVERIFY2(at[1] - at[0] >= 1000, qPrintable(QString::number(at[1] - at[0])));
        // Taken, but none left: the next play waits again.
        lb->reportPlay(playOf("b", 1));
        QCOMPARE(lb->pendingCount(), 1);
        // A play held back by the limit counts as busy, unlike one held back by a refused token in
        // listenBrainzUnauthorized.
        QVERIFY(lb->busy());
        QTRY_COMPARE(lb->pendingCount(), 0);
        QVERIFY(at[2] - at[1] >= 1000);
    }

    // A refused token stops the sending and keeps the plays, until a good token comes.
    void listenBrainzUnauthorized()
    {
        serveListenBrainz();
        bool refuse = true;
        submit = [&refuse](const Request&) {
            return refuse ? Reply::json(R"({"code":401,"error":"Invalid authorization token."})", 401)
                          : Reply::json(R"({"status":"ok"})");
        };
        auto lb = connectedListenBrainz();
        lb->reportPlay(playOf("a", 0));
        QTRY_COMPARE(lb->status(), ListenBrainzPlays::Status::Refused);
        QCOMPARE(lb->message(), QString("ListenBrainz refused the token"));
        QCOMPARE(lb->lastError(), QString("ListenBrainz refused the token"));
        // The status is Refused as in listenBrainzTokenRefused, but there no token had ever been
        // accepted and the play was not kept. Here a token had been, so plays go on being
        // collected.
        lb->reportPlay(playOf("b", 1)); // kept, not sent
        QCOMPARE(lb->pendingCount(), 2);
        QVERIFY(!lb->busy());
        QCOMPARE(submissions(*server, "/1/submit-listens").size(), 1);

        refuse = false;
        await(lb->useToken("tok-good", server->baseUrl()));
        QTRY_COMPARE(lb->pendingCount(), 0);
        // Two plays had gathered, so they go as one "import"; a lone play goes as "single".
        QVERIFY(submissions(*server, "/1/submit-listens").last().startsWith(R"({"listen_type":"import")"));
    }

    // Plays made offline wait (also over a restart); a server error is tried again later;
    // then they go as one import, in order, with their own times.
    void listenBrainzOfflineThenServerError()
    {
        serveListenBrainz();
        int failures = 0;
        submit = [&failures](const Request&) {
            return ++failures <= 1 ? Reply::empty(502) : Reply::json(R"({"status":"ok"})");
        };
        {
            // The token check needs the server, so it is cut off only after connecting. The failed
            // attempts do not reach the handler, so `failures` is still 0 at the restart and the
            // 502 meets the first request after it.
            auto lb = connectedListenBrainz();
            QVERIFY(server->setReachable(false));
            lb->reportPlay(playOf("a", 0));
            lb->reportPlay(playOf("b", 3));
            QTRY_VERIFY(lb->lastError().startsWith("ListenBrainz did not answer"));
            QCOMPARE(lb->pendingCount(), 2);
        }
        QVERIFY(server->setReachable(true));
        auto lb = listenBrainz();
        // No useToken() this time: the token and the address come from what the first destination
        // stored.
        await(lb->load()); // the kept token
        QCOMPARE(lb->status(), ListenBrainzPlays::Status::On);
        QTRY_COMPARE(lb->pendingCount(), 0);
        const QStringList sent = submissions(*server, "/1/submit-listens");
        QCOMPARE(sent.size(), 2); // the 502, then the import
        nlohmann::json body = nlohmann::json::parse(sent.last().toStdString());
        QVERIFY(body["listen_type"] == "import");
        QCOMPARE(int(body["payload"].size()), 2);
        // The milliseconds are cut off: 1700000000 for "a", and three minutes later 1700000180 for
        // "b".
        QCOMPARE(body["payload"][0]["listened_at"].get<qint64>(), kStart / 1000);
        QCOMPARE(body["payload"][1]["listened_at"].get<qint64>(), (kStart + 180000) / 1000);
        QVERIFY(body["payload"][1]["track_metadata"]["track_name"] == "Title b");
    }
};

// No window system is needed: a core application gives the event loop that the network, the timers
// and QTRY_* rely on.
QTEST_GUILESS_MAIN(TestPlayDestinations)
#include "tst_play_destinations.moc"
