// The shared HTTP client against a real server on 127.0.0.1.
#include "service/http/http_client.h"
#include "test_http_server.h"
#include "test_support.h"
#include "util/shared_flight.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {
// Gives the latch's wait the form of a QCoro::Task<>, which is what the request gate's callback
// returns in clientGoneEndsItsRequests. The coroutine holds only a reference, so the latch has to
// outlive the wait.
QCoro::Task<> waitOn(FlightLatch& latch) { co_await latch.wait(); }

// The failure messages of a request and of the one its caller makes right after it.
QCoro::Task<QStringList> askTwice(HttpClient* client)
{
    // A failed first request does not end the coroutine: its error is kept and the client is used
    // again. When the client is deleted while this line waits, the second get is therefore made
    // from inside that delete, which is the case clientGoneEndsItsRequests is after.
    const HttpResult first = co_await client->get("/slow");
    const HttpResult second = co_await client->get("/again");
    co_return QStringList{first.ok() ? "ok" : first.error().messageOrNull(),
                          second.ok() ? "ok" : second.error().messageOrNull()};
}
} // namespace

// Each test asks a fresh client for something and checks both the HttpResult and what the loopback
// server recorded. The client's request rule reads storedAddress, loggedIn and token from this
// object, so a test steers its requests by setting those members. One server serves the whole
// class, and init() puts its handler, its request list and the members back before each test or
// table row.
class TestHttpClient : public QObject {
    Q_OBJECT

    TestHttpServer server;
    QString token; // what the request rule reads as the stored session; empty = none
    // Decides alone whether the Authorization header is sent. It may be true while the token is
    // empty, which gives a header of "Bearer " with nothing after it.
    bool loggedIn = false;
    QString storedAddress;

    // The client is a child of the test object, so it lives until that object goes unless a test
    // deletes it earlier. Limits and gates set on it do not reach other tests, since each call
    // builds a new one.
    HttpClient* makeClient()
    {
        auto* client = new HttpClient(this);
        // The lambda captures the test object rather than the present values. Changing the address
        // or the session later is thus seen by the same client, which
        // authorizationFollowsTheSession and addressChangeTakesEffectOnNextRequest depend on.
        client->setRequestRule([this](RequestOptions& o) {
            o.baseUrl = storedAddress;
            if (loggedIn) o.setHeader("Authorization", "Bearer " + token.toUtf8());
            return true;
        });
        return client;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(server.start()); }
    void init()
    {
        // Tests compare exact request counts and index into the list, so it has to start empty.
        server.clearRequests();
        // Some tests install handlers that refer to their own local variables. Replacing the
        // handler here keeps such a lambda from being called once those locals are gone.
        server.setHandler([](const TestHttpServer::Request&) { return TestHttpServer::Reply::json("{}"); });
        storedAddress = server.baseUrl();
        loggedIn = false;
        token.clear();
    }

    void resolveAddress_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "http://h:1"
                               << "/api/info"
                               << "http://h:1/api/info";
        QTest::newRow("base with trailing slash") << "http://h:1/"
                                                  << "/api/info"
                                                  << "http://h:1/api/info";
        // The base's own path is kept even though the request path starts with a slash. Standard
        // URL reference resolution would drop "/music" here.
        QTest::newRow("base with a path") << "https://h/music/"
                                          << "/api/info"
                                          << "https://h/music/api/info";
        // The "." is dropped and "x/.." cancels out, so "/api/./x/../info" becomes "/api/info".
        QTest::newRow("dot segments") << "http://h"
                                      << "/api/./x/../info"
                                      << "http://h/api/info";
        // A path that is a full address replaces the base altogether, host included.
        QTest::newRow("absolute path wins") << "http://h"
                                            << "https://other/x"
                                            << "https://other/x";
        // pathSegment turns "/", "?", "#" and "%" into %2F, %3F, %23 and %25. The resolver must
        // neither decode them, which would split the id or start a query, nor encode them again,
        // which would turn %2F into %252F.
        QTest::newRow("encoded id stays one segment") << "http://h"
                                                      << "/api/users/" + pathSegment("a/b?c#d%") + "/folders"
                                                      << "http://h/api/users/a%2Fb%3Fc%23d%25/folders";
    }
    void resolveAddress()
    {
        QFETCH(QString, base);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(HttpClient::resolveAddress(base, path), expected);
    }

    void queryIsEncoded()
    {
        // Spaces become %20 and not "+", and a value made only of spaces is not trimmed away.
        QCOMPARE(HttpClient::resolveAddress("http://h", "/api/songs/search", {{"q", "   "}}),
                 QString("http://h/api/songs/search?q=%20%20%20"));
        // A query already in the path stays and the new item is joined to it with "&". Inside the
        // value "&" and "=" are escaped, or "b=é" would read as a parameter of its own; "é" goes
        // out as its UTF-8 bytes C3 A9.
        QCOMPARE(HttpClient::resolveAddress("http://h", "/s?a=1", {{"q", "a&b=é"}}),
                 QString("http://h/s?a=1&q=a%26b%3D%C3%A9"));
    }

    void baseAddressRule_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("accepted");
        // Empty is acceptable as a setting although no request can be made with it;
        // noAddressFailsWithoutNetwork covers what a request then does.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("http") << "http://127.0.0.1:8765" << true;
        QTest::newRow("https with path") << "https://music.example.org/base/" << true;
        // Dots are legal in a URL scheme, so a general parser can take the host name here for the
        // scheme and 8765 for the path.
        QTest::newRow("no scheme") << "music.example.org:8765" << false;
        QTest::newRow("bare word") << "localhost" << false;
    }
    void baseAddressRule()
    {
        QFETCH(QString, base);
        QFETCH(bool, accepted);
        QCOMPARE(HttpClient::isAcceptableBaseUrl(base), accepted);
    }

    void noAddressFailsWithoutNetwork()
    {
        storedAddress.clear();
        HttpResult r = await(makeClient()->get("/api/info"));
        QVERIFY(!r.ok());
        // With no address at all the failure carries a message but no status, since no HTTP answer
        // exists.
        QVERIFY(r.error().message.has_value());
        QVERIFY(!r.error().status);
        QCOMPARE(server.requests().size(), 0);
    }

    void rejectedAddressFailsWithoutMessage()
    {
        // This is the live server's own host and port with only the scheme left out, so the empty
        // request list below shows that the client refused the address and did not merely fail to
        // reach it.
        storedAddress = QString("127.0.0.1:%1").arg(server.port());
        HttpResult r = await(makeClient()->get("/api/info"));
        QVERIFY(!r.ok());
        // Unlike the empty address, a rejected one gives an error without a message, which
        // messageOrNull() renders as the text "null".
        QCOMPARE(r.error().messageOrNull(), QString("null"));
        QCOMPARE(server.requests().size(), 0);
    }

    void trailingSlashBaseSendsSinglePath()
    {
        storedAddress = server.baseUrl() + "/";
        QVERIFY(await(makeClient()->get("/api/info")).ok());
        // Looks at the target as the server received it: plain joining of the two strings would
        // have sent "//api/info".
        QCOMPARE(server.requests().value(0).target, QByteArray("/api/info"));
    }

    void authorizationFollowsTheSession()
    {
        HttpClient* client = makeClient();
        loggedIn = true; // a stored session with an empty token
        QVERIFY(await(client->get("/a")).ok());
        loggedIn = true;
        token = "t0k3n";
        QVERIFY(await(client->get("/b")).ok());
        loggedIn = false; // logged out between two requests: the client is not rebuilt
        QVERIFY(await(client->get("/c")).ok());

        QCOMPARE(server.requests().size(), 3);
        QCOMPARE(server.requests()[0].header("authorization"), QByteArray("Bearer "));
        QCOMPARE(server.requests()[1].header("authorization"), QByteArray("Bearer t0k3n"));
        // Asks whether the header is present at all, because an empty bearer value, as in the
        // first request, is a different state from no session.
        QVERIFY(!server.requests()[2].hasHeader("authorization"));
    }

    void addressChangeTakesEffectOnNextRequest()
    {
        TestHttpServer other;
        QVERIFY(other.start());
        other.setHandler([](const TestHttpServer::Request&) { return TestHttpServer::Reply::json("{}"); });
        HttpClient* client = makeClient();
        QVERIFY(await(client->get("/one")).ok());
        storedAddress = other.baseUrl();
        QVERIFY(await(client->get("/two")).ok());
        // One request on each server shows that the address is read anew for each request and that
        // the second did not go to the old server as well.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(other.requests().size(), 1);
    }

    void bodiesKeepKeyOrder()
    {
        // ordered_json keeps insertion order. The library's default json type sorts its keys,
        // which would put "password" first and fail the byte comparison below.
        nlohmann::ordered_json body;
        body["username"] = "zed";
        body["password"] = "abc";
        QVERIFY(await(makeClient()->post("/api/users/login", body)).ok());
        const auto& req = server.requests().value(0);
        QCOMPARE(req.method, QByteArray("POST"));
        QCOMPARE(req.body, QByteArray(R"({"username":"zed","password":"abc"})"));
        QVERIFY(req.header("content-type").startsWith("application/json"));
    }

    void statusOutsideSuccessFailsWithResponse_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("classWord");
        QTest::newRow("500") << 500 << "server error";
        QTest::newRow("404") << 404 << "client error";
        QTest::newRow("401") << 401 << "client error";
    }
    void statusOutsideSuccessFailsWithResponse()
    {
        QFETCH(int, status);
        QFETCH(QString, classWord);
        server.setHandler([status](const TestHttpServer::Request&) {
            return TestHttpServer::Reply::json(R"({"message":"nope"})", status);
        });
        HttpResult r = await(makeClient()->get("/x"));
        QVERIFY(!r.ok());
        QCOMPARE(r.error().status, std::optional<int>(status));
        // The body is kept on failure too, so a caller can still read what the server said about
        // it.
        QCOMPARE(r.error().body, QByteArray(R"({"message":"nope"})"));
        // Only the number and the class word are required, such as "404" and "client error", which
        // leaves the rest of the wording free.
        QVERIFY(r.error().message->contains(QString::number(status)));
        QVERIFY(r.error().message->contains(classWord));
    }

    void successStatusesPassBody()
    {
        // 201 in place of 200 shows that success is not tied to the one code, and that the code
        // reaches the caller unchanged.
        server.setHandler([](const TestHttpServer::Request&) { return TestHttpServer::Reply::json("[1,2]", 201); });
        HttpResult r = await(makeClient()->get("/x"));
        QVERIFY(r.ok());
        QCOMPARE(r.response().status, 201);
        QVERIFY(parseJsonBody(r.response().body) == nlohmann::json::parse("[1,2]"));
    }

    void refusedConnectionIsANetworkFailure()
    {
        QTcpServer probe; // a port on which nothing listens any more
        // Port 0 lets the system choose a free port. The number has to be read before close(),
        // since a server that is not listening reports port 0.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        storedAddress = QString("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        HttpResult r = await(makeClient()->get("/x"));
        QVERIFY(!r.ok());
        QVERIFY(!r.error().status);
        QVERIFY(r.error().message.has_value());
    }

    void silentServerTimesOut()
    {
        server.setHandler([](const TestHttpServer::Request&) {
            TestHttpServer::Reply r;
            r.neverAnswer = true;
            return r;
        });
        HttpClient* client = makeClient();
        HttpClient::Limits limits;
        // Kept short so that the test ends soon; the server holds the request without answering,
        // so only this limit can end it.
        limits.requestTimeoutMs = 200;
        client->setLimits(limits);
        HttpResult r = await(client->get("/x"));
        QVERIFY(!r.ok());
        QCOMPARE(r.error().message, std::optional<QString>("Request timed out"));
    }

    void oversizedAnswerIsRefused()
    {
        // The body is 4096 spaces and "{}", 4098 bytes against a limit of 1024. Leading spaces are
        // valid JSON, so its size is the only ground for refusal.
        server.setHandler(
            [](const TestHttpServer::Request&) { return TestHttpServer::Reply::json(QByteArray(4096, ' ') + "{}"); });
        HttpClient* client = makeClient();
        HttpClient::Limits limits;
        limits.maxBodyBytes = 1024;
        client->setLimits(limits);
        HttpResult r = await(client->get("/x"));
        QVERIFY(!r.ok());
        QCOMPARE(r.error().message, std::optional<QString>("The server's answer is too large"));
    }

    void deepNestingIsRefused()
    {
        // The brackets are balanced and so form valid JSON; what has to raise the exception is the
        // depth, not a syntax error.
        QVERIFY_THROWS_EXCEPTION(std::exception, parseJsonBody(QByteArray(100000, '[') + QByteArray(100000, ']')));
        // Only three levels are real here. The four brackets inside the string are text and must
        // not count as nesting.
        QVERIFY(parseJsonBody("[[[\"[[[[\"]]]") == nlohmann::json::parse("[[[\"[[[[\"]]]"));
    }

    void download_data()
    {
        QTest::addColumn<bool>("withLength");
        QTest::newRow("with length") << true;
        QTest::newRow("without length") << false;
    }
    void download()
    {
        QFETCH(bool, withLength);
        const QByteArray payload(300 * 1024, 'x');
        server.setHandler([&](const TestHttpServer::Request&) {
            TestHttpServer::Reply r;
            r.body = payload;
            r.noLength = !withLength;
            // 300 KB in pieces of 64 KB makes four full pieces and one of 44 KB, so the body
            // arrives in several parts.
            r.chunkBytes = 64 * 1024;
            return r;
        });
        QTemporaryDir dir;
        // Neither "nested" nor "folder" exists yet, so the download has to create them.
        const QString target = dir.filePath("nested/folder/42.flac");
        QList<QPair<qint64, qint64>> reports;
        HttpResult r = await(makeClient()->download("/api/songs/download/42", target, [&](qint64 got, qint64 total) {
            reports.append({got, total});
        }));
        QVERIFY(r.ok());
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), payload);
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.last().first, qint64(payload.size()));
        // Without a length from the server the total is reported as -1 in each call, while the
        // byte count still climbs to 307200.
        for (const auto& [got, total] : reports) QCOMPARE(total, withLength ? qint64(payload.size()) : qint64(-1));
    }

    // Progress is spaced out, but a body that stops arriving is still reported to its last
    // byte, every reported byte is in the partial file already (a player may be reading it),
    // and a cancel then leaves nothing.
    void progressReachesAStalledBody()
    {
        // That is 307323 bytes: 18 full pieces and 12411 bytes more.
        const qint64 sent = 300 * 1024 + 123; // pieces of 16 KB, then an odd end
        server.setHandler([&](const TestHttpServer::Request&) {
            TestHttpServer::Reply r;
            // The body is 1 MB but stalls long before that, so the transfer cannot complete and is
            // still running when it is cancelled.
            r.body = QByteArray(1024 * 1024, 'p');
            r.chunkBytes = 16 * 1024;
            r.stallAfter = sent;
            return r;
        });
        QTemporaryDir dir;
        const QString target = dir.filePath("9.flac");
        TransferCancel cancel;
        qint64 reported = 0;
        // The task is kept and not awaited yet, so the test can watch the progress while the
        // transfer runs. The callback and the transfer use reported and cancel, which must stay
        // alive until it has ended.
        auto transfer = makeClient()->download(
            "/d/9", target, [&](qint64 got, qint64) { reported = got; }, false, &cancel);
        QTRY_COMPARE_WITH_TIMEOUT(reported, sent, 30000);
        QCOMPARE(QFileInfo(HttpClient::partialPathOf(target)).size(), sent);
        cancel.cancel();
        const HttpResult r = await(std::move(transfer));
        QVERIFY(!r.ok());
        QCOMPARE(r.error().message, std::optional<QString>(QStringLiteral("Cancelled")));
        // Hidden files are listed as well, so a partial file left under a dotted name would be
        // noticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void brokenDownloadLeavesNoFile_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("dropAfter");
        // The status is 200, but the connection drops after 100 KB of a 2 MB body, so a good
        // status alone must not count as a finished download.
        QTest::newRow("dropped halfway") << 200 << qint64(100 * 1024);
        QTest::newRow("server error") << 500 << qint64(-1);
    }
    void brokenDownloadLeavesNoFile()
    {
        QFETCH(int, status);
        QFETCH(qint64, dropAfter);
        server.setHandler([&](const TestHttpServer::Request&) {
            TestHttpServer::Reply r;
            r.status = status;
            // Far more than the client's read buffer: an error's body must not stall the reply.
            r.body = QByteArray(2 * 1024 * 1024, 'y');
            r.dropAfter = dropAfter;
            return r;
        });
        QTemporaryDir dir;
        const QString target = dir.filePath("7.mp3");
        HttpClient* client = makeClient();
        HttpClient::Limits limits;
        limits.downloadStallMs = 20000; // a stall fails as a time-out, not with the status
        client->setLimits(limits);
        HttpResult r = await(client->download("/api/songs/download/7", target));
        QVERIFY(!r.ok());
        // The dropped transfer did get status 200, so only the row with an error status has one to
        // compare.
        if (status != 200) QCOMPARE(r.error().status, std::optional<int>(status));
        QVERIFY(!QFile::exists(target));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A client that goes away during a download ends the transfer on its thread and leaves
    // nothing in the folder.
    void clientGoneMidDownload()
    {
        server.setHandler([](const TestHttpServer::Request&) {
            TestHttpServer::Reply r;
            // 64 KB repeated 100000 times is over 6 GB, so the download is certain to be under way
            // when the client is deleted.
            r.body = QByteArray(64 * 1024, 'z');
            r.repeat = 100000; // far more than this test reads
            return r;
        });
        QTemporaryDir dir;
        HttpClient* client = makeClient();
        qint64 seen = 0;
        auto transfer = client->download("/d/big", dir.filePath("big.flac"), [&](qint64 got, qint64) { seen = got; });
        QTRY_VERIFY_WITH_TIMEOUT(seen > 1024 * 1024, 30000);
        delete client;
        // No event loop runs between the delete and these checks, so the client's destruction
        // itself must have stopped the transfer and removed the partial file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        // The download's caller is not left waiting: it has its answer already.
        QVERIFY(transfer.isReady());
        QCOMPARE(await(std::move(transfer)).error().messageOrNull(), QString("Cancelled"));
    }

    // A client destroyed while requests wait, for their answer or at the request gate, ends
    // each of them at once with "Cancelled". What a caller does next runs then, and a request
    // it makes from there fails at once too: nothing is left suspended on a client that is gone.
    void clientGoneEndsItsRequests_data()
    {
        QTest::addColumn<bool>("heldAtGate");
        QTest::newRow("waiting for the answer") << false;
        QTest::newRow("held at the gate") << true;
    }
    void clientGoneEndsItsRequests()
    {
        QFETCH(bool, heldAtGate);
        server.setHandler([](const TestHttpServer::Request&) {
            TestHttpServer::Reply silence;
            silence.neverAnswer = true;
            return silence;
        });
        HttpClient* client = makeClient();
        FlightLatch gate; // never opened
        // The gate's task never finishes, which holds the first request back before anything is
        // sent.
        if (heldAtGate) client->setRequestGate([&gate] { return waitOn(gate); });
        auto asked = askTwice(client);
        // Waits until the server has the request, so the client is then waiting for an answer and
        // not still connecting. In the gate row nothing ever arrives, so there is nothing to wait
        // for.
        if (!heldAtGate) QTRY_VERIFY_WITH_TIMEOUT(server.requests().size() == 1, 30000);
        QVERIFY(!asked.isReady());
        delete client;
        // Ready straight after the delete means that both requests of askTwice ended inside it,
        // the second one having been made on a client already being destroyed.
        QVERIFY(asked.isReady());
        QCOMPARE(await(std::move(asked)), QStringList({"Cancelled", "Cancelled"}));
        // At most "/slow" was sent; "/again" fails before it reaches the network in both rows.
        QCOMPARE(server.requests().size(), qsizetype(heldAtGate ? 0 : 1));
    }

    void failedDownloadKeepsEarlierFile()
    {
        server.setHandler([](const TestHttpServer::Request&) { return TestHttpServer::Reply::empty(503); });
        QTemporaryDir dir;
        const QString target = dir.filePath("1.ogg");
        {
            // The inner scope closes the file, so its text is on disk before the download starts.
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("complete earlier copy");
        }
        QVERIFY(!await(makeClient()->download("/d/1", target)).ok());
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A failed download must leave the target untouched, so the old copy may give way only to
        // a complete new one.
        QCOMPARE(f.readAll(), QByteArray("complete earlier copy"));
    }
};

// Runs on a QCoreApplication: the network needs an event loop but no display.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
