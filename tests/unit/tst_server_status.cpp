// Server information: reading the answer of "/api/info" into the states the screens show, and
// asking an address what kind of server it is.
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

#include <QtTest>

Q_DECLARE_METATYPE(TestHttpServer::Reply)
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace Qt::StringLiterals;

class TestServerStatus : public QObject {
    Q_OBJECT

private:
    TestHttpServer m_server;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.start()); }

    void answers_data()
    {
        using Reply = TestHttpServer::Reply;
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<std::optional<QString>>("announcement");
        QTest::addColumn<QStringList>("categories");
        const std::optional<QString> none;
        const QString loaded = u"ServerStatusLoaded"_s;
        const QString error = u"ServerStatusError"_s;

        QTest::newRow("complete") << Reply::json(R"({"version":"2.4.1","request_mail_announcement":"Ask away",
                                                     "request_mail_categories":["album","single"],"extra":true})")
                                  << loaded << std::optional(u"2.4.1"_s) << std::optional(u"Ask away"_s)
                                  << QStringList{u"album"_s, u"single"_s};
        QTest::newRow("no categories") << Reply::json(R"({"version":"1","request_mail_announcement":""})") << loaded
                                       << std::optional(u"1"_s) << std::optional(u""_s) << QStringList();
        QTest::newRow("null categories")
            << Reply::json(R"({"version":"1","request_mail_announcement":"a","request_mail_categories":null})")
            << loaded << std::optional(u"1"_s) << std::optional(u"a"_s) << QStringList();
        QTest::newRow("no version") << Reply::json(R"({"request_mail_announcement":"a","request_mail_categories":[]})")
                                    << loaded << none << std::optional(u"a"_s) << QStringList();
        QTest::newRow("null version") << Reply::json(R"({"version":null,"request_mail_announcement":"a"})") << loaded
                                      << none << std::optional(u"a"_s) << QStringList();
        QTest::newRow("401") << Reply::json(R"({"version":"1","request_mail_announcement":"a"})", 401) << error << none
                             << none << QStringList();
        QTest::newRow("500") << Reply::text("down", 500) << error << none << none << QStringList();
        QTest::newRow("not JSON") << Reply::text("<html>hello</html>") << error << none << none << QStringList();
        QTest::newRow("array") << Reply::json(R"(["1.0"])") << error << none << none << QStringList();
        QTest::newRow("no announcement") << Reply::json(R"({"version":"1"})") << error << none << none << QStringList();
        QTest::newRow("numeric version") << Reply::json(R"({"version":2,"request_mail_announcement":"a"})") << error
                                         << none << none << QStringList();
        QTest::newRow("numeric category")
            << Reply::json(R"({"request_mail_announcement":"a","request_mail_categories":["x",3]})") << error << none
            << none << QStringList();
        QTest::newRow("categories object")
            << Reply::json(R"({"request_mail_announcement":"a","request_mail_categories":{"x":1}})") << error << none
            << none << QStringList();
    }

    // Every fetch passes through ServerStatusLoading and ends in a loaded or an error state;
    // an answer that cannot be read ends in ServerStatusError like a failed request.
    void answers()
    {
        QFETCH(TestHttpServer::Reply, reply);
        QFETCH(QString, kind);
        QFETCH(std::optional<QString>, version);
        QFETCH(std::optional<QString>, announcement);
        QFETCH(QStringList, categories);
        m_server.route("GET", u"/api/info"_s, reply);

        HttpClient http;
        QVERIFY(http.setBaseUrl(m_server.baseUrl() + u"/"_s)); // a trailing "/" gives no "//"
        ServerStatusApi api(http);
        ServerStatusCubit cubit(api);
        QCOMPARE(cubit.kind(), u"ServerStatusInitial"_s);
        QStringList kinds;
        connect(&cubit, &CubitBase::stateChanged, this, [&] { kinds.append(cubit.kind()); });

        await(cubit.getServerInfoTask());
        QCOMPARE(kinds, QStringList({u"ServerStatusLoading"_s, kind}));
        QCOMPARE(cubit.fields().version, version);
        QCOMPARE(cubit.fields().requestMailAnnouncement, announcement);
        QCOMPARE(cubit.fields().requestMailCategories, categories);
        QCOMPARE(cubit.stateMap().value(u"requestMailCategories"_s).toStringList(), categories);
        QCOMPARE(cubit.stateMap().value(u"version"_s).isNull(), !version.has_value());
    }

    void unreachableServer_data()
    {
        QTest::addColumn<QString>("baseUrl");
        QTest::newRow("refused") << u"http://127.0.0.1:1"_s;
        QTest::newRow("no address") << u""_s;
    }

    void unreachableServer()
    {
        QFETCH(QString, baseUrl);
        HttpClient http;
        QVERIFY(http.setBaseUrl(baseUrl));
        ServerStatusApi api(http);
        const Result<nlohmann::json> result = [&] {
            auto task = [](ServerStatusApi& a) -> QCoro::Task<std::optional<Result<nlohmann::json>>> {
                co_return co_await a.getServerInfo();
            }(api);
            return *await(std::move(task));
        }();
        QVERIFY(result.isError());
        QVERIFY2(result.error().toString().startsWith(u"Exception: Network error: "_s),
                 qPrintable(result.error().toString()));

        ServerStatusCubit cubit(api);
        await(cubit.getServerInfoTask());
        QCOMPARE(cubit.kind(), u"ServerStatusError"_s);
    }

    // Two fetches in flight: the state is the outcome of the one that finished last.
    void lastFinishedFetchWins()
    {
        // The first request is answered late with the information, the second at once with 503.
        TestHttpServer server;
        QVERIFY(server.start());
        int answered = 0;
        server.setHandler([&answered](const TestHttpServer::Request&) {
            if (answered++ > 0) return TestHttpServer::Reply::text("nope", 503);
            auto slow = TestHttpServer::Reply::json(R"({"version":"slow","request_mail_announcement":""})");
            slow.delayMs = 150;
            return slow;
        });
        HttpClient http;
        QVERIFY(http.setBaseUrl(server.baseUrl()));
        ServerStatusApi api(http);
        ServerStatusCubit cubit(api);
        auto first = cubit.getServerInfoTask();
        auto second = cubit.getServerInfoTask();
        await(std::move(second));
        QCOMPARE(cubit.kind(), u"ServerStatusError"_s);
        await(std::move(first));
        QCOMPARE(cubit.kind(), u"ServerStatusLoaded"_s);
        QCOMPARE(cubit.fields().version, std::optional(u"slow"_s));
    }

    void downServerAsksOneKind_data()
    {
        QTest::addColumn<QString>("kept"); // the kind learned while the server answered ("" none)
        QTest::addColumn<QString>("down"); // how it is gone: "refused", "silent", "nothing listens"
        QTest::addColumn<QStringList>("asked"); // the paths asked once it is gone
        const QString info = u"/api/info"_s, ping = u"/rest/ping.view"_s;
        QTest::newRow("own kind, then refused") << u"corvane"_s << u"refused"_s << QStringList{info};
        QTest::newRow("own kind, then silent") << u"corvane"_s << u"silent"_s << QStringList{info};
        QTest::newRow("Subsonic, then refused") << u"subsonic"_s << u"refused"_s << QStringList{ping};
        QTest::newRow("Subsonic, then silent") << u"subsonic"_s << u"silent"_s << QStringList{ping};
        QTest::newRow("unknown, nothing listens") << QString() << u"nothing listens"_s << QStringList{info};
        QTest::newRow("unknown, host answers") << QString() << u"404"_s << QStringList{info, ping};
    }

    // A server that is down shows "Disconnected" after one request (one time-out at most): the
    // other kind is asked only when the host answered. The kind kept for the address is asked
    // first.
    void downServerAsksOneKind()
    {
        QFETCH(QString, kept);
        QFETCH(QString, down);
        QFETCH(QStringList, asked);
        TestHttpServer server;
        QVERIFY(server.start());
        server.route("GET", u"/api/info"_s,
                     kept == u"corvane"
                         ? TestHttpServer::Reply::json(R"({"version":"1","request_mail_announcement":""})")
                         : TestHttpServer::Reply::text("not here", 404));
        server.route("GET", u"/rest/ping.view"_s,
                     kept == u"subsonic"
                         ? TestHttpServer::Reply::json(R"({"subsonic-response":{"status":"ok","version":"1.16.1"}})")
                         : TestHttpServer::Reply::text("not here", 404));

        QTemporaryDir dir;
        auto prefs = Preferences::open(dir.filePath(u"prefs.ini"_s));
        SettingsRepository settings(*prefs);
        const QString address = down == u"nothing listens" ? u"http://127.0.0.1:1"_s : server.baseUrl();
        QVERIFY(await(settings.setServerURL(address)));
        HttpClient http;
        QVERIFY(http.setBaseUrl(address));
        HttpClient::Limits limits;
        limits.requestTimeoutMs = 1500; // the silent server's time-out
        http.setLimits(limits);
        QStringList paths;
        http.setRequestRule([&paths](RequestOptions& o) {
            paths << o.path;
            return true;
        });
        ServerKindStore kinds(settings);
        ServerStatusApi corvane(http);
        SubsonicStatusApi subsonic(http);
        ServerProbe probe(corvane, subsonic, kinds);
        ServerStatusCubit cubit(corvane, probe);

        if (!kept.isEmpty()) {
            await(cubit.getServerInfoTask());
            QCOMPARE(cubit.connection(), ServerStatusCubit::Connection::Connected);
            QCOMPARE(kinds.kind(), kept == u"subsonic" ? ServerKind::Subsonic : ServerKind::Corvane);
        }
        if (down == u"refused") QVERIFY(server.setReachable(false));
        if (down == u"silent") {
            TestHttpServer::Reply silence;
            silence.neverAnswer = true;
            server.route("GET", u"/api/info"_s, silence);
            server.route("GET", u"/rest/ping.view"_s, silence);
        }
        paths.clear();
        await(cubit.getServerInfoTask());
        QCOMPARE(cubit.connection(), ServerStatusCubit::Connection::Disconnected);
        QCOMPARE(paths, asked);
        if (!kept.isEmpty()) QVERIFY(kinds.known()); // the kind learned stays
    }
};

QTEST_GUILESS_MAIN(TestServerStatus)
#include "tst_server_status.moc"
