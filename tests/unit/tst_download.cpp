// Song files on disk: their place, their playing time, and the download holder's states
// against a real HTTP server on 127.0.0.1.
#include "app_context.h"
#include "model/remote_file.h"
#include "service/api/download/download_cubit.h"
#include "service/api/download/download_service.h"
#include "service/api/download/download_repository.h"
#include "service/http/http_client.h"
#include "service/music/audio_tags.h"
#include "test_http_server.h"
#include "test_storage.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
RemoteFilePtr fileOf(const QString& id, const QString& format)
{
    return std::make_shared<const RemoteFile>(id, format);
}

// The folder comes from the build as a string literal, which the compiler joins with the slash.
QString fixture(const QString& name) { return QStringLiteral(CORVANE_FIXTURES_DIR "/") + name; }

// A pattern that repeats only every 256 bytes, because 7 is odd: byte 37 is 259, stored as 3. A
// lost or swapped 400-byte piece therefore changes the content, not just the size.
QByteArray bytes(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = char(i * 7);
    return b;
}
} // namespace

// Runs the real chain of cubit, service, repository and HTTP client against a local server. init()
// builds a new chain and an empty support folder for each test and each data row, record()
// collects the cubit's states, and the tests compare those states with the files on disk.
class TestDownload : public QObject {
    Q_OBJECT

    TestHttpServer server;
    std::unique_ptr<QTemporaryDir> support;
    // Declared after support and so destroyed before it, while its folder still exists.
    std::unique_ptr<TestStorage> storage;
    HttpClient* http = nullptr;
    DownloadRepository* repository = nullptr;
    DownloadService* service = nullptr;
    DownloadCubit* cubit = nullptr;
    QList<DownloadState> states;

    // Starts the list afresh and adds the cubit's state at each change. The connection ends with
    // the cubit, so every new cubit needs its own call.
    void record()
    {
        states.clear();
        connect(cubit, &CubitBase::stateChanged, this, [this] { states.append(cubit->state()); });
    }
    // Picks the loading states in order and drops the others. An empty optional in the result is a
    // loading state without known progress, not a missing entry.
    QList<std::optional<double>> progressOf() const
    {
        QList<std::optional<double>> out;
        for (const auto& s : states)
            if (auto* l = std::get_if<DownloadLoading>(&s)) out.append(l->progress);
        return out;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(server.start()); }
    void init()
    {
        support = std::make_unique<QTemporaryDir>();
        storage = std::make_unique<TestStorage>(support->path());
        server.clearRequests();
        // Also replaces a handler left by an earlier test, such as the one in unsafeNames that
        // answers every request with a body.
        server.setHandler([](const TestHttpServer::Request&) { return TestHttpServer::Reply::empty(404); });
        if (!http) http = new HttpClient(this); // one client for the run, as in the program
        QVERIFY(http->setBaseUrl(server.baseUrl()));
        repository = new DownloadRepository(*http, this);
        service = new DownloadService(*repository, storage->storage, this);
        cubit = new DownloadCubit(*service, this);
        // Checked before record(), so states holds changes only and its size can be compared
        // exactly.
        QVERIFY(cubit->is<DownloadInitial>());
        record();
    }
    void cleanup()
    {
        // Top of the chain first: each object was built on a reference to the next one. Deleting
        // them here also takes them off this object's list of children, so they are not deleted
        // again at the end.
        delete cubit;
        delete service;
        delete repository;
    }

    void localLayout()
    {
        const auto file = fileOf("42", "flac");
        QCOMPARE(file->fileName(), QString("42.flac"));
        // This local name hides the HTTP server member for the rest of the test. The folder is
        // derived from the server address and the user together.
        const QString server = support->path() + "/servers/" + ServerStorageKey::of("http://music.test", "u1").text();
        QCOMPARE(storage->downloads(), server + "/downloaded");
        QCOMPARE(storage->pathOf(*file), server + "/downloaded/42.flac");
        QCOMPARE(QFileInfo(storage->pathOf(*file)).path(), storage->downloads());
        QVERIFY(!QDir(storage->downloads()).exists()); // nothing touched the disk
    }

    // A known length: a first state without progress, one per amount received, then loaded.
    // The first download also creates the download folder.
    void downloadWithLength()
    {
        const QByteArray body = bytes(1000);
        TestHttpServer::Reply reply = TestHttpServer::Reply::text(body);
        // 1000 bytes in pieces of 400 give running totals of 400, 800 and 1000, hence the
        // fractions 0.4, 0.8 and 1.0 below.
        reply.chunkBytes = 400;
        server.route("GET", "/api/songs/download/42", reply);
        await(cubit->downloadAndPrepareFileTask(fileOf("42", "flac")));

        QVERIFY(std::holds_alternative<DownloadLoaded>(states.last()));
        QCOMPARE(std::get<DownloadLoaded>(states.last()).fileId, QString("42"));
        const auto progress = progressOf();
        // A minimum, not an exact count: pieces may arrive merged, so 0.4 or 0.8 can be missing.
        QVERIFY(progress.size() >= 3);
        QCOMPARE(progress.first(), std::nullopt);
        QCOMPARE(progress.last(), std::optional<double>(1.0));
        // Pieces of 400 bytes: each report is one of 0.4, 0.8, 1.0, rising, none twice.
        for (qsizetype i = 1; i < progress.size(); ++i) {
            QVERIFY(progress[i]);
            QVERIFY(qFuzzyCompare(*progress[i], 0.4) || qFuzzyCompare(*progress[i], 0.8) ||
                    qFuzzyCompare(*progress[i], 1.0));
            // Entry 0 has no value, so the comparison of neighbours starts with entries 1 and 2.
            if (i > 1) QVERIFY(*progress[i] > *progress[i - 1]);
        }
        QFile saved(storage->downloads() + "/42.flac");
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), body);
        QCOMPARE(server.requests().first().method, QByteArray("GET"));
    }

    void downloadWithoutLength()
    {
        TestHttpServer::Reply reply = TestHttpServer::Reply::text(bytes(3000));
        // Without a total there is no fraction to compute, so the amounts received cause no
        // further states: one loading state, then the loaded one.
        reply.noLength = true;
        server.route("GET", "/api/songs/download/7", reply);
        await(cubit->downloadAndPrepareFileTask(fileOf("7", "mp3")));
        QCOMPARE(states.size(), 2);
        QCOMPARE(progressOf(), (QList<std::optional<double>>{std::nullopt}));
        QVERIFY(std::holds_alternative<DownloadLoaded>(states.last()));
        QCOMPARE(QFileInfo(storage->downloads() + "/7.mp3").size(), 3000);
    }

    // A failed transfer ends in DownloadError and leaves nothing in the download folder.
    void failedDownload_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("dropAfter");
        // Cuts the 1000-byte body in half. The qint64() is needed because a value must have
        // exactly the type of its column.
        QTest::newRow("connection lost mid-body") << 200 << qint64(500);
        QTest::newRow("missing on the server") << 404 << qint64(-1);
    }
    void failedDownload()
    {
        QFETCH(int, status);
        QFETCH(qint64, dropAfter);
        TestHttpServer::Reply reply = TestHttpServer::Reply::text(bytes(1000), status);
        reply.dropAfter = dropAfter;
        server.route("GET", "/api/songs/download/9", reply);
        const auto file = fileOf("9", "ogg");
        await(cubit->downloadAndPrepareFileTask(file));
        QVERIFY(std::holds_alternative<DownloadError>(states.last()));
        // Both rows, the broken transfer and the 404, reach the user with the same prefix.
        QVERIFY(std::get<DownloadError>(states.last()).message.startsWith("Exception: Network error: "));
        QVERIFY(!QFile::exists(storage->pathOf(*file)));
        // Hidden files are listed too, so a partial download under a dot name would also be found.
        QCOMPARE(QDir(storage->downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // An id or format from the server that could reach outside the download folder is refused:
    // no request, no file anywhere, and the file never counts as on disk.
    void unsafeNames_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("format");
        // From servers/<key>/downloaded this would lead to the servers folder, still inside the
        // support folder, where the listing in unsafeNames would show it.
        QTest::newRow("parent folder") << "../../escape"
                                       << "flac";
        QTest::newRow("dot dot alone") << ".."
                                       << "flac";
        QTest::newRow("slash in id") << "a/b"
                                     << "flac";
        QTest::newRow("backslash") << "a\\b"
                                   << "flac";
        QTest::newRow("slash in format") << "1"
                                         << "/../../x";
        // Put together from parts because a plain literal would end at the NUL.
        QTest::newRow("nul") << QString("1") + QChar(0) + "x"
                             << "flac";
        QTest::newRow("newline") << "1\n"
                                 << "flac";
        QTest::newRow("empty id") << ""
                                  << "flac";
        QTest::newRow("empty format") << "1"
                                      << "";
    }
    void unsafeNames()
    {
        QFETCH(QString, id);
        QFETCH(QString, format);
        // Any request would succeed, so an error state can come only from the refusal of the name.
        server.setHandler([](const TestHttpServer::Request&) { return TestHttpServer::Reply::text("evil"); });
        const auto file = fileOf(id, format);
        QVERIFY(!file->hasSafeLocalName());
        // A refused name yields an empty path, which readDuration() below must reject by throwing.
        QCOMPARE(storage->pathOf(*file), QString());
        await(cubit->downloadAndPrepareFileTask(file));
        QVERIFY(std::holds_alternative<DownloadError>(states.last()));
        QVERIFY(server.requests().isEmpty());
        QDir root(support->path());
        // Even the servers folder must be absent: the refusal comes before any folder is created.
        QCOMPARE(root.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QVERIFY_THROWS_EXCEPTION(std::exception, readDuration(storage->pathOf(*file)));
    }

    void removal()
    {
        const auto file = fileOf("5", "wav");
        // No download has run in this test, so the folder has to be made by hand.
        QVERIFY(QDir().mkpath(storage->downloads()));
        QFile out(storage->pathOf(*file));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("x");
        out.close();
        await(cubit->deleteFileTask(file));
        QVERIFY(!QFile::exists(storage->pathOf(*file)));
        QVERIFY(std::holds_alternative<DownloadDeleted>(states.last()));

        // A file that is not on disk: still DownloadDeleted.
        await(cubit->deleteFileTask(fileOf("6", "wav")));
        // One state for each of the two deletions, with no loading state in between.
        QCOMPARE(states.size(), 2);
        QCOMPARE(std::get<DownloadDeleted>(states.last()).fileId, QString("6"));
    }

    void duration_data()
    {
        QTest::addColumn<QString>("format");
        // Both limits are inclusive; equal limits, as for flac and wav, demand the exact value.
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        QTest::newRow("flac") << "flac" << 1000 << 1000;
        QTest::newRow("wav") << "wav" << 1000 << 1000;
        QTest::newRow("ogg") << "ogg" << 999 << 1001;
        QTest::newRow("mp3 (with encoder padding)") << "mp3" << 950 << 1300;
    }
    void duration()
    {
        QFETCH(QString, format);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        const auto file = fileOf("11", format);
        QVERIFY(QDir().mkpath(storage->downloads()));
        // QFile::copy() does not overwrite. The fixed id 11 works for each row because init()
        // provides a new folder every time.
        QVERIFY(QFile::copy(fixture("tone." + format), storage->pathOf(*file)));
        const auto duration = readDuration(storage->pathOf(*file));
        // An empty result would mean that the file states no length; an unreadable file throws
        // instead, as durationAbsentOrFailing checks.
        QVERIFY(duration);
        QVERIFY2(duration->count() >= minMs && duration->count() <= maxMs,
                 qPrintable(QString::number(duration->count())));
    }

    void durationAbsentOrFailing()
    {
        QVERIFY(QDir().mkpath(storage->downloads()));
        // A FLAC stream whose header does not state its number of samples.
        QFile source(fixture("tone.flac"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray flac = source.readAll();
        // The offsets below count from the start of the stream, so nothing, such as a tag, may
        // stand before the marker.
        QCOMPARE(flac.left(4), QByteArray("fLaC"));
        // The number of samples takes 36 bits: the low half of byte 21 and all of bytes 22 to 25.
        // The mask keeps the high half, which belongs to the bits per sample. Zero means "not
        // stated" in FLAC.
        flac[21] = char(flac[21] & 0xF0);
        for (int i = 22; i < 26; ++i) flac[i] = 0;
        const auto unstated = fileOf("12", "flac");
        QFile out(storage->pathOf(*unstated));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(flac);
        out.close();
        // An unstated length is an empty result, neither zero nor an exception.
        QCOMPARE(readDuration(storage->pathOf(*unstated)), std::nullopt);

        QVERIFY_THROWS_EXCEPTION(std::exception, readDuration(storage->pathOf(*fileOf("13", "flac")))); // missing
        const auto garbage = fileOf("14", "flac");
        QFile bad(storage->pathOf(*garbage));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // The pattern starts with 0, 7, 14, so it has a .flac name but no FLAC marker.
        bad.write(bytes(4000));
        bad.close();
        QVERIFY_THROWS_EXCEPTION(std::exception, readDuration(storage->pathOf(*garbage)));
    }
};

QTEST_MAIN(TestDownload)
#include "tst_download.moc"
