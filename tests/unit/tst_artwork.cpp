// Cover art: disk layout, downloads from a real HTTP server, the memory cache, the colours and
// the thumbnail holder.
#include "app_context.h"
#include "service/api/artwork/artwork_cubit.h"
#include "service/api/artwork/artwork_repository.h"
#include "service/http/http_client.h"
#include "test_http_server.h"
#include "test_storage.h"
#include "test_support.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {
// A cover with 210 of its 300 rows (70%) in `major` and the rest in `minor`, so the colour
// extraction has a clear winner and a clear second.
QByteArray jpegOf(QColor major, QColor minor)
{
    QImage image(300, 300, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 300, 210, major);
    p.fillRect(0, 210, 300, 90, minor);
    // The painter must let go of the image before it is saved.
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return out;
}

// JPEG does not keep colours exactly, so each channel may differ by the tolerance: a red of 0x20
// (32) matches 20 to 44.
bool near(const QColor& a, const QColor& b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
        std::abs(a.blue() - b.blue()) <= tolerance;
}

// Far enough apart that a colour tells which cover it came from. The tests expect white as the
// contrast to the blue cover and black to the yellow one.
const QColor kBlue(0x20, 0x30, 0x80), kGreyBlue(0xA8, 0xB8, 0xC8), kYellow(0xF0, 0xE0, 0x20), kRed(0xC0, 0x10, 0x10);
} // namespace

// The server and the HTTP client live for the whole run, while the folder, the storage and the
// repository are made anew before each test, so no cover on disk or in memory carries over.
class TestArtwork : public QObject {
    Q_OBJECT

    TestHttpServer server;
    std::unique_ptr<QTemporaryDir> support;
    std::unique_ptr<TestStorage> storage;
    HttpClient* http = nullptr;
    ArtworkRepository* repository = nullptr;

    // Counts since init() cleared the list, so a number covers the running test alone. The path is
    // compared without its query.
    int requestsFor(const QString& path) const
    {
        int n = 0;
        for (const auto& r : server.requests()) n += r.path == path;
        return n;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(server.start()); }
    void init()
    {
        support = std::make_unique<QTemporaryDir>();
        storage = std::make_unique<TestStorage>(support->path());
        server.clearRequests();
        server.setHandler([](const TestHttpServer::Request& r) {
            // The image bytes go out labelled text/plain, and the tests still expect them to be
            // accepted as a cover.
            if (r.path.endsWith("/lq")) return TestHttpServer::Reply::text(jpegOf(kBlue, kGreyBlue));
            if (r.path.endsWith("/hq")) return TestHttpServer::Reply::text(jpegOf(kRed, kYellow));
            return TestHttpServer::Reply::empty(404);
        });
        if (!http) http = new HttpClient(this); // one client for the run, as in the program
        // Set again for each test, because one of them points the shared client at a dead address
        // and may stop before it restores it.
        QVERIFY(http->setBaseUrl(server.baseUrl()));
        repository = new ArtworkRepository(*http, storage->storage, this);
    }
    // The repository was built on the storage that the next init() replaces, so it has to go
    // first.
    void cleanup() { delete repository; }

    void paths()
    {
        const QString digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
        // The first two pairs of the digest's digits name two nested folders (ba, then 78), and
        // the quality picks the top folder.
        QCOMPARE(ArtworkRepository::getRelativePath("abc", ArtQuality::lq), "album_covers_lq/ba/78/" + digest + ".jpg");
        QCOMPARE(ArtworkRepository::getRelativePath("abc", ArtQuality::hq), "album_covers_hq/ba/78/" + digest + ".jpg");
        QCOMPARE(repository->getAbsolutePath("abc", ArtQuality::hq),
                 storage->storage.folder() + "/album_covers_hq/ba/78/" + digest + ".jpg");
        QVERIFY(storage->storage.folder().startsWith(support->path() + "/servers/"));
        QCOMPARE(ArtworkRepository::apiURL("7", ArtQuality::lq), QString("/api/images/covers/7/lq"));
        // Called without a quality, the address is that of the hq cover.
        QCOMPARE(repository->fullApiURL("7"), server.baseUrl() + "/api/images/covers/7/hq");
        QCOMPARE(toString(ArtQuality::hq), QString("ArtQuality.hq"));
    }

    // A cover id means something on one server only: another server's cover of the same id is
    // fetched and kept apart, on disk and in memory, and the first is found again on return.
    // Without a server there is no cover.
    void coversPerServer()
    {
        const Result<ArtworkData> onA = await(repository->getArtworkData("c1", ArtQuality::lq));
        QVERIFY(onA.isOk());
        // This changes the address the storage sees, not the client's: the same loopback server
        // plays both servers, and the request count covers both.
        storage->switchTo("http://other.test", "u1");
        QCOMPARE(repository->cached("c1"), std::nullopt);
        // The second server's cover is yellow, so a blue result below would mean that the first
        // server's cover was returned.
        server.setHandler(
            [](const TestHttpServer::Request&) { return TestHttpServer::Reply::text(jpegOf(kYellow, kRed)); });
        const Result<ArtworkData> onB = await(repository->getArtworkData("c1", ArtQuality::lq));
        QVERIFY(onB.isOk());
        QVERIFY(onB.value().lqFile != onA.value().lqFile);
        QVERIFY2(near(onB.value().dominantColor, kYellow), qPrintable(onB.value().dominantColor.name()));
        QCOMPARE(requestsFor("/api/images/covers/c1/lq"), 2);

        storage->switchTo("http://music.test", "u1");
        const Result<ArtworkData> again = await(repository->getArtworkData("c1", ArtQuality::lq));
        QVERIFY(again.isOk());
        QCOMPARE(again.value().lqFile, onA.value().lqFile);
        QVERIFY2(near(again.value().dominantColor, kBlue), qPrintable(again.value().dominantColor.name()));
        // Still 2, one download per server: coming back is answered without asking again.
        QCOMPARE(requestsFor("/api/images/covers/c1/lq"), 2);

        // The address stays and just the user is missing. The id c2 is new, so nothing stored
        // could answer, and the count of 0 shows that the failure comes before a request is sent.
        storage->switchTo("http://music.test", std::nullopt);
        QVERIFY(await(repository->getArtworkFile("c2", ArtQuality::lq)).isError());
        QCOMPARE(requestsFor("/api/images/covers/c2/lq"), 0);
    }

    // The first quality asked sets the colours; the second is downloaded and keeps them.
    void hqAfterLq()
    {
        const Result<ArtworkData> lq = await(repository->getArtworkData("a1", ArtQuality::lq));
        QVERIFY(lq.isOk());
        QCOMPARE(lq.value().lqFile, std::optional<QString>(repository->getAbsolutePath("a1", ArtQuality::lq)));
        QCOMPARE(lq.value().hqFile, std::nullopt);
        QVERIFY2(near(lq.value().dominantColor, kBlue), qPrintable(lq.value().dominantColor.name()));
        QVERIFY2(near(lq.value().lightMutedColor, kGreyBlue), qPrintable(lq.value().lightMutedColor.name()));
        QCOMPARE(lq.value().contrastColor, QColor(Qt::white));

        // The hq cover is red and yellow where the lq one is blue, so colours taken anew from it
        // would show in the comparisons below.
        const Result<ArtworkData> hq = await(repository->getArtworkData("a1", ArtQuality::hq));
        QVERIFY(hq.isOk());
        QCOMPARE(hq.value().hqFile, std::optional<QString>(repository->getAbsolutePath("a1", ArtQuality::hq)));
        // The second quality is added to what is known of the cover; the lq path stays.
        QCOMPARE(hq.value().lqFile, lq.value().lqFile);
        QCOMPARE(hq.value().dominantColor, lq.value().dominantColor); // not extracted again from the red cover
        QCOMPARE(hq.value().lightMutedColor, lq.value().lightMutedColor);
        QVERIFY(QFile::exists(*hq.value().hqFile));

        // Both qualities are now answered from memory.
        QVERIFY(await(repository->getArtworkData("a1", ArtQuality::lq)).isOk());
        QVERIFY(await(repository->getArtworkData("a1", ArtQuality::hq)).isOk());
        QCOMPARE(requestsFor("/api/images/covers/a1/lq"), 1);
        QCOMPARE(requestsFor("/api/images/covers/a1/hq"), 1);
    }

    // A cover already on disk is not fetched again.
    void fileOnDiskIsUsed()
    {
        const QString path = repository->getAbsolutePath("b2", ArtQuality::hq);
        // No download has run in this fresh folder, so the test makes the cover's directories
        // itself.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(jpegOf(kYellow, kGreyBlue));
        // Closed before the repository reads it, so that the bytes are no longer held in the
        // file's buffer.
        f.close();
        const Result<ArtworkData> data = await(repository->getArtworkData("b2", ArtQuality::hq));
        QVERIFY(data.isOk());
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(data.value().contrastColor, QColor(Qt::black)); // a bright yellow cover
    }

    void unreachableServerCachesNothing()
    {
        // Listening for a moment yields a port that was free; once it is closed, connections to it
        // should be refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString deadAddress = QString("http://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        QVERIFY(http->setBaseUrl(deadAddress));
        const Result<ArtworkData> failed = await(repository->getArtworkData("c3", ArtQuality::lq));
        QVERIFY(failed.isError());
        QVERIFY(failed.error().message()->startsWith("Failed to get artwork: "));
        QCOMPARE(repository->cached("c3"), std::nullopt);
        // Neither memory nor disk may hold anything of the failed cover, or the retry below could
        // be answered from a leftover.
        QVERIFY(!QFile::exists(repository->getAbsolutePath("c3", ArtQuality::lq)));

        QVERIFY(http->setBaseUrl(server.baseUrl())); // tried again once the server answers
        QVERIFY(await(repository->getArtworkData("c3", ArtQuality::lq)).isOk());
    }

    // A cover that is not an image: the colour extraction fails into an Error, nothing cached.
    void undecodableCoverIsAnError()
    {
        // The status is 200, so the transfer itself succeeds and the failure has to come from
        // reading the content as an image.
        server.setHandler(
            [](const TestHttpServer::Request&) { return TestHttpServer::Reply::text("<html>oops</html>"); });
        const Result<ArtworkData> result = await(repository->getArtworkData("d4", ArtQuality::lq));
        QVERIFY(result.isError());
        QCOMPARE(repository->cached("d4"), std::nullopt);
    }

    // Overlapping requests for one cover and quality share one download and one extraction.
    void overlappingRequestsShareOneDownload()
    {
        server.setHandler([](const TestHttpServer::Request&) {
            TestHttpServer::Reply r = TestHttpServer::Reply::text(jpegOf(kBlue, kGreyBlue));
            // The delay keeps the first download under way while the other two requests are made.
            r.delayMs = 50;
            return r;
        });
        // Empty means still running, which is what the wait below looks at; a Result has no
        // default value that could stand for that.
        std::optional<Result<ArtworkData>> first, second, third;
        auto run = [this](std::optional<Result<ArtworkData>>& out) -> QCoro::Task<> {
            out = co_await repository->getArtworkData("e5", ArtQuality::lq);
        };
        // A QCoro task starts when it is called, so all three requests are under way before the
        // event loop runs. `run` and the three results must outlive the tasks, which refer to
        // them.
        auto a = run(first);
        auto b = run(second);
        auto c = run(third);
        QTRY_VERIFY(first && second && third);
        QVERIFY(first->isOk() && second->isOk() && third->isOk());
        QCOMPARE(requestsFor("/api/images/covers/e5/lq"), 1);
        QVERIFY(second->value().lqFile && first->value().lqFile);
        QCOMPARE(*second->value().lqFile, *first->value().lqFile);
        QCOMPARE(third->value().dominantColor, first->value().dominantColor);
    }

    void thumbnail()
    {
        ArtworkCubit cubit(*repository);
        QVERIFY(cubit.is<ArtworkInitial>());
        // Created after the initial state, so it counts changes alone.
        QSignalSpy spy(&cubit, &CubitBase::stateChanged);
        await(cubit.loadImageTask("f6"));
        QCOMPARE(spy.count(), 2); // loading, visible
        QVERIFY(cubit.is<ArtworkVisible>());
        const QString lq = repository->getAbsolutePath("f6", ArtQuality::lq);
        // The thumbnail shows the lq file, and its state map gives the same file as a URL.
        QCOMPARE(cubit.as<ArtworkVisible>()->file, lq);
        QCOMPARE(cubit.stateMap().value("source").toUrl(), QUrl::fromLocalFile(lq));

        await(cubit.loadImageTask("f6")); // already shown: nothing happens
        QCOMPARE(spy.count(), 2);

        // A new id is needed to see the 404, as f6 is already shown and would not be asked for
        // again.
        server.setHandler([](const TestHttpServer::Request&) { return TestHttpServer::Reply::empty(404); });
        await(cubit.loadImageTask("g7"));
        QCOMPARE(cubit.kind(), QString("ArtworkError"));
        // The holder's text has "Exception: " in front of the repository's message, which by
        // itself begins with "Failed to get artwork: ".
        QVERIFY(cubit.as<ArtworkError>()->message.startsWith("Exception: Failed to get artwork: "));
    }
};

// Creates the application object that the sockets and timers need, then runs the test slots.
QTEST_MAIN(TestArtwork)
#include "tst_artwork.moc"
