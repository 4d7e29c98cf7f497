// Start-up with and without a stored session: the whole start-up sequence runs once per
// process, so each case runs in a child process of this test with a preferences folder of
// its own. The session token lies in the real secret store of the test session.
#include "app_context.h"
#include "main.h"
#include "service/api/auth/auth_cubit.h"
#include "service/api/auth/auth_repository.h"
#include "service/api/auth/keychain_credential_store.h"
#include "service/api/status/server_status_cubit.h"
#include "service/http/http_client.h"
#include "service/music/music_player_controller.h"
#include "service/preferences/preferences.h"
#include "util/shared_flight.h"

#include "test_http_server.h"
#include "test_support.h"

#include <QFile>
#include <QProcess>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString kService = u"CorvaneApp"_s; // the program's own entry: only this test uses it
const QString kTokenEntry = u"session-token"_s;

bool inChild() { return qEnvironmentVariableIsSet("CORVANE_STARTUP_CHILD"); }

// Whether this process has loaded libmpv (and with it the codecs).
bool audioLibraryLoaded()
{
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libmpv");
}

// The preferences file start-up opens, seeded before it runs.
std::unique_ptr<Preferences> seedPreferences(const QString& serverUrl, const QString& record)
{
    auto prefs = Preferences::open(qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Corvane/CorvaneApp.ini"_s);
    if (!serverUrl.isNull()) await(prefs->setString(u"server_url"_s, serverUrl));
    if (!record.isNull()) await(prefs->setString(u"logged_in_user"_s, record));
    return prefs;
}

// The server information of the test servers.
TestHttpServer::Reply infoReply()
{
    return TestHttpServer::Reply::json(R"({"version":"5.0","request_mail_announcement":"hi"})");
}

// The first request the server received for `path`, if any.
std::optional<TestHttpServer::Request> requestTo(const TestHttpServer& server, const QString& path)
{
    for (const auto& r : server.requests())
        if (r.path == path) return r;
    return std::nullopt;
}

// A secret store that answers a read only when told to, as a locked keyring waiting on its
// unlock prompt does.
class HeldCredentialStore : public CredentialStore {
public:
    void answer() { m_answer.release(); }
    int reads = 0;

    QCoro::Task<Outcome> read(QString) override
    {
        ++reads;
        co_await m_answer.wait();
        co_return Outcome{Status::Ok, u"tok-held"_s, {}};
    }
    QCoro::Task<Outcome> write(QString, QString) override { co_return Outcome{}; }
    QCoro::Task<Outcome> remove(QString) override { co_return Outcome{}; }

private:
    FlightLatch m_answer;
};

} // namespace

class TestStartupSession : public QObject {
    Q_OBJECT

private:
    void runChild(const QString& function, const QString& serverUrl = QString())
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"CORVANE_STARTUP_CHILD"_s, u"1"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
        if (!serverUrl.isNull()) env.insert(u"CORVANE_STARTUP_URL"_s, serverUrl);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {function});
        QVERIFY(child.waitForFinished(120000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
        const bool passed = child.exitCode() == 0 && out.contains(u"PASS   : TestStartupSession::"_s + function);
        if (!passed) {
            // Line by line: the test library cuts a long message short.
            for (const QString& line : out.split(u'\n')) qInfo().noquote() << "child:" << line;
        }
        QVERIFY2(passed, qPrintable(u"the child run of "_s + function + u" failed (its output is above)"_s));
    }

    // A server that answers the server information, and a session stored for it (alice, with
    // the token given) in the preferences and the secret store.
    void storeSession(TestHttpServer& server, const QString& token)
    {
        QVERIFY(server.start());
        server.route("GET", u"/api/info"_s, infoReply());
        seedPreferences(server.baseUrl(), uR"({"id":"42","username":"alice"})"_s);
        KeychainCredentialStore store(kService);
        QCOMPARE(await(store.write(kTokenEntry, token)).status, CredentialStore::Status::Ok);
    }

private Q_SLOTS:
    void firstStart()
    {
        if (!inChild()) runChild(u"firstStartChild"_s);
    }
    void storedSession()
    {
        if (!inChild()) runChild(u"storedSessionChild"_s);
    }

    void windowComesFirst()
    {
        if (!inChild()) runChild(u"windowComesFirstChild"_s);
    }
    void audioWaitsForSongs()
    {
        if (!inChild()) runChild(u"audioWaitsForSongsChild"_s);
    }

    void addressWithoutSession()
    {
        if (!inChild()) runChild(u"addressWithoutSessionChild"_s);
    }

    void unreachableServer_data()
    {
        QTest::addColumn<QString>("serverUrl");
        QTest::newRow("refused") << u"http://127.0.0.1:1"_s;
        QTest::newRow("no scheme") << u"localhost:8080"_s;
    }
    void unreachableServer()
    {
        QFETCH(QString, serverUrl);
        if (!inChild()) runChild(u"unreachableServerChild"_s, serverUrl);
    }

    // Empty preferences: nothing is requested, nobody is logged in.
    void firstStartChild()
    {
        if (!inChild()) QSKIP("runs inside firstStart");
        QQuickView view;
        await(appMain(&view));
        AppContext& ctx = AppContext::get();
        QCOMPARE(ctx.authCubit->kind(), u"AuthInitial"_s);
        QCOMPARE(ctx.serverStatusCubit->kind(), u"ServerStatusInitial"_s);
        QVERIFY(!ctx.authRepository->isLoggedIn());
        QCOMPARE(ctx.httpClient->baseUrl(), QString());
    }

    // A stored session: the server information is fetched once start-up has built the screens, with the
    // token read from the secret store; the auth listener's hook fires at log-out, not for
    // the state start-up began in.
    void storedSessionChild()
    {
        if (!inChild()) QSKIP("runs inside storedSession");
        TestHttpServer server;
        storeSession(server, u"tok-startup"_s);
        if (QTest::currentTestFailed()) return;
        KeychainCredentialStore store(kService);

        QQuickView view;
        await(appMain(&view));
        AppContext& ctx = AppContext::get();
        QCOMPARE(ctx.authCubit->kind(), u"AuthAuthenticated"_s);
        QTRY_COMPARE_WITH_TIMEOUT(ctx.serverStatusCubit->kind(), u"ServerStatusLoaded"_s, 60000);
        const auto info = requestTo(server, u"/api/info"_s);
        QVERIFY(info);
        QCOMPARE(info->header("Authorization"), QByteArray("Bearer tok-startup"));

        int fetches = 0;
        ctx.onAuthKindChanged = [&fetches] { ++fetches; };
        await(ctx.authCubit->logoutTask());
        QCOMPARE(fetches, 1);
        QCOMPARE(await(store.read(kTokenEntry)).status, CredentialStore::Status::NotFound);
        ctx.onAuthKindChanged = nullptr;
    }

    // An address without a session: the server information is asked for at start-up all the
    // same, and again after each successful log-in (with the new session's token).
    void addressWithoutSessionChild()
    {
        if (!inChild()) QSKIP("runs inside addressWithoutSession");
        TestHttpServer server;
        QVERIFY(server.start());
        server.route("GET", u"/api/info"_s, infoReply());
        server.route("POST", u"/api/users/login"_s,
                     TestHttpServer::Reply::json(R"({"id":"42","username":"alice","token":"tok-login"})"));
        server.route("GET", u"/api/users/42/folders"_s, TestHttpServer::Reply::json(R"({"ID":"root","Name":"Root"})"));
        seedPreferences(server.baseUrl(), QString());

        QQuickView view;
        await(appMain(&view));
        AppContext& ctx = AppContext::get();
        QCOMPARE(ctx.authCubit->kind(), u"AuthInitial"_s);
        QTRY_COMPARE_WITH_TIMEOUT(ctx.serverStatusCubit->kind(), u"ServerStatusLoaded"_s, 60000);
        const auto infoRequests = [&server] {
            QList<TestHttpServer::Request> found;
            for (const auto& r : server.requests())
                if (r.path == u"/api/info") found << r;
            return found;
        };
        QCOMPARE(infoRequests().size(), 1);
        QVERIFY(!infoRequests().first().hasHeader("Authorization"));

        // A failed log-in asks nothing more; a successful one asks again.
        server.route("POST", u"/api/users/login"_s, TestHttpServer::Reply::empty(401));
        await(ctx.authCubit->loginTask(u"alice"_s, u"wrong"_s));
        QCOMPARE(ctx.authCubit->kind(), u"AuthError"_s);
        QCOMPARE(infoRequests().size(), 1);
        server.route("POST", u"/api/users/login"_s,
                     TestHttpServer::Reply::json(R"({"id":"42","username":"alice","token":"tok-login"})"));
        await(ctx.authCubit->loginTask(u"alice"_s, u"secret"_s));
        QCOMPARE(ctx.authCubit->kind(), u"AuthAuthenticated"_s);
        QTRY_COMPARE(infoRequests().size(), 2);
        QCOMPARE(infoRequests().last().header("Authorization"), QByteArray("Bearer tok-login"));
        QTRY_COMPARE(ctx.serverStatusCubit->kind(), u"ServerStatusLoaded"_s);
        await(ctx.authCubit->logoutTask());
    }

    // A stored session, a secret store that has not answered yet and a server that never
    // answers: the screens are built at once; the request waits for the token, then for the
    // server, while the window is up.
    // The audio library and its codecs (tens of MiB) stay unloaded while the client shows its
    // first screens; a list of songs on screen (prepareToPlay) loads them in the background.
    void audioWaitsForSongsChild()
    {
        if (!inChild()) QSKIP("runs inside audioWaitsForSongs");
        TestHttpServer server;
        storeSession(server, u"tok-audio"_s);
        if (QTest::currentTestFailed()) return;

        QQuickView view;
        await(appMain(&view));
        AppContext& ctx = AppContext::get();
        bool drawn = false;
        connect(&view, &QQuickWindow::frameSwapped, this, [&drawn] { drawn = true; });
        view.resize(1280, 720);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, 60000));
        QTRY_VERIFY_WITH_TIMEOUT(drawn, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(ctx.serverStatusCubit->kind(), u"ServerStatusLoaded"_s, 60000);
        QVERIFY(!audioLibraryLoaded());

        ctx.musicPlayerController->prepareToPlay();
        QTRY_VERIFY_WITH_TIMEOUT(audioLibraryLoaded(), 60000);
    }

    void windowComesFirstChild()
    {
        if (!inChild()) QSKIP("runs inside windowComesFirst");
        TestHttpServer server;
        QVERIFY(server.start());
        TestHttpServer::Reply silence;
        silence.neverAnswer = true;
        server.route("GET", u"/api/info"_s, silence);
        seedPreferences(server.baseUrl(), uR"({"id":"42","username":"alice"})"_s);
        HeldCredentialStore store;
        StartupOptions options;
        options.credentialStore = &store;

        QQuickView view;
        await(appMain(&view, options));
        AppContext& ctx = AppContext::get();
        QCOMPARE(view.status(), QQuickView::Ready);
        QCOMPARE(ctx.authCubit->kind(), u"AuthAuthenticated"_s);
        QCOMPARE(store.reads, 1);
        QCOMPARE(ctx.serverStatusCubit->kind(), u"ServerStatusLoading"_s);
        QVERIFY(server.requests().isEmpty()); // held until the token is known

        store.answer();
        QTRY_VERIFY_WITH_TIMEOUT(requestTo(server, u"/api/info"_s).has_value(), 60000);
        QCOMPARE(requestTo(server, u"/api/info"_s)->header("Authorization"), QByteArray("Bearer tok-held"));
    }

    // A stored session and a server that cannot be reached: the failure arrives after start-up
    // as ServerStatusError.
    void unreachableServerChild()
    {
        if (!inChild()) QSKIP("runs inside unreachableServer");
        seedPreferences(qEnvironmentVariable("CORVANE_STARTUP_URL"), uR"({"id":"42","username":"alice"})"_s);
        QQuickView view;
        await(appMain(&view));
        AppContext& ctx = AppContext::get();
        QCOMPARE(ctx.authCubit->kind(), u"AuthAuthenticated"_s);
        QCOMPARE(view.status(), QQuickView::Ready);
        QTRY_COMPARE_WITH_TIMEOUT(ctx.serverStatusCubit->kind(), u"ServerStatusError"_s, 60000);
    }
};

QTEST_MAIN(TestStartupSession)
#include "tst_startup_session.moc"
