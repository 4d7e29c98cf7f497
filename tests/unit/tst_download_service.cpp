// The download service against a real HTTP server on 127.0.0.1 with scripted answers: the
// queue and its two transfers at a time, cancel, "Download All" with a failing file, the index
// that names the files on disk, removal, and the rows' and the downloads page's views of it.
#include "app_context.h"
#include "model/song.h"
#include "service/api/download/download_cubit.h"
#include "service/api/download/download_repository.h"
#include "service/api/download/download_service.h"
#include "service/api/download/downloaded_songs_model.h"
#include "service/api/download/song_download.h"
#include "service/http/http_client.h"
#include "test_http_server.h"
#include "test_storage.h"
#include "test_support.h"
#include "util/shared_flight.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using Status = DownloadService::Status;
using Reply = TestHttpServer::Reply;

namespace {
SongPtr songOf(const QString& id, const QString& fileId)
{
    return std::make_shared<const Song>(id, "Title " + id, "Artist " + id, "Album", "al",
                                        QList<RemoteFilePtr>{std::make_shared<const RemoteFile>(fileId, "flac")});
}
QString downloadPath(const QString& fileId) { return QStringLiteral("/api/songs/download/") + fileId; }
QCoro::Task<> waitOn(std::shared_ptr<FlightLatch> latch) { co_await latch->wait(); }
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestDownloadService : public QObject {
    Q_OBJECT

    TestHttpServer server;
    std::unique_ptr<QTemporaryDir> support;
    std::unique_ptr<TestStorage> storage;
    HttpClient* http = nullptr;
    DownloadRepository* repository = nullptr;
    DownloadService* service = nullptr;

    // Everything in the download folder, hidden files included.
    QStringList filesOnDisk() const
    {
        return QDir(storage->downloads()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    int requestsTo(const QString& fileId) const
    {
        int n = 0;
        for (const auto& r : server.requests()) n += r.path == downloadPath(fileId);
        return n;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(server.start()); }
    void init()
    {
        support = std::make_unique<QTemporaryDir>();
        storage = std::make_unique<TestStorage>(support->path());
        server.clearRequests();
        server.clearRoutes();
        server.setHandler([](const TestHttpServer::Request&) { return Reply::text(QByteArray(3000, 'a')); });
        if (!http) http = new HttpClient(this);
        QVERIFY(http->setBaseUrl(server.baseUrl()));
        repository = new DownloadRepository(*http, this);
        service = new DownloadService(*repository, storage->storage, this);
    }
    void cleanup()
    {
        delete service;
        delete repository;
        http->setRequestGate({});
    }

    // Three songs asked for in a row: two transfers run, the third waits its turn and starts
    // when one ends. A transfer cancelled in the middle of its body, and one cancelled before
    // it started, leave nothing in the download folder.
    void queueRunsTwoAtATimeAndCancelLeavesNothing()
    {
        Reply slow = Reply::text(QByteArray(1 << 20, 's'));
        slow.stallAfter = 256 * 1024; // a quarter arrives, then nothing more
        server.route("GET", downloadPath("a"), slow);
        server.route("GET", downloadPath("b"), slow);
        server.route("GET", downloadPath("d"), slow);
        const SongPtr a = songOf("1", "a"), b = songOf("2", "b"), c = songOf("3", "c"), d = songOf("4", "d");
        service->enqueue(a->songFiles.first());
        service->enqueue(b->songFiles.first());
        service->enqueue(c->songFiles.first());
        service->enqueue(d->songFiles.first());
        QCOMPARE(service->fileState("a").status, Status::Downloading);
        QCOMPARE(service->fileState("b").status, Status::Downloading);
        QCOMPARE(service->fileState("c").status, Status::Waiting);
        QCOMPARE(service->fileState("d").status, Status::Waiting);
        QCOMPARE(service->pendingCount(), 4);

        // Part of a's body is on its way to disk when it is cancelled.
        QTRY_COMPARE_WITH_TIMEOUT(service->fileState("a").progress().value_or(0), 0.25, 30000);
        QCOMPARE(requestsTo("c"), 0);
        service->cancel("a");
        QCOMPARE(service->fileState("a").status, Status::Idle);
        // d, still waiting, is taken out of the queue: c is next, and the only one left.
        service->cancel("d");
        QTRY_VERIFY_WITH_TIMEOUT(service->isOnDisk(*c->songFiles.first()), 30000);
        QCOMPARE(requestsTo("c"), 1);
        QCOMPARE(requestsTo("d"), 0);
        service->cancel("b");
        QTRY_COMPARE_WITH_TIMEOUT(service->pendingCount(), 0, 30000);
        QVERIFY(!service->isOnDisk(*a->songFiles.first()));
        QCOMPARE(filesOnDisk(), QStringList{"c.flac"});
    }

    // A song to be heard now (the player's queue) goes ahead of the files waiting, but within
    // the limit of two transfers at once. The player's release ends a transfer made for it
    // alone; one the listener asked for goes on.
    void playbackGoesFirstWithinTheLimit()
    {
        Reply never;
        never.neverAnswer = true;
        for (const QString id : {"n1", "n2", "n4", "n5"}) server.route("GET", downloadPath(id), never);
        const SongPtr now = songOf("3", "n3");
        service->enqueue(songOf("1", "n1")->songFiles.first());
        service->enqueue(songOf("2", "n2")->songFiles.first());
        service->enqueue(songOf("4", "n4")->songFiles.first());
        QCOMPARE(service->fileState("n4").status, Status::Waiting);
        bool landed = false;
        auto wait = [&]() -> QCoro::Task<> { landed = co_await service->ensureOnDisk(now->songFiles.first(), true); };
        auto waiting = wait();
        QCOMPARE(service->fileState("n3").status, Status::Waiting); // two run already
        QCOMPARE(service->pendingCount(), 4);
        service->cancel("n1");
        QTRY_VERIFY_WITH_TIMEOUT(landed, 30000); // ahead of n4
        QCOMPARE(requestsTo("n3"), 1);
        QTRY_COMPARE_WITH_TIMEOUT(service->fileState("n4").status, Status::Downloading, 30000);

        // Released while it waits: gone. The listener's own download is not the player's to end.
        service->startForPlayback(songOf("5", "n5")->songFiles.first());
        QCOMPARE(service->fileState("n5").status, Status::Waiting);
        service->releasePlayback("n5");
        QCOMPARE(service->fileState("n5").status, Status::Idle);
        service->startForPlayback(songOf("4", "n4")->songFiles.first());
        service->releasePlayback("n4");
        QCOMPARE(service->fileState("n4").status, Status::Downloading);
        // Asked for by the player, then by the listener: the listener's.
        service->cancel("n2");
        service->startForPlayback(songOf("5", "n5")->songFiles.first());
        QTRY_COMPARE_WITH_TIMEOUT(service->fileState("n5").status, Status::Downloading, 30000);
        service->enqueue(songOf("5", "n5")->songFiles.first());
        service->releasePlayback("n5");
        QCOMPARE(service->fileState("n5").status, Status::Downloading);
        for (const QString id : {"n4", "n5"}) service->cancel(id);
        QTRY_COMPARE_WITH_TIMEOUT(service->pendingCount(), 0, 30000);
        QCOMPARE(filesOnDisk(), QStringList{"n3.flac"});
    }

    // A song asked for twice while it waits or runs is fetched once.
    void askingTwiceFetchesOnce()
    {
        const SongPtr a = songOf("1", "a");
        service->enqueue(a->songFiles.first());
        service->enqueue(a->songFiles.first());
        QVERIFY(await(service->ensureOnDisk(a->songFiles.first())));
        QVERIFY(await(service->ensureOnDisk(a->songFiles.first()))); // on disk: nothing sent
        QCOMPARE(requestsTo("a"), 1);
    }

    // "Download All" over a playlist whose third song fails and whose fourth is on disk: the
    // batch counts three, ends with two downloaded and one failed, and the failed one is
    // downloaded when asked again.
    void downloadAllWithOneFailingFile()
    {
        server.route("GET", downloadPath("f3"), Reply::text("gone", 500));
        QVERIFY(QDir().mkpath(storage->downloads()));
        QFile present(storage->downloads() + "/f4.flac");
        QVERIFY(present.open(QIODevice::WriteOnly));
        present.write("on disk");
        present.close();
        const QList<SongPtr> songs{songOf("1", "f1"), songOf("2", "f2"), songOf("3", "f3"), songOf("4", "f4")};

        QSignalSpy finished(service, &DownloadService::batchFinished);
        QCOMPARE(service->downloadAll("p1", songs), 3);
        QVERIFY(service->batch("p1"));
        QCOMPARE(service->batch("p1")->total, 3);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        QCOMPARE(finished.first(), (QVariantList{"p1", 2, 1}));
        QVERIFY(!service->batch("p1"));
        QCOMPARE(service->fileState("f3").status, Status::Failed);
        QVERIFY(service->fileState("f3").error.startsWith("Exception: Network error: "));
        QCOMPARE(requestsTo("f4"), 0);

        // Everything on disk already: nothing is queued and no batch starts.
        server.route("GET", downloadPath("f3"), Reply::text("now here"));
        service->enqueue(songs[2]->songFiles.first()); // the row's retry
        QTRY_VERIFY_WITH_TIMEOUT(service->isOnDisk(*songs[2]->songFiles.first()), 30000);
        QCOMPARE(service->downloadAll("p1", songs), 0);
        QVERIFY(!service->batch("p1"));
    }

    // Cancelling a batch ends it: its running and waiting files stop, what arrived stays.
    void cancelBatch()
    {
        Reply never;
        never.neverAnswer = true;
        server.route("GET", downloadPath("n1"), never);
        server.route("GET", downloadPath("n2"), never);
        QSignalSpy finished(service, &DownloadService::batchFinished);
        QCOMPARE(service->downloadAll("p1", {songOf("1", "n1"), songOf("2", "n2"), songOf("3", "n3")}), 3);
        service->cancelBatch("p1");
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first(), (QVariantList{"p1", 0, 0}));
        QTRY_COMPARE_WITH_TIMEOUT(service->pendingCount(), 0, 30000);
        QCOMPARE(filesOnDisk(), QStringList());
    }

    // What a row binds to follows its file: waiting, downloading, on disk; failed; removed.
    void rowFollowsItsFile()
    {
        DownloadCubit cubit(*service);
        Reply never;
        never.neverAnswer = true;
        server.route("GET", downloadPath("x1"), never);
        server.route("GET", downloadPath("x2"), never);
        server.route("GET", downloadPath("bad"), Reply::text("no", 404));
        const SongPtr song = songOf("3", "r"), bad = songOf("4", "bad");
        SongDownload row;
        row.setDownloads(&cubit);
        row.setFile(RemoteFileHandle(song->songFiles.first()));
        QCOMPARE(row.status(), SongDownload::Status::NotDownloaded);

        service->enqueue(songOf("1", "x1")->songFiles.first());
        service->enqueue(songOf("2", "x2")->songFiles.first());
        service->enqueue(song->songFiles.first());
        QCOMPARE(row.status(), SongDownload::Status::Waiting);
        QVERIFY(row.busy());
        service->cancel("x1");
        QTRY_COMPARE_WITH_TIMEOUT(row.status(), SongDownload::Status::Downloaded, 30000);
        QCOMPARE(row.progress(), -1.0);
        QCOMPARE(cubit.as<DownloadLoaded>()->fileId, QString("r"));

        SongDownload failing;
        failing.setDownloads(&cubit);
        failing.setFile(RemoteFileHandle(bad->songFiles.first()));
        service->cancel("x2");
        await(cubit.downloadAndPrepareFileTask(bad->songFiles.first()));
        QCOMPARE(failing.status(), SongDownload::Status::Failed);
        QCOMPARE(cubit.as<DownloadError>()->fileId, QString("bad"));

        await(cubit.deleteFileTask(song->songFiles.first()));
        QCOMPARE(row.status(), SongDownload::Status::NotDownloaded);
        QVERIFY(cubit.is<DownloadDeleted>());
    }

    // Two servers whose songs share an id: a file downloaded from one is not the other's. After
    // a switch the row shows the other server's state, a transfer under way is cancelled, the
    // other server's copy downloads beside the first, and switching back finds the first.
    void serversKeepTheirOwnFiles()
    {
        server.route("GET", downloadPath("f-1"), Reply::text("from A"));
        const SongPtr song = songOf("1", "f-1");
        const RemoteFilePtr file = song->songFiles.first();
        DownloadCubit cubit(*service);
        SongDownload row;
        row.setDownloads(&cubit);
        row.setFile(RemoteFileHandle(file));
        DownloadedSongsModel page;
        page.setDownloads(&cubit);
        QVERIFY(await(service->ensureOnDisk(file, false, song)));
        QCOMPARE(row.status(), SongDownload::Status::Downloaded);
        const QString onA = storage->pathOf(*file);

        Reply never;
        never.neverAnswer = true;
        server.route("GET", downloadPath("f-2"), never);
        service->enqueue(songOf("2", "f-2")->songFiles.first());
        QCOMPARE(service->fileState("f-2").status, Status::Downloading);

        storage->switchTo("http://other.test", "u1");
        QCOMPARE(row.status(), SongDownload::Status::NotDownloaded);
        QVERIFY(!service->isOnDisk(*file));
        QCOMPARE(page.count(), 0);
        QCOMPARE(service->fileState("f-2").status, Status::Idle); // the first server's transfer
        QTRY_COMPARE(service->pendingCount(), 0);

        server.route("GET", downloadPath("f-1"), Reply::text("from B"));
        QVERIFY(await(service->ensureOnDisk(file, false, song)));
        QCOMPARE(row.status(), SongDownload::Status::Downloaded);
        QVERIFY(storage->pathOf(*file) != onA);
        QCOMPARE(contentOf(storage->pathOf(*file)), QByteArray("from B"));
        QCOMPARE(contentOf(onA), QByteArray("from A"));

        // Another user of the first server has a folder of its own too.
        storage->switchTo("http://music.test", "u2");
        QCOMPARE(row.status(), SongDownload::Status::NotDownloaded);
        // Back on the first server, spelled another way: its file is found again.
        storage->switchTo("HTTP://Music.Test:80/", "u1");
        QCOMPARE(row.status(), SongDownload::Status::Downloaded);
        QCOMPARE(storage->pathOf(*file), onA);
        QCOMPARE(page.count(), 1);
        QCOMPARE(page.data(page.index(0), DownloadedSongsModel::TitleRole).toString(), QString("Title 1"));

        // Logged out: no server, nothing on disk, nothing can be downloaded.
        storage->switchTo("http://music.test", std::nullopt);
        QCOMPARE(row.status(), SongDownload::Status::NotDownloaded);
        QVERIFY(!await(service->ensureOnDisk(file)));
        QVERIFY(service->fileState("f-1").error.contains("No server"));
        QCOMPARE(contentOf(onA), QByteArray("from A"));
    }

    // A cancel that comes when the whole body has arrived cannot stop the transfer (the file is
    // being written to the disk): a new download of the song waits for it to end instead of
    // sharing its partial file, and a removal asked meanwhile takes the file away once it lands.
    void cancelDuringTheFinalSync_data()
    {
        QTest::addColumn<bool>("remove"); // false: the song is asked for again at once
        QTest::newRow("downloaded again") << false;
        QTest::newRow("removed") << true;
    }
    void cancelDuringTheFinalSync()
    {
        QFETCH(bool, remove);
        const QByteArray body(256 * 1024, 'w');
        server.route("GET", downloadPath("s"), Reply::text(body));
        const RemoteFilePtr file = songOf("1", "s")->songFiles.first();
        bool acted = false;
        Status afterwards = Status::Idle;
        QObject context;
        connect(service, &DownloadService::fileActivity, &context, [&](const QString& id) {
            const DownloadService::FileState state = service->fileState(id);
            if (acted || id != "s" || state.status != Status::Downloading || state.received < body.size()) return;
            acted = true;
            service->cancel("s");
            if (remove) {
                service->remove(file); // runs to its end at once
            } else {
                service->enqueue(file);
                afterwards = service->fileState("s").status;
            }
        });
        service->enqueue(file);
        QTRY_VERIFY(acted);
        // Behind the transfer that is ending (Idle: that one has landed already, and nothing is
        // asked again); never beside it.
        if (!remove) QVERIFY2(afterwards != Status::Downloading, "two transfers of one file at once");
        QTRY_COMPARE(service->pendingCount(), 0);
        if (remove) {
            QVERIFY(!service->isOnDisk(*file));
            QCOMPARE(filesOnDisk(), QStringList());
        } else {
            QVERIFY(service->isOnDisk(*file));
            QCOMPARE(contentOf(storage->pathOf(*file)), body);
            QCOMPARE(filesOnDisk(), QStringList{"s.flac"});
        }
    }

    // A download cancelled while every request waits for the session (the secret store has not
    // answered yet) is not sent when the session arrives, and leaves nothing on disk.
    void cancelWhileWaitingForTheSession()
    {
        auto session = std::make_shared<FlightLatch>();
        http->setRequestGate([session] { return waitOn(session); });
        const RemoteFilePtr file = songOf("1", "g")->songFiles.first();
        service->enqueue(file);
        QCOMPARE(service->fileState("g").status, Status::Downloading);
        service->cancel("g");
        QCOMPARE(service->fileState("g").status, Status::Idle);
        session->release();
        QTRY_COMPARE(service->pendingCount(), 0);
        QCOMPARE(requestsTo("g"), 0);
        QVERIFY(!service->isOnDisk(*file));
        QCOMPARE(filesOnDisk(), QStringList());
    }

    // The downloads page: titles and artists from the index (a file without an entry, or any
    // file under a damaged index, shows its name), sizes, the count and the space used; remove
    // one, then remove all.
    void downloadsPage_data()
    {
        QTest::addColumn<QByteArray>("damage"); // written over the index; empty: left as it is
        QTest::newRow("index intact") << QByteArray();
        QTest::newRow("index not JSON") << QByteArray("{\"a.flac\": {\"ti");
        QTest::newRow("index of another shape") << QByteArray("[1, 2, 3]");
    }
    void downloadsPage()
    {
        QFETCH(QByteArray, damage);
        server.route("GET", downloadPath("a"), Reply::text(QByteArray(2048, 'a')));
        server.route("GET", downloadPath("b"), Reply::text(QByteArray(1024, 'b')));
        const SongPtr a = songOf("1", "a"), b = songOf("2", "b");
        QVERIFY(await(service->ensureOnDisk(a->songFiles.first(), false, a)));
        QVERIFY(await(service->ensureOnDisk(b->songFiles.first(), false, b)));
        QFile stranger(storage->downloads() + "/c.mp3"); // on disk, never indexed
        QVERIFY(stranger.open(QIODevice::WriteOnly));
        stranger.write(QByteArray(1024, 'c'));
        stranger.close();
        // The index lies beside the download folder, which holds the song files alone.
        QCOMPARE(filesOnDisk(), (QStringList{"a.flac", "b.flac", "c.mp3"}));
        QVERIFY(QFile::exists(storage->storage.downloadIndexFile()));
        const bool intact = damage.isEmpty();
        if (!intact) {
            QFile index(storage->storage.downloadIndexFile());
            QVERIFY(index.open(QIODevice::WriteOnly));
            index.write(damage);
            index.close();
            delete service; // a later start reads the damaged index
            service = new DownloadService(*repository, storage->storage, this);
        }

        DownloadCubit cubit(*service);
        DownloadedSongsModel model;
        model.setDownloads(&cubit);
        QCOMPARE(model.count(), 3);
        QCOMPARE(model.totalBytes(), 4096);
        QCOMPARE(model.summary(), QString("3 songs \u00b7 4.0 KB"));
        const auto at = [&model](int row, int role) { return model.data(model.index(row), role).toString(); };
        QCOMPARE(at(0, DownloadedSongsModel::TitleRole), intact ? QString("Title 1") : QString("a.flac"));
        QCOMPARE(at(0, DownloadedSongsModel::ArtistRole), intact ? QString("Artist 1") : QString());
        QCOMPARE(at(0, DownloadedSongsModel::SizeTextRole), QString("2.0 KB"));
        QCOMPARE(at(2, DownloadedSongsModel::TitleRole), QString("c.mp3"));

        await(service->removeStored("a.flac"));
        QCOMPARE(model.count(), 2);
        QCOMPARE(model.summary(), QString("2 songs \u00b7 2.0 KB"));
        QCOMPARE(model.removeAll(), 0);
        QCOMPARE(model.count(), 0);
        QCOMPARE(model.summary(), QString("No songs downloaded"));
        QCOMPARE(filesOnDisk(), QStringList());
    }

    void sizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("bytes") << qint64(512) << "512 B";
        QTest::newRow("kilobytes") << qint64(1536) << "1.5 KB";
        QTest::newRow("megabytes") << qint64(31457280) << "30.0 MB";
        QTest::newRow("gigabytes") << qint64(1288490189) << "1.2 GB";
    }
    void sizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(DownloadedSongsModel::formatSize(bytes), text);
    }
};

QTEST_MAIN(TestDownloadService)
#include "tst_download_service.moc"
