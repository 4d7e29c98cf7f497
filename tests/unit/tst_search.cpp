// Search as the user types, against a real server on 127.0.0.1.
#include "service/api/search/search_cubit.h"
#include "service/http/http_client.h"
#include "test_http_server.h"
#include "test_support.h"

#include <QSignalSpy>

namespace {
QByteArray songJson(const QString& id, const QString& title)
{
    return QStringLiteral(
               R"({"ID":"%1","Title":"%2","Album":{"ID":"al","Title":"Album","Artist":{"ID":"ar","Name":"Artist"}},"SongFiles":[{"ID":"f%1","Format":"flac"}]})")
        .arg(id, title)
        .toUtf8();
}
} // namespace

class TestSearch : public QObject {
    Q_OBJECT

    TestHttpServer server;
    HttpClient* http = nullptr;
    std::unique_ptr<SongsApi> api;
    std::unique_ptr<SearchRepository> repo;
    std::unique_ptr<SearchCubit> cubit;
    QStringList kinds;

    QList<TestHttpServer::Request> searches() const { return server.requests(); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(server.start()); }
    void init()
    {
        server.clearRequests();
        server.setHandler([](const TestHttpServer::Request& r) {
            return TestHttpServer::Reply::json("[" + songJson("1", r.queryValue("q")) + "]");
        });
        http = new HttpClient(this);
        http->setBaseUrl(server.baseUrl());
        api = std::make_unique<SongsApi>(*http);
        repo = std::make_unique<SearchRepository>(*api);
        cubit = std::make_unique<SearchCubit>(*repo);
        kinds.clear();
        connect(cubit.get(), &CubitBase::stateChanged, this, [this] { kinds << cubit->kind(); });
    }

    void burstOfTypingSendsOneRequest()
    {
        cubit->onSearchChanged("a");
        cubit->onSearchChanged("ab");
        QTRY_VERIFY(cubit->is<SearchLoaded>());
        QCOMPARE(searches().size(), 1);
        QCOMPARE(searches()[0].path, QString("/api/songs/search"));
        QCOMPARE(searches()[0].queryValue("q"), QString("ab"));
        QCOMPARE(kinds, (QStringList{"SearchLoading", "SearchLoading", "SearchLoading", "SearchLoaded"}));
        QCOMPARE(cubit->as<SearchLoaded>()->songs.value(0)->title, QString("ab"));
    }

    void blanksAreAQuery()
    {
        cubit->onSearchChanged("   ");
        QTRY_VERIFY(cubit->is<SearchLoaded>());
        QCOMPARE(searches().value(0).queryValue("q"), QString("   "));
    }

    void clearingCancelsThePendingSearch()
    {
        cubit->onSearchChanged("abc");
        cubit->onSearchChanged("");
        QCOMPARE(cubit->kind(), QString("SearchInitial"));
        QTest::qWait(SearchCubit::kDelayMs + 100); // the delay would have fired by now
        QCOMPARE(searches().size(), 0);
        QCOMPARE(cubit->kind(), QString("SearchInitial"));
    }

    void outcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty list") << 200 << QByteArray("[]") << "SearchLoaded"
                                    << "";
        QTest::newRow("server error") << 500 << QByteArray("{}") << "SearchError"
                                      << "Exception: The server answered with status 500 (server error)";
        QTest::newRow("not a list") << 200 << QByteArray("{\"songs\":[]}") << "SearchError"
                                    << "Exception: The server's answer could not be read";
        QTest::newRow("html page") << 200 << QByteArray("<html></html>") << "SearchError"
                                   << "Exception: The server's answer could not be read";
        QTest::newRow("malformed song") << 200 << QByteArray("[{\"ID\":1}]") << "SearchError"
                                        << "Exception: The server's answer could not be read";
    }
    void outcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        server.setHandler([&](const TestHttpServer::Request&) { return TestHttpServer::Reply::json(body, status); });
        await(cubit->searchSongs("x"));
        QCOMPARE(cubit->kind(), kind);
        if (const auto* e = cubit->as<SearchError>()) QCOMPARE(e->message, message);
        else QCOMPARE(cubit->as<SearchLoaded>()->songs.size(), 0);
    }

    void staleAnswersAreDropped()
    {
        // The first query is answered slowly, the second quickly: the first answer arrives last
        // and must not replace the second one's results.
        server.setHandler([](const TestHttpServer::Request& r) {
            auto reply = TestHttpServer::Reply::json("[" + songJson("1", r.queryValue("q")) + "]");
            if (r.queryValue("q") == "slow") reply.delayMs = 250;
            return reply;
        });
        cubit->onSearchChanged("slow");
        QTRY_COMPARE(searches().size(), 1);
        cubit->onSearchChanged("fast");
        QTRY_VERIFY(cubit->is<SearchLoaded>());
        QCOMPARE(cubit->as<SearchLoaded>()->songs[0]->title, QString("fast"));
        QTest::qWait(350); // the slow answer has come and gone
        QCOMPARE(cubit->as<SearchLoaded>()->songs[0]->title, QString("fast"));
    }

    void answerAfterClearingIsDropped()
    {
        server.setHandler([](const TestHttpServer::Request&) {
            auto reply = TestHttpServer::Reply::json("[]");
            reply.delayMs = 150;
            return reply;
        });
        cubit->onSearchChanged("q");
        QTRY_COMPARE(searches().size(), 1);
        cubit->onSearchChanged("");
        QTest::qWait(250);
        QCOMPARE(cubit->kind(), QString("SearchInitial"));
    }
};

QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
