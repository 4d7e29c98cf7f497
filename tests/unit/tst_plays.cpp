// Which passes of a song count as plays: listening patterns played through the real player
// controller (libmpv's null output) while a clock of the test's own says how much time passed.
#include "app_context.h"
#include "service/api/artwork/artwork_repository.h"
#include "service/api/download/download_file_source.h"
#include "service/api/download/download_repository.h"
#include "service/api/download/download_service.h"
#include "service/http/http_client.h"
#include "service/music/mpv_audio_engine.h"
#include "service/music/music_player_controller.h"
#include "service/plays/play_reporter.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_repository.h"
#include "test_audio.h"
#include "test_http_server.h"
#include "test_storage.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace std::chrono;

namespace {
// Stands in for the audio session the controller is given, so the base class's own music setup
// does not run during the tests.
class QuietSession : public AudioSession {
public:
    using AudioSession::AudioSession;
    void configureForMusic() override { }
};

// Any fixed moment would do, since note() subtracts it from each start time and the expected
// strings count seconds from zero.
constexpr qint64 kEpoch = 1'700'000'000'000; // the test clock's start
} // namespace

// Each data row gets a fresh player, reporter and temporary folder through init() and cleanup();
// only the server lives for the whole run. A row is a small script that run() carries out against
// the player, and the reporter's signals are gathered as strings to compare with the expected
// list.
class TestPlays : public QObject {
    Q_OBJECT

    TestHttpServer server;
    // From here down to the reporter, later members hold references to earlier ones, so they are
    // built in this order and released from the bottom up.
    std::unique_ptr<QTemporaryDir> support;
    std::unique_ptr<TestStorage> storage;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<SettingsRepository> settings;
    std::unique_ptr<HttpClient> http;
    std::unique_ptr<ArtworkRepository> artwork;
    std::unique_ptr<MpvAudioEngine> engine;
    std::unique_ptr<QuietSession> session;
    std::unique_ptr<DownloadRepository> downloads;
    std::unique_ptr<DownloadService> downloadService;
    std::unique_ptr<DownloadFileSource> fileSource;
    std::unique_ptr<MusicPlayerController> controller;
    std::unique_ptr<PlayReporter> reporter;
    // Moves only in a "wait" step. Real time spent loading, seeking or waiting for the player adds
    // nothing to it.
    qint64 now = kEpoch;
    QStringList reports; // "now <song>@<s>", "play <song>@<s>": the song's number, its start in seconds
    // Filled by songOf() before playback asks for the file, and read by the server's handler to
    // decide how long a WAV to send.
    QHash<QString, int> remoteLengths; // seconds, by file id

    // A song of this length; on disk unless `remote`, then the test server sends it.
    SongPtr songOf(int number, int seconds, bool remote = false)
    {
        const QString id = QString::number(number);
        // The id holds both length and number, so "180,180" gives two separate files, len180-1 and
        // len180-2.
        auto file = std::make_shared<const RemoteFile>(QStringLiteral("len%1-%2").arg(seconds).arg(id), "wav");
        if (remote) {
            remoteLengths.insert(file->id, seconds);
        } else {
            QDir().mkpath(storage->downloads());
            QFile out(storage->pathOf(*file));
            // A file already written in this row's folder is reused. A short-circuit keeps write()
            // from running when open() has failed.
            if (!out.exists() && (!out.open(QIODevice::WriteOnly) || out.write(longWav(seconds)) < 0))
                qFatal("cannot write %s", qPrintable(storage->pathOf(*file)));
        }
        return std::make_shared<const Song>(id, "Title " + id, "Artist", "Album", "album-" + id,
                                            QList<RemoteFilePtr>{file});
    }

    // Until the reporter has seen the player's last state.
    bool synced() const { return reporter->observed() == controller->state(); }
    // Until a new pass has started and the reporter has seen it.
    void awaitStart(quint64 startsBefore) { QTRY_VERIFY(controller->state()->starts > startsBefore && synced()); }

    // Steps are separated by "|", each a command with at most one argument. A step that changes
    // the player returns only once the reporter has caught up, so the next "wait" is credited to
    // the right state.
    void run(const QString& script)
    {
        for (const QString& raw : script.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            const QStringList words = raw.trimmed().split(QLatin1Char(' '));
            const QString command = words.first();
            const QString arg = words.value(1);
            // Taken before the command acts, so awaitStart() can tell a new pass from the current
            // one even when the same song repeats.
            const quint64 starts = controller->state()->starts;
            if (command == "repeat-one") {
                controller->setRepeatMode(RepeatMode::One);
            } else if (command == "queue" || command == "download") {
                QList<SongPtr> songs;
                // The number comes from the list's size before the append, so songs are numbered
                // from 1 in queue order.
                for (const QString& length : arg.split(QLatin1Char(',')))
                    songs.append(songOf(int(songs.size()) + 1, length.toInt(), command == "download"));
                await(controller->playQueue(songs, 0));
                awaitStart(starts);
            } else if (command == "wait") {
                // Rounded because decimal seconds are not exact in binary: 89.9 and then 0.1 must
                // add up to exactly 90000 ms for the threshold rows.
                now += std::llround(arg.toDouble() * 1000);
                // Changing the variable alone notifies nobody, so the reporter is told to look at
                // the clock again.
                reporter->advance();
            } else if (command == "pause") {
                await(controller->pause());
                // Without this wait the reporter could still believe the song is playing, and a
                // following "wait 600" would count as listening.
                QTRY_VERIFY(synced());
            } else if (command == "resume") {
                await(controller->play());
                QTRY_VERIFY(synced());
            } else if (command == "seek") {
                await(controller->seek(milliseconds(std::llround(arg.toDouble() * 1000))));
                QTRY_VERIFY(synced());
            } else if (command == "next") {
                await(controller->next());
                awaitStart(starts);
            } else if (command == "end") {
                // Lets the song play out its last moment: the next pass starts by itself.
                const milliseconds length = controller->state()->mediaItem->duration;
                // Only the last 300 ms play in real time, well inside QTRY_VERIFY's timeout. The
                // test clock stands still meanwhile, so the next pass starts at the same test
                // second.
                await(controller->seek(length - milliseconds(300)));
                awaitStart(starts);
            } else if (command == "arrived") {
                // The whole file is here: the song's length is known.
                QTRY_VERIFY(controller->state()->mediaItem &&
                            controller->state()->mediaItem->duration == seconds(arg.toInt()) && synced());
            } else if (command == "reports") {
                // Checks the count midway through a script. The final comparison sees only the
                // order of reports, not whether a play came too early.
                QCOMPARE(reports.size(), arg.toInt());
            } else {
                QFAIL(qPrintable("unknown step " + raw));
            }
            // A failed check inside awaitStart() returns from that helper alone, so the script has
            // to be stopped here.
            if (QTest::currentTestFailed()) return;
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.start());
        server.setHandler([this](const TestHttpServer::Request& request) {
            for (auto it = remoteLengths.cbegin(); it != remoteLengths.cend(); ++it) {
                if (!request.path.contains(it.key())) continue;
                TestHttpServer::Reply reply = TestHttpServer::Reply::text(longWav(it.value()));
                reply.chunkBytes = 64 * 1024; // arrives over a while, as a download does
                return reply;
            }
            // Paths that contain no registered file id end up here.
            return TestHttpServer::Reply::empty(404);
        });
    }

    void init()
    {
        support = std::make_unique<QTemporaryDir>();
        AppContext::get().appSupportPath = support->path(); // the default cover
        storage = std::make_unique<TestStorage>(support->path());
        prefs = Preferences::open(support->filePath("prefs.ini"));
        settings = std::make_unique<SettingsRepository>(*prefs);
        // The download row needs this: its song has to start, and collect 19.9 s, before the whole
        // file has arrived.
        QVERIFY(await(settings->setPlayWhileDownloading(true)));
        http = std::make_unique<HttpClient>();
        QVERIFY(http->setBaseUrl(server.baseUrl()));
        artwork = std::make_unique<ArtworkRepository>(*http, storage->storage);
        engine = std::make_unique<MpvAudioEngine>(MpvAudioEngine::Options{QStringLiteral("null"), false});
        await(engine->start());
        session = std::make_unique<QuietSession>();
        downloads = std::make_unique<DownloadRepository>(*http);
        downloadService = std::make_unique<DownloadService>(*downloads, storage->storage);
        fileSource = std::make_unique<DownloadFileSource>(*downloadService);
        controller = std::make_unique<MusicPlayerController>(*engine, *session, storage->storage);
        controller->setFileSource(fileSource.get());
        await(controller->init(*artwork, *settings));
        now = kEpoch;
        reports.clear();
        // The lambda reads the member at every call, so the reporter sees each change run() makes
        // to the clock.
        reporter = std::make_unique<PlayReporter>(*controller, [this] { return now; });
        const auto note = [this](const char* what, const Play& play) {
            // Both kinds of report carry the start of the pass, not the moment it counted: a song
            // begun at 60 s that counts at 150 s reads "play 2@60".
            reports << QStringLiteral("%1 %2@%3").arg(what, play.songId).arg((play.startedAtMs - kEpoch) / 1000);
        };
        connect(reporter.get(), &PlayReporter::nowPlaying, this, [note](const Play& p) { note("now", p); });
        connect(reporter.get(), &PlayReporter::played, this, [note](const Play& p) { note("play", p); });
    }

    // Releases in the reverse order of init(), so nothing outlives what it refers to. The
    // temporary folder stays until the next init() replaces it.
    void cleanup()
    {
        reporter.reset();
        controller.reset();
        fileSource.reset();
        downloadService.reset();
        downloads.reset();
        session.reset();
        engine.reset();
        artwork.reset();
        http.reset();
        settings.reset();
        prefs.reset();
        remoteLengths.clear();
    }

    // Together the rows pin the threshold: half the song, but no more than four minutes, and never
    // for a 20 s song. The pairs around it, such as 89.9 and then 0.1, check that it is met
    // exactly and not before.
    void listeningPatterns_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("expected");
        const QStringList once{"now 1@0", "play 1@0"};
        QTest::newRow("a 20 s song never counts") << "queue 20 | wait 25" << QStringList{"now 1@0"};
        QTest::newRow("3 min: counts at 1:30") << "queue 180 | wait 89.9 | reports 1 | wait 0.1" << once;
        // Half would be 300 s, so the four-minute limit of 240 s decides.
        QTest::newRow("10 min: counts at 4:00") << "queue 600 | wait 239.9 | reports 1 | wait 0.1" << once;
        QTest::newRow("paused time adds nothing")
            << "queue 180 | wait 60 | pause | wait 600 | resume | wait 29.9 | reports 1 | wait 0.1" << once;
        // The position is far past 90 s, but only 10 + 70 = 80 s were heard.
        QTest::newRow("a seek forward past half: not yet")
            << "queue 180 | wait 10 | seek 100 | wait 70 | reports 1" << QStringList{"now 1@0"};
        // 120 s have passed, but the second 60 s repeat the first, so only 60 s of the song count.
        // The last 30 s are new and bring it to 90.
        QTest::newRow("a seek back does not count twice")
            << "queue 180 | wait 60 | seek 0 | wait 60 | reports 1 | wait 30" << once;
        // Song 1 stops at 60 of the 90 s it needs, and none of that carries over to song 2, which
        // needs its own 90.
        QTest::newRow("skipped before half")
            << "queue 180,180 | wait 60 | next | wait 90" << QStringList{"now 1@0", "now 2@60", "play 2@60"};
        QTest::newRow("repeat one: each pass counts")
            << "repeat-one | queue 40 | wait 20 | end | wait 20 | end | wait 20"
            << QStringList{"now 1@0", "play 1@0", "now 1@20", "play 1@20", "now 1@40", "play 1@40"};
        QTest::newRow("the next song follows by itself")
            << "queue 40,40 | wait 20 | end | wait 20" << QStringList{"now 1@0", "play 1@0", "now 2@20", "play 2@20"};
        QTest::newRow("played while it downloads")
            << "download 40 | wait 19.9 | arrived 40 | reports 1 | wait 0.1" << once;
    }
    void listeningPatterns()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, expected);
        run(script);
        // run() can fail without stopping this method, and comparing the reports then would only
        // hide the first failure.
        if (QTest::currentTestFailed()) return;
        QCOMPARE(reports, expected);
    }
};

// Uses a QCoreApplication, which gives the event loop that the signals and waits need without a
// display.
QTEST_GUILESS_MAIN(TestPlays)
#include "tst_plays.moc"
