// Log-in, the stored session and the request rule, against a loopback HTTP server and the
// real secret store of the test session (an unlocked gnome-keyring on a private bus).
#include "service/api/auth/auth_api.h"
#include "service/api/auth/auth_cubit.h"
#include "service/api/auth/auth_repository.h"
#include "service/api/auth/keychain_credential_store.h"
#include "service/api/auth/session_request_rule.h"
#include "service/http/http_client.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_repository.h"

#include "test_http_server.h"
#include "test_support.h"

#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

Q_DECLARE_METATYPE(TestHttpServer::Reply)

using namespace Qt::StringLiterals;

namespace {

const QString kRecord = QStringLiteral("logged_in_user");
const QString kTokenEntry = QStringLiteral("session-token");

// One run of the program: the session objects built as start-up builds them, over a given
// preferences file and secret-store service. A "restart" is a second run over the same two.
struct Run {
    Run(const QString& prefsPath, const QString& service, const QString& serverUrl)
        : prefs(Preferences::open(prefsPath)), settings(*prefs), store(service), api(http),
          repository(api, *prefs, store)
    {
        if (!serverUrl.isNull()) await(prefs->setString(QStringLiteral("server_url"), serverUrl));
        http.setRequestRule(sessionRequestRule(settings, repository));
        await(repository.loadSession());
        cubit = std::make_unique<AuthCubit>(repository);
        QObject::connect(cubit.get(), &CubitBase::stateChanged, cubit.get(), [this] { kinds.append(cubit->kind()); });
    }

    std::unique_ptr<Preferences> prefs;
    SettingsRepository settings;
    HttpClient http;
    KeychainCredentialStore store;
    AuthAPI api;
    AuthRepository repository;
    std::unique_ptr<AuthCubit> cubit;
    QStringList kinds; // every state emitted after construction
};

TestHttpServer::Reply loginAnswer(const QByteArray& token = "tok-9f3a")
{
    return TestHttpServer::Reply::json(R"({"username":"alice","token":")" + token + R"(","id":"42","role":"admin"})");
}

} // namespace

class TestAuth : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_prefsPath;
    QString m_service;
    TestHttpServer m_server;

    QString storedToken()
    {
        KeychainCredentialStore store(m_service);
        const auto read = await(store.read(kTokenEntry));
        return read.status == CredentialStore::Status::Ok ? read.secret : QStringLiteral("<none>");
    }
    Run run(const QString& serverUrl = QString()) { return Run(m_prefsPath, m_service, serverUrl); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_server.start());
    }

    void init()
    {
        // A fresh preferences file and a secret-store service of this test's own: tests share
        // the session's keyring.
        m_prefsPath = m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".ini"));
        m_service = QStringLiteral("corvane-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_server.setHandler([](const TestHttpServer::Request&) { return TestHttpServer::Reply::text("ok"); });
        m_server.route("POST", QStringLiteral("/api/users/login"), loginAnswer());
        m_server.clearRequests();
    }

    void cleanup()
    {
        KeychainCredentialStore store(m_service);
        await(store.remove(kTokenEntry));
    }

    void loginStoresSessionAndSurvivesRestart()
    {
        {
            Run first(m_prefsPath, m_service, m_server.baseUrl());
            QCOMPARE(first.cubit->kind(), QStringLiteral("AuthInitial"));
            await(first.cubit->loginTask(QStringLiteral("alice"), QStringLiteral(" pa\"ss ")));

            QCOMPARE(first.kinds, QStringList({u"AuthLoading"_s, u"AuthAuthenticated"_s}));
            const auto* state = first.cubit->as<AuthAuthenticated>();
            QVERIFY(state);
            QCOMPARE(state->user.id, QStringLiteral("42"));
            QCOMPARE(state->user.username, QStringLiteral("alice"));
            QCOMPARE(state->user.token, QStringLiteral("tok-9f3a"));
            // Screens see the user but never the token.
            QCOMPARE(first.cubit->stateMap().value(u"user"_s).toMap().keys(), QStringList({u"id"_s, u"username"_s}));

            // The body is sent in its order, the texts unchanged.
            QCOMPARE(m_server.requests().last().body,
                     QByteArray("{\"username\":\"alice\",\"password\":\" pa\\\"ss \"}"));
            QCOMPARE(first.prefs->getString(kRecord), QStringLiteral(R"({"id":"42","username":"alice"})"));
            QCOMPARE(storedToken(), QStringLiteral("tok-9f3a"));
        }
        QFile file(m_prefsPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("tok-9f3a"));

        Run second = run();
        QVERIFY(second.repository.isLoggedIn());
        const auto* state = second.cubit->as<AuthAuthenticated>();
        QVERIFY(state);
        QCOMPARE(state->user.id, QStringLiteral("42"));
        QCOMPARE(state->user.username, QStringLiteral("alice"));
        QCOMPARE(state->user.token, QStringLiteral("tok-9f3a"));
        m_server.clearRequests();
        QVERIFY(await(second.http.get(QStringLiteral("/api/info"))).ok());
        QCOMPARE(m_server.requests().last().header("Authorization"), QByteArray("Bearer tok-9f3a"));
    }

    void logoutForgetsSessionBeforeInitial()
    {
        Run r = run(m_server.baseUrl());
        await(r.cubit->loginTask(QStringLiteral("alice"), QStringLiteral("pw")));
        QVERIFY(r.cubit->is<AuthAuthenticated>());

        bool recordGoneAtInitial = false;
        QObject::connect(r.cubit.get(), &CubitBase::stateChanged, r.cubit.get(), [&] {
            if (r.cubit->is<AuthInitial>())
                recordGoneAtInitial = !r.prefs->contains(kRecord) && !r.repository.isLoggedIn();
        });
        await(r.cubit->logoutTask());
        QCOMPARE(r.kinds.last(), QStringLiteral("AuthInitial"));
        QVERIFY(recordGoneAtInitial);
        QCOMPARE(storedToken(), QStringLiteral("<none>"));

        m_server.clearRequests();
        QVERIFY(await(r.http.get(QStringLiteral("/api/info"))).ok());
        QVERIFY(!m_server.requests().last().hasHeader("Authorization"));
        QCOMPARE(run().cubit->kind(), QStringLiteral("AuthInitial"));
    }

    void loginFailures_data()
    {
        QTest::addColumn<TestHttpServer::Reply>("reply");
        QTest::addColumn<QString>("message");
        const QString unreadable = QStringLiteral("Exception: The server's answer could not be read");
        QTest::newRow("401") << TestHttpServer::Reply::json(R"({"error":"nope"})", 401)
                             << QStringLiteral("Exception: Invalid username or password");
        QTest::newRow("500") << TestHttpServer::Reply::text("boom", 500)
                             << QStringLiteral(
                                    "Exception: Network error: The server answered with status 500 (server error)");
        QTest::newRow("not JSON") << TestHttpServer::Reply::text("welcome") << unreadable;
        QTest::newRow("array") << TestHttpServer::Reply::json(R"([{"id":"1","username":"a","token":"t"}])")
                               << unreadable;
        QTest::newRow("numeric id") << TestHttpServer::Reply::json(R"({"id":1,"username":"a","token":"t"})")
                                    << unreadable;
        QTest::newRow("no token") << TestHttpServer::Reply::json(R"({"id":"1","username":"a"})") << unreadable;
        QTest::newRow("null name") << TestHttpServer::Reply::json(R"({"id":"1","username":null,"token":"t"})")
                                   << unreadable;
    }

    // Two attempts in a row: each passes through AuthLoading and ends in a new AuthError, and
    // nothing is stored.
    void loginFailures()
    {
        QFETCH(TestHttpServer::Reply, reply);
        QFETCH(QString, message);
        m_server.route("POST", QStringLiteral("/api/users/login"), reply);
        Run r = run(m_server.baseUrl());
        for (int attempt = 0; attempt < 2; ++attempt) {
            await(r.cubit->loginTask(QStringLiteral("alice"), QStringLiteral("pw")));
            QCOMPARE(r.cubit->kind(), QStringLiteral("AuthError"));
            QCOMPARE(r.cubit->as<AuthError>()->message, message);
        }
        QCOMPARE(r.kinds, QStringList({u"AuthLoading"_s, u"AuthError"_s, u"AuthLoading"_s, u"AuthError"_s}));
        QVERIFY(!r.repository.isLoggedIn());
        QVERIFY(!r.prefs->contains(kRecord));
        QCOMPARE(storedToken(), QStringLiteral("<none>"));
    }

    void loginWithoutReachableServer_data()
    {
        QTest::addColumn<QString>("serverUrl");
        QTest::addColumn<QString>("messageStart");
        QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:1")
                                 << QStringLiteral("Exception: Network error: Connection refused");
        QTest::newRow("no address") << u""_s << QStringLiteral("Exception: Network error: No server address is set");
        QTest::newRow("no scheme") << QStringLiteral("localhost:8080")
                                   << QStringLiteral("Exception: Network error: null");
    }

    void loginWithoutReachableServer()
    {
        QFETCH(QString, serverUrl);
        QFETCH(QString, messageStart);
        Run r = run(serverUrl);
        await(r.cubit->loginTask(QStringLiteral("alice"), QStringLiteral("pw")));
        QVERIFY2(r.cubit->as<AuthError>()->message.startsWith(messageStart),
                 qPrintable(r.cubit->as<AuthError>()->message));
        QVERIFY(!r.repository.isLoggedIn());
    }

    void storedRecords_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QByteArray>("authorization"); // "-": the request is refused
        QTest::newRow("empty object") << u"{}"_s << u"AuthAuthenticated"_s << u""_s << u""_s << QByteArray("Bearer ");
        QTest::newRow("nulls") << uR"({"id":null,"username":"bob"})"_s << u"AuthAuthenticated"_s << u""_s << u"bob"_s
                               << QByteArray("Bearer ");
        QTest::newRow("not JSON") << u"alice"_s << u"AuthInitial"_s << u""_s << u""_s << QByteArray("-");
        QTest::newRow("array") << uR"(["1","bob"])"_s << u"AuthInitial"_s << u""_s << u""_s << QByteArray("-");
        QTest::newRow("numeric id") << uR"({"id":7,"username":"bob"})"_s << u"AuthInitial"_s << u""_s << u""_s
                                    << QByteArray("-");
        QTest::newRow("empty text") << u""_s << u"AuthInitial"_s << u""_s << u""_s << QByteArray("-");
    }

    // What a record found at start-up gives, and what the next request carries. A stored
    // record counts as a session even when it cannot be read; requests are then refused.
    void storedRecords()
    {
        QFETCH(QString, record);
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(QString, username);
        QFETCH(QByteArray, authorization);
        {
            auto prefs = Preferences::open(m_prefsPath);
            await(prefs->setString(kRecord, record));
        }
        Run r = run(m_server.baseUrl());
        QCOMPARE(r.cubit->kind(), kind);
        QVERIFY(r.repository.isLoggedIn());
        if (const auto* state = r.cubit->as<AuthAuthenticated>()) {
            QCOMPARE(state->user.id, id);
            QCOMPARE(state->user.username, username);
            QCOMPARE(state->user.token, QString());
        }
        const HttpResult result = await(r.http.get(QStringLiteral("/api/info")));
        if (authorization == "-") {
            QVERIFY(!result.ok());
            QCOMPARE(result.error().messageOrNull(), QStringLiteral("null"));
            QVERIFY(m_server.requests().isEmpty());
        } else {
            QVERIFY(result.ok());
            QCOMPARE(m_server.requests().last().header("Authorization"), authorization);
        }
        QCOMPARE(r.prefs->getString(kRecord), record); // an unreadable record is left as it is
    }

    // A record written before the token moved into the secret store still carries it: it is
    // read with it, and the token leaves the preferences file.
    void recordWithItsOwnTokenMovesIntoSecretStore()
    {
        {
            auto prefs = Preferences::open(m_prefsPath);
            await(prefs->setString(kRecord, QStringLiteral(R"({"id":"7","username":"bob","token":"old-tok"})")));
        }
        Run r = run(m_server.baseUrl());
        QCOMPARE(r.cubit->as<AuthAuthenticated>()->user.token, QStringLiteral("old-tok"));
        QCOMPARE(r.prefs->getString(kRecord), QStringLiteral(R"({"id":"7","username":"bob"})"));
        QCOMPARE(storedToken(), QStringLiteral("old-tok"));
    }

    // A job that does not finish in time counts as an unreachable store, and does not hold up
    // the jobs after it.
    void secretStoreJobsHaveATimeLimit()
    {
        KeychainCredentialStore hasty(m_service, std::chrono::milliseconds(0));
        const auto late = await(hasty.write(kTokenEntry, u"x"_s));
        QCOMPARE(late.status, CredentialStore::Status::Unavailable);
        QCOMPARE(late.reason, u"the secret store did not answer in time"_s);

        KeychainCredentialStore patient(m_service);
        QCOMPARE(await(patient.write(kTokenEntry, u"y"_s)).status, CredentialStore::Status::Ok);
        QCOMPARE(storedToken(), u"y"_s);
    }

    // The library is fetched again on every change of the state's class: twice per log-in
    // attempt (AuthLoading, then its outcome), also after a failed one, and once at log-out.
    void listenerFiresOnEveryChangeOfKind()
    {
        Run r = run(m_server.baseUrl());
        int fetches = 0;
        watchAuthKind(*r.cubit, [&fetches] { ++fetches; });

        m_server.route("POST", QStringLiteral("/api/users/login"), TestHttpServer::Reply::empty(401));
        await(r.cubit->loginTask(QStringLiteral("alice"), QStringLiteral("wrong")));
        QCOMPARE(fetches, 2);
        await(r.cubit->loginTask(QStringLiteral("alice"), QStringLiteral("wrong")));
        QCOMPARE(fetches, 4);

        m_server.route("POST", QStringLiteral("/api/users/login"), loginAnswer());
        await(r.cubit->loginTask(QStringLiteral("alice"), QStringLiteral("right")));
        QCOMPARE(fetches, 6);
        await(r.cubit->logoutTask());
        QCOMPARE(fetches, 7);
        await(r.cubit->logoutTask()); // AuthInitial again: same class, no fetch
        QCOMPARE(fetches, 7);
    }

    // With every logging category switched on, neither the token nor the password reaches the
    // console during a log-in, a restart with a request, and a log-out.
    void secretsNeverLogged()
    {
        static QStringList captured;
        captured.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true\n*.info=true\n*.warning=true"));
        const auto previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { captured.append(text); });
        const QByteArray token = "tok-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        m_server.route("POST", QStringLiteral("/api/users/login"), loginAnswer(token));
        {
            Run first = run(m_server.baseUrl());
            await(first.cubit->loginTask(QStringLiteral("alice"), QStringLiteral("hunter2-secret")));
            QVERIFY(first.cubit->is<AuthAuthenticated>());
        }
        {
            Run second = run();
            QVERIFY(await(second.http.get(QStringLiteral("/api/info"))).ok());
            await(second.cubit->logoutTask());
        }
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());

        QVERIFY2(captured.size() > 0, "nothing was logged: the check would prove nothing");
        for (const QString& line : std::as_const(captured)) {
            QVERIFY2(!line.contains(QString::fromLatin1(token)), qPrintable(line));
            QVERIFY2(!line.contains(QStringLiteral("hunter2-secret")), qPrintable(line));
        }
    }

    // With no secret store to be had (no session bus at all), a log-in still holds for this
    // run, the token only in memory, no record is written, and one console line says why.
    // The scenario runs in a child process of this test with the bus address taken away.
    void loginWithoutSecretStore()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        env.insert(QStringLiteral("CORVANE_TEST_NO_SECRET_STORE"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("loginWithoutSecretStoreChild")});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const QString err = QString::fromUtf8(child.readAllStandardError());
        QVERIFY2(child.exitCode() == 0, qPrintable(out + err));
        QVERIFY2(out.contains(QStringLiteral("PASS   : TestAuth::loginWithoutSecretStoreChild")), qPrintable(out));
        QCOMPARE((out + err).count(QStringLiteral("The secret store cannot be reached")), 1);
    }

    void loginWithoutSecretStoreChild()
    {
        if (!qEnvironmentVariableIsSet("CORVANE_TEST_NO_SECRET_STORE")) QSKIP("runs inside loginWithoutSecretStore");
        Run r = run(m_server.baseUrl());
        await(r.cubit->loginTask(u"alice"_s, u"pw"_s));
        QVERIFY(r.cubit->is<AuthAuthenticated>());
        QVERIFY(r.repository.isLoggedIn());
        QVERIFY(!r.prefs->contains(kRecord));
        m_server.clearRequests();
        QVERIFY(await(r.http.get(u"/api/info"_s)).ok());
        QCOMPARE(m_server.requests().last().header("Authorization"), QByteArray("Bearer tok-9f3a"));

        QCOMPARE(run().cubit->kind(), u"AuthInitial"_s); // the next start is logged out

        await(r.cubit->logoutTask());
        QCOMPARE(r.cubit->kind(), u"AuthInitial"_s);
        QVERIFY(!r.repository.isLoggedIn());
        QVERIFY(await(r.http.get(u"/api/info"_s)).ok());
        QVERIFY(!m_server.requests().last().hasHeader("Authorization"));
    }
};

QTEST_GUILESS_MAIN(TestAuth)
#include "tst_auth.moc"
