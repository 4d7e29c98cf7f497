// Music requests: what is sent, and the text of every failure.
#include "service/api/requests/requests_cubit.h"
#include "service/http/http_client.h"
#include "test_http_server.h"
#include "test_support.h"

// Sends music requests through a RequestsCubit, its repository and an HttpClient to a test server,
// then checks the request that arrived and the state the cubit ended in. The server is started
// once and shared; init gives each test function and data row a fresh client, repository and cubit
// and a handler that answers 201. Tests that need another answer replace the handler or the base
// URL afterwards.
class TestRequests : public QObject {
    Q_OBJECT

    TestHttpServer server;
    HttpClient* http = nullptr;
    // Declared before cubit, which is built on it, so it is destroyed after it.
    std::unique_ptr<RequestsRepository> repo;
    std::unique_ptr<RequestsCubit> cubit;

private Q_SLOTS:
    void initTestCase() { QVERIFY(server.start()); }
    void init()
    {
        server.clearRequests();
        server.setHandler([](const TestHttpServer::Request&) { return TestHttpServer::Reply::json("{}", 201); });
        http = new HttpClient(this);
        http->setBaseUrl(server.baseUrl());
        repo = std::make_unique<RequestsRepository>(*http);
        cubit = std::make_unique<RequestsCubit>(*repo);
    }

    void sendsTheMessageAsTyped()
    {
        QStringList kinds;
        // Connected after the cubit was built, so the initial state is not in the list.
        connect(cubit.get(), &CubitBase::stateChanged, this, [&] { kinds << cubit->kind(); });
        await(cubit->submitRequestTask("  Please add\nsomething ", "song_only"));
        QCOMPARE(kinds, (QStringList{"RequestsSubmitting", "RequestsSuccess"}));
        // value(0) gives a default request if none arrived, so the checks fail without indexing an
        // empty list.
        const auto& r = server.requests().value(0);
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QString("/api/mails"));
        // In the raw string \n is the two-character JSON escape for the real newline sent above.
        QCOMPARE(r.body, QByteArray(R"({"category":"song_only","message":"  Please add\nsomething "})"));
    }

    void blankMessageSendsNothing()
    {
        await(cubit->submitRequestTask(" \n\t ", "song_only"));
        QCOMPARE(cubit->kind(), QString("RequestsInitial"));
        QCOMPARE(server.requests().size(), 0);
    }

    void failureTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("message member") << 400 << QByteArray(R"({"message":"Unknown category"})")
                                        << "Exception: Unknown category";
        QTest::newRow("no message member")
            << 500 << QByteArray(R"({"error":"x"})") << "Exception: Failed to submit request";
        QTest::newRow("null message") << 400 << QByteArray(R"({"message":null})")
                                      << "Exception: Failed to submit request";
        QTest::newRow("not json") << 502 << QByteArray("Bad gateway") << "Exception: Failed to submit request";
        QTest::newRow("empty body") << 503 << QByteArray() << "Exception: Failed to submit request";
    }
    void failureTexts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        // body and status are captured by reference; await ends before they do, and init installs
        // another handler.
        server.setHandler([&](const TestHttpServer::Request&) { return TestHttpServer::Reply::json(body, status); });
        await(cubit->submitRequestTask("hello", "album"));
        // Must come before as<>, whose result is dereferenced.
        QVERIFY(cubit->is<RequestsFailure>());
        QCOMPARE(cubit->as<RequestsFailure>()->message, message);
    }

    void noConnection()
    {
        // With no address there is no reply to take a message from, so the general text appears.
        http->setBaseUrl(QString());
        await(cubit->submitRequestTask("hello", "album"));
        QCOMPARE(cubit->as<RequestsFailure>()->message, QString("Exception: Failed to submit request"));
    }
};

QTEST_GUILESS_MAIN(TestRequests)
#include "tst_requests.moc"
