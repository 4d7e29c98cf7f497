// The player controller and its two state holders, playing real files through libmpv's null
// output. The audio session and the Discord client are the only stand-ins: a desktop sends no
// session events, and Discord is not running here.
#include "app_context.h"
#include "service/api/artwork/artwork_repository.h"
#include "service/api/download/download_cubit.h"
#include "service/api/download/download_file_source.h"
#include "service/api/download/download_repository.h"
#include "service/discord/discord_client.h"
#include "service/http/http_client.h"
#include "service/music/growing_file.h"
#include "service/music/mpv_audio_engine.h"
#include "service/music/music_player_controller.h"
#include "service/music/audio_tags.h"
#include "service/music/music_player_cubit.h"
#include "service/music/position_cubit.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_repository.h"
#include "test_audio.h"
#include "test_http_server.h"
#include "test_storage.h"
#include "test_support.h"
#include "util/shared_flight.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QCoroSignal>

#include <atomic>
#include <thread>

using namespace std::chrono;

namespace {
QString fixture(const QString& name) { return QStringLiteral(CORVANE_FIXTURES_DIR "/") + name; }

// The real engine behind a latch: while it is held, loads wait before they reach the engine, so
// a test can hold a start open and give commands meanwhile. It remembers which file each voice
// plays and which file was last queued to follow.
class LatchedEngine : public AudioEngine {
public:
    LatchedEngine(AudioEngine& inner, QObject* parent) : AudioEngine(parent), m_inner(inner)
    {
        connect(&inner, &AudioEngine::voiceEnded, this, &AudioEngine::voiceEnded);
        connect(&inner, &AudioEngine::voiceFollowed, this, &AudioEngine::voiceFollowed);
        connect(&inner, &AudioEngine::voiceFailed, this, &AudioEngine::voiceFailed);
    }
    int waiting = 0; // loads held at the latch
    int loadsStarted = 0, loadsDone = 0, plays = 0;
    QString queued; // the file queued to follow; empty when none
    // Not empty: loads fail as an engine that cannot run here does (its library missing), in
    // these words.
    QString unavailable;

    void hold() { m_latch = std::make_shared<FlightLatch>(); }
    void open()
    {
        if (auto latch = std::exchange(m_latch, nullptr)) latch->release();
    }
    QString pathOf(Handle handle) const { return m_paths.value(handle); }

    QCoro::Task<> start() override { return m_inner.start(); }
    QCoro::Task<Handle> load(QString path) override { return loadThrough(path, {}); }
    QCoro::Task<Handle> loadGrowing(GrowingFilePtr file) override { return loadThrough(file->finalPath(), file); }
    Handle play(Handle source) override
    {
        ++plays;
        const Handle voice = m_inner.play(source);
        m_paths.insert(voice, m_paths.value(source));
        return voice;
    }
    void setPause(Handle voice, bool paused) override { m_inner.setPause(voice, paused); }
    void stop(Handle voice) override { m_inner.stop(voice); }
    void releaseAllSources() override { m_inner.releaseAllSources(); }
    Handle queueNext(Handle voice, QString path) override
    {
        const Handle next = m_inner.queueNext(voice, path);
        if (next) m_paths.insert(next, path);
        queued = next ? path : QString();
        return next;
    }
    void clearNext() override
    {
        queued.clear();
        m_inner.clearNext();
    }
    bool isValidVoice(Handle voice) const override { return m_inner.isValidVoice(voice); }
    void seek(Handle voice, std::chrono::microseconds position) override { m_inner.seek(voice, position); }
    std::chrono::microseconds position(Handle voice) const override { return m_inner.position(voice); }
    void fadeGlobalVolume(double target, std::chrono::milliseconds time) override
    {
        m_inner.fadeGlobalVolume(target, time);
    }
    double globalVolume() const override { return m_inner.globalVolume(); }

private:
    QCoro::Task<Handle> loadThrough(QString path, GrowingFilePtr growing)
    {
        ++loadsStarted;
        if (!unavailable.isEmpty()) throw AudioEngineUnavailable(unavailable.toStdString());
        if (const std::shared_ptr<FlightLatch> latch = m_latch) {
            ++waiting;
            co_await qCoro(latch.get(), &FlightLatch::released);
            --waiting;
        }
        Handle source = 0;
        try {
            if (growing) source = co_await m_inner.loadGrowing(growing);
            else source = co_await m_inner.load(path);
        } catch (...) {
            ++loadsDone;
            throw;
        }
        m_paths.insert(source, path);
        ++loadsDone;
        co_return source;
    }

    AudioEngine& m_inner;
    std::shared_ptr<FlightLatch> m_latch;
    QHash<Handle, QString> m_paths;
};

class FakeAudioSession : public AudioSession {
public:
    using AudioSession::AudioSession;
    int configured = 0;
    void configureForMusic() override { ++configured; }
    void interrupt(bool begin, InterruptionType type) { Q_EMIT interruption(begin, type); }
    void unplug() { Q_EMIT becomingNoisy(); }
};

class FakeDiscordClient : public DiscordClient {
public:
    using DiscordClient::DiscordClient;
    bool isConnected = true;
    QList<DiscordActivity> activities;
    int cleared = 0;
    void initialize(const QString&) override { }
    QCoro::Task<Result<void>> connect() override { co_return Result<void>::ok(); }
    bool connected() const override { return isConnected; }
    QCoro::Task<> setActivity(DiscordActivity activity) override
    {
        activities.append(activity);
        co_return;
    }
    QCoro::Task<> clearActivity() override
    {
        ++cleared;
        co_return;
    }
    void disconnect() override { }
};
} // namespace

class TestPlayer : public QObject {
    Q_OBJECT

    TestHttpServer server;
    std::unique_ptr<QTemporaryDir> support;
    std::unique_ptr<TestStorage> storage;
    std::unique_ptr<Preferences> prefs;
    SettingsRepository* settings = nullptr;
    HttpClient* http = nullptr;
    ArtworkRepository* artwork = nullptr;
    MpvAudioEngine* engine = nullptr;
    LatchedEngine* latched = nullptr; // in front of the engine when a test asks for it
    FakeAudioSession* session = nullptr;
    FakeDiscordClient* discord = nullptr;
    MusicPlayerController* controller = nullptr;
    DownloadRepository* downloads = nullptr;
    DownloadService* downloadService = nullptr;
    DownloadCubit* downloadCubit = nullptr;
    std::unique_ptr<DownloadFileSource> fileSource;

    // A song whose file the test server sends (a copy of the fixture), not yet on disk; the
    // file id "fail-..." makes the server fail the download.
    SongPtr remoteSong(const QString& id, const QString& fileId = {})
    {
        auto file = std::make_shared<const RemoteFile>(fileId.isEmpty() ? "remote-" + id : fileId, "wav");
        return std::make_shared<const Song>(id, "Title " + id, "Artist", "Album", "album-" + id,
                                            QList<RemoteFilePtr>{file});
    }
    // A queue of songs on disk, each a copy of the fixture; titles "Title <id>".
    QList<SongPtr> songs(const QStringList& ids, const QString& fixtureName)
    {
        QList<SongPtr> list;
        for (const QString& id : ids) list.append(song(id, fixtureName, "Artist", "Title " + id));
        return list;
    }
    // The titles of the songs started so far, in order (each start publishes an activity).
    QStringList started() const
    {
        QStringList titles;
        for (const DiscordActivity& a : discord->activities) titles.append(a.details);
        return titles;
    }
    QString currentTitle() const
    {
        return controller->state()->currentSong ? controller->state()->currentSong->title : QString();
    }

    // A song whose only file is a copy of the fixture.
    SongPtr song(const QString& id, const QString& fixtureName, const QString& artist = "Artist",
                 const QString& title = "Title")
    {
        const QString format = QFileInfo(fixtureName).suffix();
        auto file = std::make_shared<const RemoteFile>("file-" + id, format);
        QDir().mkpath(storage->downloads());
        if (!QFile::exists(storage->pathOf(*file))) QFile::copy(fixture(fixtureName), storage->pathOf(*file));
        return std::make_shared<const Song>(id, title, artist, "Album", "album-" + id, QList<RemoteFilePtr>{file});
    }

    // `latch`: the controller drives the engine through a LatchedEngine.
    void build(bool untimed = false, bool latch = false)
    {
        engine = new MpvAudioEngine({QStringLiteral("null"), untimed}, this);
        await(engine->start());
        if (latch) latched = new LatchedEngine(*engine, this);
        session = new FakeAudioSession(this);
        discord = new FakeDiscordClient(this);
        controller = new MusicPlayerController(latch ? static_cast<AudioEngine&>(*latched) : *engine, *session,
                                               storage->storage, this);
        controller->setDiscordClient(discord);
        downloads = new DownloadRepository(*http, this);
        downloadService = new DownloadService(*downloads, storage->storage, this);
        downloadCubit = new DownloadCubit(*downloadService, this);
        fileSource = std::make_unique<DownloadFileSource>(*downloadService);
        controller->setFileSource(fileSource.get());
        await(controller->init(*artwork, *settings));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(server.start());
        server.setHandler([](const TestHttpServer::Request& request) {
            if (request.path.startsWith("/api/songs/download/")) {
                if (request.path.contains("fail")) return TestHttpServer::Reply::empty(500);
                QFile audio(fixture("tone.wav"));
                audio.open(QIODevice::ReadOnly);
                return TestHttpServer::Reply::text(audio.readAll());
            }
            QImage cover(64, 64, QImage::Format_RGB32);
            cover.fill(QColor(0x20, 0x30, 0x80));
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            cover.save(&buffer, "JPG");
            return TestHttpServer::Reply::text(jpeg);
        });
    }
    void init()
    {
        support = std::make_unique<QTemporaryDir>();
        AppContext::get().appSupportPath = support->path(); // the default cover
        storage = std::make_unique<TestStorage>(support->path());
        prefs = Preferences::open(support->filePath("prefs.ini"));
        settings = new SettingsRepository(*prefs, this);
        if (!http) http = new HttpClient(this); // one client for the run, as in the program
        QVERIFY(http->setBaseUrl(server.baseUrl()));
        artwork = new ArtworkRepository(*http, storage->storage, this);
    }
    void cleanup()
    {
        delete controller;
        controller = nullptr;
        fileSource.reset();
        // (Each one is gone after this, built again by the next test that needs it.)
        delete std::exchange(downloadCubit, nullptr);
        delete std::exchange(downloadService, nullptr);
        delete std::exchange(downloads, nullptr);
        delete std::exchange(latched, nullptr);
        delete std::exchange(engine, nullptr);
        delete std::exchange(session, nullptr);
        delete std::exchange(discord, nullptr);
        delete std::exchange(artwork, nullptr);
        delete std::exchange(settings, nullptr);
        prefs.reset();
    }

    void initPreparesTheSession()
    {
        build();
        QCOMPARE(session->configured, 1);
        QVERIFY(controller->state()->queueIndex == -1 && !controller->state()->isPlaying);
        QCOMPARE(controller->state()->processingState, ProcessingState::idle);
    }

    // The engine opens libmpv only when it is first needed: a load before any start() starts it,
    // and starts that overlap share one player.
    void engineStartsWhenFirstNeeded()
    {
        engine = new MpvAudioEngine({QStringLiteral("null"), false}, this);
        QCoro::Task<> first = engine->start();
        QCoro::Task<> second = engine->start();
        const QString path = storage->pathOf(*song("lazy", "tone.wav")->songFiles.first());
        const AudioEngine::Handle source = await(engine->load(path));
        await(std::move(first));
        await(std::move(second));
        QVERIFY(source != 0);
        const AudioEngine::Handle voice = engine->play(source);
        QVERIFY(engine->isValidVoice(voice));
        QTRY_VERIFY_WITH_TIMEOUT(engine->position(voice).count() > 0, 30000);
    }

    void playBeforeAnythingDoesNothing()
    {
        build();
        QSignalSpy spy(controller, &MusicPlayerController::stateEmitted);
        const ControllerStatePtr before = controller->state();
        await(controller->play());
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);
        QCOMPARE(controller->state(), before);
        QCOMPARE(controller->currentPosition(), milliseconds(0));
    }

    void playEachFormat_data()
    {
        QTest::addColumn<QString>("fixtureName");
        QTest::newRow("flac") << "tone.flac";
        QTest::newRow("mp3") << "tone.mp3";
        QTest::newRow("ogg") << "tone.ogg";
        QTest::newRow("wav") << "tone.wav";
    }
    void playEachFormat()
    {
        QFETCH(QString, fixtureName);
        build();
        QSignalSpy spy(controller, &MusicPlayerController::stateEmitted);
        const SongPtr s = song("1", fixtureName);
        await(controller->playSong(s));
        QCOMPARE(spy.count(), 0); // delivered in a later event, never during the call

        const ControllerState& state = *controller->state();
        QCOMPARE(state.currentSong, s);
        QCOMPARE(state.queue.size(), 1);
        QCOMPARE(state.queueIndex, 0);
        QCOMPARE(state.position, milliseconds(0));
        QVERIFY(state.isPlaying);
        QCOMPARE(state.processingState, ProcessingState::ready);
        QVERIFY(state.mediaItem);
        const MediaItem& item = *state.mediaItem;
        QCOMPARE(item.id, QString("1"));
        QCOMPARE(item.title, QString("Title"));
        QCOMPARE(item.album, QString("Album"));
        QCOMPARE(item.artist, QString("Artist"));
        QVERIFY(item.duration >= milliseconds(950) && item.duration <= milliseconds(1300));
        // The sound does not wait for the cover: the default art until it arrives.
        QCOMPARE(item.artUri, QUrl::fromLocalFile(support->filePath("default-cover.png")));
        QCOMPARE(item.extras.value("songId").toString(), QString("1"));
        QCOMPARE(item.extras.value("fileId").toString(), QString("file-1"));
        QCOMPARE(item.extras.value("localPath").toString(), storage->pathOf(*s->songFiles.first()));
        QVERIFY(controller->holdsVoice());
        QVERIFY(engine->isValidVoice(*controller->voice()));

        QTRY_VERIFY(spy.count() >= 1);
        QCOMPARE(spy.first().first().value<ControllerStatePtr>()->currentSong, s);
        // The cover and its colours arrive in a later state.
        QTRY_VERIFY(controller->state()->artworkData.hqFile.has_value());
        QCOMPARE(controller->state()->mediaItem->artUri,
                 QUrl::fromLocalFile(artwork->getAbsolutePath("album-1", ArtQuality::hq)));
        QCOMPARE(controller->state()->queue.first().artUri, controller->state()->mediaItem->artUri);
        QVERIFY(controller->state()->isPlaying);
        QTRY_VERIFY(controller->currentPosition() > milliseconds(0));
    }

    void pauseSeekPlay()
    {
        build();
        await(controller->playSong(song("2", "silence-90s.flac")));
        await(controller->pause());
        QVERIFY(!controller->state()->isPlaying);

        // While paused, a seek lands exactly; the engine's microseconds are truncated.
        engine->seek(*controller->voice(), microseconds(83456789));
        QCOMPARE(controller->currentPosition(), milliseconds(83456));
        QTRY_COMPARE(controller->currentPosition(), milliseconds(83456));

        await(controller->seek(milliseconds(30000)));
        QCOMPARE(controller->state()->position, milliseconds(30000));
        QVERIFY(!controller->state()->isPlaying);
        QTRY_COMPARE(controller->currentPosition(), milliseconds(30000));

        await(controller->togglePlayPause());
        QVERIFY(controller->state()->isPlaying);
        QTRY_VERIFY(controller->currentPosition() > milliseconds(30000));
        await(controller->togglePlayPause());
        QVERIFY(!controller->state()->isPlaying);
        const milliseconds stopped = controller->currentPosition();
        QCoreApplication::processEvents();
        QCOMPARE(controller->currentPosition(), stopped);
    }

    // A song whose file cannot be read leaves the current song playing and its state shown.
    void damagedFileKeepsThePreviousSong()
    {
        build();
        await(controller->playSong(song("3", "tone.flac")));
        QTRY_VERIFY(controller->state()->artworkData.hqFile); // the cover's state has arrived
        const ControllerStatePtr before = controller->state();
        const auto voice = controller->voice();

        auto damaged = std::make_shared<const RemoteFile>("damaged", "flac");
        QFile f(storage->pathOf(*damaged));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'x'));
        f.close();
        auto broken = std::make_shared<const Song>("4", "Broken", "A", "B", "album-4", QList<RemoteFilePtr>{damaged});
        QVERIFY_THROWS_EXCEPTION(std::exception, await(controller->playSong(broken)));
        QCOMPARE(controller->state(), before);
        QCOMPARE(controller->voice(), voice);
        QVERIFY(engine->isValidVoice(*voice));

        // The engine itself refuses a file it cannot decode, and a missing one.
        QVERIFY_THROWS_EXCEPTION(std::exception, await(engine->load(storage->pathOf(*damaged))));
        QVERIFY_THROWS_EXCEPTION(std::exception, await(engine->load(support->filePath("missing.flac"))));
    }

    // The end of the sound releases the voice and stops at the end; play starts it again.
    void endOfSong()
    {
        build(true);
        await(controller->playSong(song("5", "tone.wav")));
        QTRY_VERIFY(!controller->state()->isPlaying);
        QVERIFY(!controller->holdsVoice());
        QVERIFY(controller->state()->position >= milliseconds(990) &&
                controller->state()->position <= milliseconds(1010));
        QCOMPARE(controller->state()->queueIndex, 0);

        // The output is untimed: the second run of the sound can end as soon as it starts, so the
        // state play() published is read from what was emitted (in order, in later events), not
        // from the latest one. The song's cover, loaded in the background, may be published
        // first, with the ended state it arrives in.
        QSignalSpy emitted(controller, &MusicPlayerController::stateEmitted);
        await(controller->play());
        const auto firstPlaying = [&]() -> ControllerStatePtr {
            for (const auto& args : emitted)
                if (const auto state = args.first().value<ControllerStatePtr>(); state->isPlaying) return state;
            return nullptr;
        };
        QTRY_VERIFY(firstPlaying() != nullptr);
        QCOMPARE(firstPlaying()->position, milliseconds(0));
        QTRY_VERIFY(!controller->state()->isPlaying); // and it ends again
    }

    // A file queued to follow plays on when the voice ends; a dropped one does not; one that
    // cannot be decoded fails as the voice it became. (Real-time output: the first file is
    // long, and the test moves it to its last moments once the next file is queued.)
    void engineFollowsIntoTheQueuedFile()
    {
        build(); // the engine driven directly: the controller leaves voices it did not start alone
        QSignalSpy followed(engine, &AudioEngine::voiceFollowed);
        QSignalSpy ended(engine, &AudioEngine::voiceEnded);
        QSignalSpy failed(engine, &AudioEngine::voiceFailed);
        const QString longFile = storage->pathOf(*song("f1", "silence-90s.flac")->songFiles.first());
        const QString ogg = storage->pathOf(*song("f2", "tone.ogg")->songFiles.first());
        const QString damaged = support->filePath("damaged.flac");
        QFile f(damaged);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'x'));
        f.close();
        const auto start = [&] { return engine->play(await(engine->load(longFile))); };
        const auto nearTheEnd = [&](AudioEngine::Handle voice) { engine->seek(voice, milliseconds(89700)); };

        AudioEngine::Handle first = start();
        const AudioEngine::Handle next = engine->queueNext(first, ogg);
        QVERIFY(next != 0 && next != first);
        QCOMPARE(engine->queueNext(next, ogg), AudioEngine::Handle(0)); // not a voice
        nearTheEnd(first);
        QTRY_VERIFY_WITH_TIMEOUT(!followed.isEmpty(), 30000);
        QCOMPARE(followed.first().at(0).value<AudioEngine::Handle>(), first);
        QCOMPARE(followed.first().at(1).value<AudioEngine::Handle>(), next);
        QVERIFY(ended.isEmpty());
        QVERIFY(engine->isValidVoice(next) && !engine->isValidVoice(first));
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000); // and the follower ends in turn
        QCOMPARE(ended.first().at(0).value<AudioEngine::Handle>(), next);
        QVERIFY(!engine->isValidVoice(next));

        ended.clear();
        first = start();
        QVERIFY(engine->queueNext(first, ogg) != 0);
        engine->clearNext();
        nearTheEnd(first);
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty(), 30000);
        QCOMPARE(ended.first().at(0).value<AudioEngine::Handle>(), first);
        QCOMPARE(followed.count(), 1);

        first = start();
        const AudioEngine::Handle broken = engine->queueNext(first, damaged);
        QVERIFY(broken != 0);
        nearTheEnd(first);
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() || ended.count() > 1, 30000);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().at(0).value<AudioEngine::Handle>(), broken);
        QVERIFY(!engine->isValidVoice(broken) && !engine->isValidVoice(first));
    }

    // What follows a song is decided by the choices in force when it ends, also when they
    // change after the next song was handed to the engine.
    void choicesWhilePlayingDecideWhatFollows()
    {
        build();
        await(controller->playQueue(
            {song("c1", "silence-90s.flac", "Artist", "Title c1"), song("c2", "tone.wav", "Artist", "Title c2")}, 0));
        QTRY_VERIFY(controller->currentPosition() > milliseconds(0));
        controller->setRepeatMode(RepeatMode::One);
        await(controller->seek(milliseconds(89800)));
        QTRY_VERIFY_WITH_TIMEOUT(started().size() >= 2, 30000);
        QCOMPARE(started().mid(0, 2), (QStringList{"Title c1", "Title c1"}));
        QCOMPARE(controller->state()->queueIndex, 0);
        controller->setRepeatMode(RepeatMode::Off);
        await(controller->seek(milliseconds(89800)));
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state()->isPlaying, 30000);
        QCOMPARE(started(), (QStringList{"Title c1", "Title c1", "Title c2"}));
        QCOMPARE(controller->state()->queueIndex, 1);
        QVERIFY(!controller->holdsVoice());
    }

    // A pause pressed while a song is on its way holds: the song arrives paused; a play pressed
    // meanwhile lets the start go on and the song plays.
    void pauseOrPlayDuringAStart()
    {
        build();
        const QList<SongPtr> queue{song("p1", "silence-90s.flac", "Artist", "Title p1")};
        controller->playQueue(queue, 0); // on its way: its file is still loading
        await(controller->pause());
        QVERIFY(!controller->state()->isPlaying);
        QTRY_VERIFY_WITH_TIMEOUT(controller->holdsVoice() && currentTitle() == "Title p1", 30000);
        QVERIFY(!controller->state()->isPlaying);

        controller->playQueue(queue, 0);
        await(controller->pause());
        await(controller->play()); // changed its mind before the song arrived
        QTRY_VERIFY_WITH_TIMEOUT(controller->holdsVoice() && controller->currentPosition() > milliseconds(0), 30000);
        QVERIFY(controller->state()->isPlaying);
    }

    // Only the newest of overlapping starts sounds, and its voice is the one held.
    void overlappingStarts()
    {
        build();
        const SongPtr first = song("6", "tone.wav"), second = song("7", "tone.ogg");
        bool firstDone = false, secondDone = false;
        auto start = [this](SongPtr s, bool& done) -> QCoro::Task<> {
            co_await controller->playSong(s);
            done = true;
        };
        auto a = start(first, firstDone);
        auto b = start(second, secondDone);
        QTRY_VERIFY(firstDone && secondDone);
        QCOMPARE(controller->state()->currentSong, second);
        QVERIFY(controller->holdsVoice());
        QVERIFY(engine->isValidVoice(*controller->voice()));
        QTRY_VERIFY(controller->currentPosition() > milliseconds(0));

        // Two loads issued back to back: the first gives way (it may never have started).
        bool firstFailed = false;
        std::optional<AudioEngine::Handle> secondSource;
        auto load = [this](QString path, bool* failed, std::optional<AudioEngine::Handle>* source) -> QCoro::Task<> {
            try {
                const AudioEngine::Handle h = co_await engine->load(path);
                if (source) *source = h;
            } catch (const std::exception&) {
                if (failed) *failed = true;
            }
        };
        auto c = load(storage->pathOf(*first->songFiles.first()), &firstFailed, nullptr);
        auto d = load(storage->pathOf(*second->songFiles.first()), nullptr, &secondSource);
        QTRY_VERIFY(firstFailed && secondSource);
        QVERIFY(engine->isValidVoice(engine->play(*secondSource)));
    }

    void dummySound()
    {
        await(settings->setDummySoundEnabled(true));
        build();
        QCOMPARE(session->configured, 0);
        await(controller->playSong(song("8", "tone.flac")));
        QVERIFY(controller->state()->isPlaying);
        QVERIFY(!controller->holdsVoice());
        QCOMPARE(discord->activities.size(), 1);
        const ControllerStatePtr before = controller->state();
        await(controller->togglePlayPause()); // pause: no voice, nothing happens
        QCOMPARE(controller->state(), before);
        QCOMPARE(controller->currentPosition(), milliseconds(0));
    }

    void interruptions()
    {
        build();
        await(controller->playSong(song("9", "silence-90s.flac")));
        session->interrupt(true, AudioSession::InterruptionType::duck);
        QTRY_COMPARE(engine->globalVolume(), 0.1);
        session->interrupt(false, AudioSession::InterruptionType::duck);
        QTRY_COMPARE(engine->globalVolume(), 0.1);
        QVERIFY(controller->state()->isPlaying);

        for (bool begin : {true, false}) {
            session->interrupt(begin, AudioSession::InterruptionType::pause);
            QTRY_VERIFY(!controller->state()->isPlaying);
            await(controller->play());
            QVERIFY(controller->state()->isPlaying);
        }
        session->unplug();
        QTRY_VERIFY(!controller->state()->isPlaying);
    }

    void discordActivity_data()
    {
        QTest::addColumn<QVariant>("enabled"); // the stored "discord_rpc_enabled"; invalid: absent
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("published");
        QTest::newRow("setting absent") << QVariant() << true << true;
        QTest::newRow("setting on") << QVariant(true) << true << true;
        QTest::newRow("setting off") << QVariant(false) << true << false;
        QTest::newRow("not connected") << QVariant() << false << false;
    }
    void discordActivity()
    {
        QFETCH(QVariant, enabled);
        QFETCH(bool, connected);
        QFETCH(bool, published);
        if (enabled.isValid()) await(settings->setDiscordRPCEnabled(enabled.toBool()));
        build();
        discord->isConnected = connected;
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        await(controller->playSong(song("10", "tone.flac", "A", "B")));
        QCOMPARE(discord->activities.size(), published ? 1 : 0);
        if (!published) return;
        const DiscordActivity& a = discord->activities.first();
        QCOMPARE(a.type, DiscordActivity::Type::Listening);
        QCOMPARE(a.details, QString("B"));
        QCOMPARE(a.state, QString());
        QCOMPARE(a.largeImage, server.baseUrl() + "/api/images/covers/album-10/hq");
        QCOMPARE(a.largeText, QString::fromUtf8("A \xE2\x80\x93 B"));
        QVERIFY(a.startMs >= before && a.startMs <= QDateTime::currentMSecsSinceEpoch());
        QCOMPARE(a.endMs - a.startMs, qint64(1000));
        QCOMPARE(a.buttons.size(), 1);
        QCOMPARE(a.buttons.first().label, QString::fromUtf8("\xE2\x99\xAC Play on CorvaneApp"));
        QCOMPARE(a.buttons.first().url, QString(CORVANE_WEB_PAGE));
    }

    // The player holder mirrors every controller state; the position holder ticks while playing.
    void stateHolders()
    {
        build();
        MusicPlayerCubit player(*controller);
        PositionCubit position(*controller, player);
        QCOMPARE(player.controllerState(), controller->state());
        QCOMPARE(position.position(), milliseconds(0));
        QVERIFY(!position.isTicking());

        QSignalSpy playerSpy(&player, &CubitBase::stateChanged);
        QSignalSpy positionSpy(&position, &CubitBase::stateChanged);
        const SongPtr s = song("11", "silence-90s.flac");
        await(player.playSongTask(s));
        QTRY_VERIFY(playerSpy.count() >= 1);
        QVERIFY(position.isTicking());
        QCOMPARE(player.stateMap().value("isPlaying").toBool(), true);
        QCOMPARE(player.stateMap().value("currentSong").toMap().value("title").toString(), QString("Title"));
        QCOMPARE(player.stateMap().value("queueIndex").toInt(), 0);
        QTRY_VERIFY(position.position() > milliseconds(0));
        // The cover's colours reach the screens as well.
        QTRY_COMPARE(player.stateMap().value("artwork").toMap().value("hqFile").toUrl(),
                     QUrl::fromLocalFile(artwork->getAbsolutePath("album-11", ArtQuality::hq)));

        // Pausing publishes the position once, then the timer stops.
        await(player.togglePlayPauseTask());
        QTRY_VERIFY(!position.isTicking());
        QCOMPARE(position.position(), controller->currentPosition());

        // Seeking while paused: the new position is published once.
        positionSpy.clear();
        await(player.seekTask(milliseconds(45000)));
        QTRY_COMPARE(position.position(), milliseconds(45000));
        QCOMPARE(positionSpy.count(), 1);
        QVERIFY(await(player.isFileAvailableLocallyTask(s->songFiles.first())));
        QVERIFY(!await(player.isFileAvailableLocallyTask(std::make_shared<const RemoteFile>("nope", "flac"))));

        position.close();
        await(player.togglePlayPauseTask());
        QTRY_VERIFY(player.controllerState()->isPlaying);
        QVERIFY(!position.isTicking());
    }

    void dummySoundPositionStaysZero()
    {
        await(settings->setDummySoundEnabled(true));
        build();
        MusicPlayerCubit player(*controller);
        PositionCubit position(*controller, player);
        await(player.playSongTask(song("12", "tone.flac")));
        QTRY_VERIFY(position.isTicking());
        QCOMPARE(position.position(), milliseconds(0));
    }

    // A queue plays through songs on disk and songs fetched while the one before plays, then
    // stops at the end of the last one.
    void queuePlaysThrough()
    {
        build();
        QList<SongPtr> queue = songs({"q1"}, "silence-90s.flac");
        queue.append(remoteSong("q2"));
        queue.append(songs({"q3"}, "tone.wav"));
        await(controller->playQueue(queue, 0));
        QCOMPARE(currentTitle(), QString("Title q1"));
        QCOMPARE(controller->state()->queue.size(), 3);
        // The next song is fetched while the first plays.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(storage->pathOf(*queue[1]->songFiles.first())).isFile(), 20000);
        await(controller->seek(milliseconds(89900)));
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state()->isPlaying, 30000);
        QCOMPARE(started(), (QStringList{"Title q1", "Title q2", "Title q3"}));
        QCOMPARE(controller->state()->queueIndex, 2);
        QVERIFY(!controller->holdsVoice());
        QVERIFY(discord->cleared >= 1);

        // The queue is a snapshot: what it was given plays, whatever happens to the list after.
        queue.removeFirst();
        QCOMPARE(controller->state()->queue.size(), 3);
        // The lone-song start still makes the song the whole queue.
        await(controller->playSong(queue[0]));
        QCOMPARE(controller->state()->queue.size(), 1);
    }

    // Songs that cannot be had are passed over with a message naming each.
    void skipsWhatCannotPlay()
    {
        build(true);
        QSignalSpy skipped(controller, &MusicPlayerController::skipped);
        auto noFile = std::make_shared<const Song>("n", "Title n", "A", "B", "album-n", QList<RemoteFilePtr>{});
        QList<SongPtr> queue{noFile, remoteSong("f", "fail-f")};
        queue.append(songs({"ok"}, "tone.wav"));
        await(controller->playQueue(queue, 0));
        QTRY_VERIFY_WITH_TIMEOUT(started().contains("Title ok"), 20000);
        QCOMPARE(started(), QStringList{"Title ok"});
        QCOMPARE(skipped.count(), 2);
        QCOMPARE(skipped.at(0).first().toString(), QString::fromUtf8("Skipped “Title n”: it has no file to play."));
        QCOMPARE(skipped.at(1).first().toString(), QString::fromUtf8("Skipped “Title f”: its download failed."));
        QTRY_VERIFY(!controller->state()->isPlaying); // and the queue ends after the last one

        // Nothing playable at all: the queue ends quietly with the messages.
        skipped.clear();
        await(controller->playQueue({noFile}, 0));
        QCOMPARE(skipped.count(), 1);
        QVERIFY(!controller->state()->isPlaying);

        // The listener's own pick is told as a failure, and no other song starts in its place.
        skipped.clear();
        QSignalSpy failed(controller, &MusicPlayerController::chosenSongFailed);
        const int startsBefore = started().size();
        await(controller->playQueue({noFile, queue.last()}, 0, MusicPlayerController::Pick::Listener));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Title n"));
        QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("it has no file to play"));
        QCOMPARE(skipped.count(), 0);
        QCOMPARE(started().size(), startsBefore);
        QVERIFY(!controller->state()->isPlaying);
    }

    // An engine that cannot run at all (libmpv-2.dll missing on Windows) is told once, in its
    // own words, whoever picked the song, and the rest of the queue is not tried.
    void engineUnavailable()
    {
        build(true, true);
        latched->unavailable = QStringLiteral("libmpv-2.dll is missing (put it in the program's folder, C:\\Corvane)");
        QSignalSpy skipped(controller, &MusicPlayerController::skipped);
        QSignalSpy failed(controller, &MusicPlayerController::chosenSongFailed);
        await(controller->playQueue(songs({"a", "b", "c"}, "tone.wav"), 0));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Title a"));
        QCOMPARE(failed.at(0).at(1).toString(), latched->unavailable);
        QCOMPARE(skipped.count(), 0);
        QCOMPARE(latched->loadsStarted, 1);
        QVERIFY(!controller->state()->isPlaying);

        // Once the engine can run, the same queue plays.
        latched->unavailable.clear();
        await(controller->playQueue(songs({"a"}, "tone.wav"), 0));
        QTRY_VERIFY_WITH_TIMEOUT(started().contains("Title a"), 20000);
    }

    void previousRestartsOrGoesBack_data()
    {
        QTest::addColumn<int>("playedMs");
        QTest::addColumn<int>("expectedIndex");
        QTest::newRow("at 1 s: the previous song") << 1000 << 0;
        QTest::newRow("at 5 s: the same song from the start") << 5000 << 1;
    }
    void previousRestartsOrGoesBack()
    {
        QFETCH(int, playedMs);
        QFETCH(int, expectedIndex);
        build();
        await(controller->playQueue(songs({"p1", "p2"}, "silence-90s.flac"), 1));
        await(controller->pause());
        await(controller->seek(milliseconds(playedMs)));
        await(controller->previous());
        QCOMPARE(controller->state()->queueIndex, expectedIndex);
        QCOMPARE(controller->state()->position, milliseconds(0)); // a start, or a seek back to 0
        // At the first song, previous restarts it.
        await(controller->playFromQueueIndex(0));
        await(controller->pause());
        await(controller->seek(milliseconds(playedMs)));
        await(controller->previous());
        QCOMPARE(controller->state()->queueIndex, 0);
        QCOMPARE(controller->state()->position, milliseconds(0));
        QTRY_COMPARE(controller->currentPosition(), milliseconds(0)); // paused there
        QVERIFY(controller->state()->canGoPrevious());
    }

    // Shuffle keeps the current song, visits every song once, and off returns to the given
    // order from the current song.
    void shuffle()
    {
        build(true);
        const QList<SongPtr> queue = songs({"s0", "s1", "s2", "s3", "s4"}, "tone.wav");
        controller->setShuffle(true);
        await(controller->playQueue(queue, 2));
        // The short songs may already have moved on: what started, in order, tells. Five songs
        // from the tapped one means it came first in the shuffled order.
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state()->isPlaying, 30000);
        QStringList visited = started();
        QCOMPARE(visited.size(), 5);
        QCOMPARE(visited.first(), QString("Title s2"));
        visited.sort();
        QCOMPARE(visited, (QStringList{"Title s0", "Title s1", "Title s2", "Title s3", "Title s4"}));

        const QString last = currentTitle();
        controller->setShuffle(false);
        QStringList order;
        for (const MediaItem& item : controller->state()->queue) order.append(item.title);
        QCOMPARE(order, (QStringList{"Title s0", "Title s1", "Title s2", "Title s3", "Title s4"}));
        QCOMPARE(order.at(controller->state()->queueIndex), last);
        QVERIFY(!controller->state()->shuffle);
    }

    void repeat_data()
    {
        QTest::addColumn<RepeatMode>("mode");
        QTest::addColumn<QStringList>("firstStarts");
        QTest::newRow("one") << RepeatMode::One << QStringList{"Title r1", "Title r1", "Title r1"};
        QTest::newRow("all") << RepeatMode::All << QStringList{"Title r1", "Title r2", "Title r1", "Title r2"};
    }
    void repeat()
    {
        QFETCH(RepeatMode, mode);
        QFETCH(QStringList, firstStarts);
        build(true);
        controller->setRepeatMode(mode);
        await(controller->playQueue(songs({"r1", "r2"}, "tone.wav"), 0));
        QTRY_VERIFY_WITH_TIMEOUT(started().size() >= firstStarts.size(), 30000);
        QCOMPARE(started().mid(0, firstStarts.size()), firstStarts);
        QVERIFY(controller->state()->canGoNext());
        // Repeat off again: the queue runs out and stops.
        controller->setRepeatMode(RepeatMode::Off);
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state()->isPlaying, 30000);
        QCOMPARE(currentTitle(), QString("Title r2"));
        QVERIFY(!controller->state()->canGoNext());
        await(controller->next()); // past the end: nothing
        QVERIFY(!controller->state()->isPlaying);
    }

    // Volume, shuffle and repeat are kept in the settings file; ducking is relative to the volume.
    void choicesKeptAcrossARestart()
    {
        build();
        QCOMPARE(controller->state()->volume, 100);
        controller->setVolume(40);
        controller->setShuffle(true);
        controller->setRepeatMode(RepeatMode::All);
        QTRY_COMPARE(engine->globalVolume(), 0.4);
        const QString path = prefs->filePath();
        const auto stored = [path](const char* key) { return QSettings(path, QSettings::IniFormat).value(key); };
        QTRY_VERIFY(stored("player_volume").toString() == "40" && stored("player_repeat").toString() == "all" &&
                    stored("player_shuffle").toBool());
        cleanup(); // a new start over the same settings file
        prefs = Preferences::open(path);
        settings = new SettingsRepository(*prefs, this);
        artwork = new ArtworkRepository(*http, storage->storage, this);
        build();
        QCOMPARE(controller->state()->volume, 40);
        QVERIFY(controller->state()->shuffle);
        QCOMPARE(controller->state()->repeatMode, RepeatMode::All);
        QCOMPARE(engine->globalVolume(), 0.4);
        session->interrupt(true, AudioSession::InterruptionType::duck);
        QTRY_COMPARE(qRound(engine->globalVolume() * 1000), 40);
        controller->setVolume(150);
        QCOMPARE(controller->state()->volume, 100);
    }

    // A reader of a file still arriving waits at its current end for the rest; it reads the
    // end of the file only once the download is complete (under its final name by then), and
    // fails when the download fails or the reader is cancelled.
    void growingFileReader_data()
    {
        QTest::addColumn<int>("ending");
        QTest::newRow("complete") << int(GrowingFile::State::Complete);
        QTest::newRow("failed") << int(GrowingFile::State::Failed);
        QTest::newRow("cancelled") << int(GrowingFile::State::Growing);
    }
    void growingFileReader()
    {
        QFETCH(int, ending);
        const QString partial = support->filePath(".x.wav.part"), whole = support->filePath("x.wav");
        QFile writer(partial);
        QVERIFY(writer.open(QIODevice::WriteOnly));
        writer.write(QByteArray(1000, 'a'));
        writer.flush();
        auto file = std::make_shared<GrowingFile>(partial, whole);
        file->setProgress(1000, 3000);
        GrowingFileReader reader(file);
        QCOMPARE(reader.size(), qint64(3000));

        QByteArray got; // the follower's own until it ends
        std::atomic<qint64> count{0}, last{1};
        std::thread follower([&] {
            char buffer[700];
            qint64 n = 0;
            while ((n = reader.read(buffer, sizeof buffer)) > 0) {
                got.append(buffer, n);
                count += n;
            }
            last = n;
        });
        QTRY_COMPARE_WITH_TIMEOUT(count.load(), qint64(1000), 30000);
        writer.write(QByteArray(2000, 'b'));
        writer.close();
        file->setProgress(3000, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(count.load(), qint64(3000), 30000);
        QCOMPARE(last.load(), qint64(1)); // still waiting: the download has not ended
        if (ending == int(GrowingFile::State::Complete)) {
            QVERIFY(QFile::rename(partial, whole));
            file->finish(true);
        } else if (ending == int(GrowingFile::State::Failed)) {
            file->finish(false);
        } else {
            reader.cancel();
        }
        follower.join();
        QCOMPARE(last.load(), ending == int(GrowingFile::State::Complete) ? qint64(0) : qint64(-1));
        QCOMPARE(got, QByteArray(1000, 'a') + QByteArray(2000, 'b'));
        // Back to the start, as a seek does: the rest is read again from the file, now whole.
        if (ending == int(GrowingFile::State::Complete)) {
            QCOMPARE(reader.seek(0), qint64(0));
            char head[4];
            QCOMPARE(reader.read(head, 4), qint64(4));
            QCOMPARE(QByteArray(head, 4), QByteArray("aaaa"));
            QCOMPARE(reader.seek(3001), qint64(-1)); // past the end of the whole file
        }
    }

    // "Play songs while they download": on, a song not on disk starts as soon as the first part
    // of its file has arrived, while the rest is still on its way (here: held back by the
    // server); off, it waits for the whole file. Either way there is one transfer, and a
    // cancelled download leaves nothing on disk.
    void playWhileDownloading_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void playWhileDownloading()
    {
        QFETCH(bool, on);
        build(true);
        server.clearRequests();
        QVERIFY(await(settings->setPlayWhileDownloading(on)));
        const SongPtr song = remoteSong("g1", "long-held");
        TestHttpServer::Reply held = TestHttpServer::Reply::text(longWav(20));
        held.stallAfter = 200 * 1024; // twelve seconds of sound, then nothing more
        server.route("GET", "/api/songs/download/long-held", held);
        controller->playQueue({song}, 0, MusicPlayerController::Pick::Listener); // not awaited: it waits
        QTRY_VERIFY_WITH_TIMEOUT(downloadService->fileState("long-held").received >= 200 * 1024, 30000);
        if (on) {
            QTRY_VERIFY_WITH_TIMEOUT(controller->voice() && engine->position(*controller->voice()).count() > 0, 30000);
            QCOMPARE(currentTitle(), QString("Title g1"));
        } else {
            QVERIFY(!controller->holdsVoice());
        }
        QVERIFY(!QFile::exists(storage->pathOf(*song->songFiles.first())));
        QCOMPARE(downloadService->fileState("long-held").status, DownloadService::Status::Downloading);
        int transfers = 0;
        for (const auto& r : server.requests()) transfers += r.path == "/api/songs/download/long-held";
        QCOMPARE(transfers, 1);

        downloadService->cancel("long-held");
        QTRY_COMPARE_WITH_TIMEOUT(downloadService->pendingCount(), 0, 30000);
        if (on) QTRY_VERIFY_WITH_TIMEOUT(!controller->holdsVoice(), 30000); // its sound cannot go on
        QCOMPARE(QDir(storage->downloads()).entryList({"*.wav", "*.part"}, QDir::Files | QDir::Hidden), QStringList());
    }

    // Played while it downloads, the song plays to its end, the file lands whole once, and
    // the player then knows the whole file's details.
    void playedWhileDownloadingLandsWhole()
    {
        build(true);
        server.clearRequests();
        QVERIFY(await(settings->setPlayWhileDownloading(true)));
        const SongPtr song = remoteSong("g2", "long-paced");
        const QByteArray body = longWav(12);
        TestHttpServer::Reply paced = TestHttpServer::Reply::text(body);
        paced.chunkBytes = 16 * 1024;
        server.route("GET", "/api/songs/download/long-paced", paced);
        QSignalSpy skipped(controller, &MusicPlayerController::skipped);
        QSignalSpy failed(controller, &MusicPlayerController::chosenSongFailed);
        await(controller->playQueue({song}, 0, MusicPlayerController::Pick::Listener));
        QCOMPARE(currentTitle(), QString("Title g2"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(storage->pathOf(*song->songFiles.first())).size() == body.size(), 30000);
        // Played to its end (the output is untimed), not cut short.
        QTRY_VERIFY_WITH_TIMEOUT(!controller->state()->isPlaying, 30000);
        QVERIFY(controller->state()->position >= std::chrono::milliseconds(11900));
        QCOMPARE(skipped.count() + failed.count(), 0);
        QCOMPARE(controller->state()->mediaItem->duration, std::chrono::milliseconds(12000));
        int transfers = 0;
        for (const auto& r : server.requests()) transfers += r.path == "/api/songs/download/long-paced";
        QCOMPARE(transfers, 1);
        QCOMPARE(QDir(storage->downloads()).entryList({"*.wav", "*.part"}, QDir::Files | QDir::Hidden),
                 QStringList{"long-paced.wav"});
    }
    // The sound starts at once whatever the cover does: a server that never sends it, or sends
    // it late. The media item shows the default art, then the cover once it is here; a cover
    // already on disk shows from the start.
    void soundDoesNotWaitForTheCover()
    {
        build();
        TestHttpServer::Reply never;
        never.neverAnswer = true;
        server.route("GET", "/api/images/covers/album-nc/hq", never);
        const QUrl defaultArt = QUrl::fromLocalFile(support->filePath("default-cover.png"));
        const SongPtr silent = song("nc", "silence-90s.flac");
        controller->playSong(silent); // not awaited: nothing but the file may hold it
        QTRY_VERIFY_WITH_TIMEOUT(controller->holdsVoice() && controller->currentPosition() > milliseconds(0), 30000);
        QCOMPARE(controller->state()->currentSong, silent);
        QCOMPARE(controller->state()->mediaItem->artUri, defaultArt);
        QCOMPARE(started(), QStringList{"Title"});

        TestHttpServer::Reply late = TestHttpServer::Reply::text(QByteArray());
        late.delayMs = 1500;
        QImage cover(8, 8, QImage::Format_RGB32);
        cover.fill(Qt::red);
        QBuffer buffer(&late.body);
        buffer.open(QIODevice::WriteOnly);
        cover.save(&buffer, "JPG");
        server.route("GET", "/api/images/covers/album-lc/hq", late);
        await(controller->playSong(song("lc", "silence-90s.flac")));
        QVERIFY(controller->holdsVoice());
        QCOMPARE(controller->state()->mediaItem->artUri, defaultArt);
        const QUrl coverFile = QUrl::fromLocalFile(artwork->getAbsolutePath("album-lc", ArtQuality::hq));
        QTRY_COMPARE_WITH_TIMEOUT(controller->state()->mediaItem->artUri, coverFile, 30000);
        QCOMPARE(controller->state()->artworkData.hqFile, std::optional<QString>(coverFile.toLocalFile()));

        await(controller->playSong(song("lc2", "tone.flac", "Artist", "Again")));
        await(controller->playSong(song("lc", "silence-90s.flac")));
        QCOMPARE(controller->state()->mediaItem->artUri, coverFile);
    }

    // Commands given while a start waits for its file to load: the last one wins, and the
    // state after it is the one the listener asked for. The queue plays "a" from 5 s on (past
    // the restart threshold) and "b" is on its way when the command comes.
    void commandsDuringAStart_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("shown"); // the current song's title
        QTest::addColumn<bool>("sounds"); // a voice is held
        QTest::addColumn<bool>("playing");
        QTest::addColumn<int>("queueIndex");
        QTest::newRow("stop") << "stop"
                              << "Title b" << false << false << 1;
        QTest::newRow("pause") << "pause"
                               << "Title b" << true << false << 1;
        QTest::newRow("pause, then play") << "pause play"
                                          << "Title b" << true << true << 1;
        QTest::newRow("a newer tap") << "tap"
                                     << "Title c" << true << true << 2;
        QTest::newRow("previous: the song before the one on its way") << "previous"
                                                                      << "Title a" << true << true << 0;
        QTest::newRow("next: the song after the one on its way") << "next"
                                                                 << "Title c" << true << true << 2;
        QTest::newRow("shuffle: the song on its way heads the order") << "shuffle"
                                                                      << "Title b" << true << true << 0;
        QTest::newRow("repeat one: the song on its way follows itself") << "repeat"
                                                                        << "Title b" << true << true << 1;
    }
    void commandsDuringAStart()
    {
        QFETCH(QString, command);
        build(false, true);
        const QList<SongPtr> queue = songs({"a", "b", "c", "d"}, "silence-90s.flac");
        await(controller->playQueue(queue, 0));
        await(controller->seek(milliseconds(5000)));
        QTRY_VERIFY(controller->currentPosition() >= milliseconds(5000));
        latched->hold();
        controller->next(); // "b" waits at its load
        QTRY_COMPARE(latched->waiting, 1);
        const int playsBefore = latched->plays;
        for (const QString& word : command.split(' ')) {
            if (word == "stop") controller->stop();
            else if (word == "pause") controller->pause();
            else if (word == "play") controller->play();
            else if (word == "tap") controller->playFromQueueIndex(2);
            else if (word == "previous") controller->previous();
            else if (word == "next") controller->next();
            else if (word == "shuffle") controller->setShuffle(true);
            else if (word == "repeat") controller->setRepeatMode(RepeatMode::One);
        }
        latched->open();
        QTRY_VERIFY_WITH_TIMEOUT(latched->loadsDone == latched->loadsStarted && latched->waiting == 0, 30000);

        QFETCH(QString, shown);
        QFETCH(bool, sounds);
        QFETCH(bool, playing);
        QFETCH(int, queueIndex);
        const ControllerState& state = *controller->state();
        QCOMPARE(currentTitle(), shown);
        QCOMPARE(controller->holdsVoice(), sounds);
        QCOMPARE(state.isPlaying, playing);
        QCOMPARE(state.queueIndex, queueIndex);
        QCOMPARE(state.queue.at(queueIndex).title, shown);
        QCOMPARE(state.mediaItem->title, shown);
        if (!sounds) {
            QCOMPARE(latched->plays, playsBefore); // nothing started after the stop
            QCOMPARE(state.processingState, ProcessingState::idle);
            QVERIFY(discord->cleared >= 1);
            return;
        }
        // The voice plays the song shown, from its start.
        QCOMPARE(latched->pathOf(*controller->voice()), state.mediaItem->extras.value("localPath").toString());
        QCOMPARE(state.position, milliseconds(0));
        QCOMPARE(started().last(), shown);
        if (playing) QTRY_VERIFY(controller->currentPosition() > milliseconds(0));
        if (command == "repeat") QTRY_COMPARE(latched->queued, state.mediaItem->extras.value("localPath").toString());
        if (command == "shuffle") QTRY_COMPARE(latched->queued, state.queue.at(1).extras.value("localPath").toString());
    }

    // When a song ends, what plays on is what the player shows, also after shuffle or repeat
    // changed while the next song was handed to the engine and the new next one is still on its
    // way (its download held back by the server).
    void whatPlaysOnIsWhatIsShown_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("shuffle on") << "shuffle";
        QTest::newRow("repeat one off") << "repeat";
    }
    void whatPlaysOnIsWhatIsShown()
    {
        QFETCH(QString, change);
        build(false, true);
        TestHttpServer::Reply held = TestHttpServer::Reply::text(longWav(5));
        held.stallAfter = 1000;
        QList<SongPtr> queue = songs({"w1"}, "silence-90s.flac");
        if (change == "shuffle") queue.append(songs({"w2"}, "tone.wav"));
        for (const QString id : {"w3", "w4", "w5"}) {
            server.route("GET", "/api/songs/download/held-" + id, held);
            queue.append(remoteSong(id, "held-" + id));
        }
        if (change == "repeat") controller->setRepeatMode(RepeatMode::One);
        await(controller->playQueue(queue, 0));
        const QString handed = storage->pathOf(*queue[change == "shuffle" ? 1 : 0]->songFiles.first());
        QTRY_COMPARE_WITH_TIMEOUT(latched->queued, handed, 30000);
        if (change == "shuffle") {
            // Until the song handed over no longer comes next (the order is random).
            for (int tries = 0; tries < 100; ++tries) {
                controller->setShuffle(true);
                if (controller->state()->queue.at(1).title != "Title w2") break;
                controller->setShuffle(false);
            }
            QVERIFY(controller->state()->queue.at(1).title != "Title w2");
        } else {
            controller->setRepeatMode(RepeatMode::Off);
        }
        const AudioEngine::Handle first = *controller->voice();
        await(controller->seek(milliseconds(89800)));
        QTRY_VERIFY_WITH_TIMEOUT(controller->voice() != first, 30000);
        // The next song's file is still held back: nothing plays, and the first song is shown.
        QVERIFY(!controller->holdsVoice());
        QCOMPARE(currentTitle(), QString("Title w1"));
        QCOMPARE(started(), QStringList{"Title w1"});
    }

    // "Play songs while they download": skipping through songs not on disk keeps to two
    // transfers at once, and the transfers of songs skipped are cancelled; a song the listener
    // asked to download goes on.
    void skippingCancelsAbandonedTransfers()
    {
        build(true);
        QVERIFY(await(settings->setPlayWhileDownloading(true)));
        TestHttpServer::Reply never;
        never.neverAnswer = true;
        QList<SongPtr> queue;
        QStringList ids;
        for (int i = 0; i < 8; ++i) {
            const QString id = QStringLiteral("skip-%1").arg(i);
            server.route("GET", "/api/songs/download/" + id, never);
            queue.append(remoteSong(id, id));
            ids.append(id);
        }
        int most = 0;
        QObject scope; // the count ends with the test
        connect(downloadService, &DownloadService::fileChanged, &scope, [&] {
            int running = 0;
            for (const QString& id : ids)
                running += downloadService->fileState(id).status == DownloadService::Status::Downloading;
            most = std::max(most, running);
        });
        downloadService->enqueue(queue[3]->songFiles.first(), queue[3]); // the listener's own download
        controller->playQueue(queue, 0);
        for (int i = 0; i < 6; ++i) controller->next();
        QTRY_COMPARE_WITH_TIMEOUT(downloadService->fileState("skip-6").status, DownloadService::Status::Downloading,
                                  30000);
        QTRY_COMPARE_WITH_TIMEOUT(downloadService->pendingCount(), 2, 30000);
        QCOMPARE(downloadService->fileState("skip-3").status, DownloadService::Status::Downloading);
        for (const QString id : {"skip-0", "skip-1", "skip-2", "skip-4", "skip-5", "skip-7"})
            QCOMPARE(downloadService->fileState(id).status, DownloadService::Status::Idle);
        QVERIFY2(most <= DownloadService::kConcurrent, qPrintable(QString::number(most)));

        // Another queue: the song on its way is abandoned, and its transfer with it.
        await(controller->playQueue(songs({"skip-disk"}, "tone.wav"), 0));
        QTRY_COMPARE_WITH_TIMEOUT(downloadService->pendingCount(), 1, 30000);
        QCOMPARE(downloadService->fileState("skip-3").status, DownloadService::Status::Downloading);
        downloadService->cancel("skip-3");
    }

    // Discord's end time of a song played as it arrives: published again from the whole file
    // once it is here (the part that had arrived gave a shorter length), from the same start.
    void discordEndFollowsTheWholeFile()
    {
        build(); // in real time: the song still plays when its file lands
        QVERIFY(await(settings->setPlayWhileDownloading(true)));
        QFile mp3(fixture("tone.mp3")); // a constant bit rate with no header of its length
        QVERIFY(mp3.open(QIODevice::ReadOnly));
        const QByteArray body = mp3.readAll().repeated(200);
        TestHttpServer::Reply paced = TestHttpServer::Reply::text(body);
        paced.chunkBytes = 4 * 1024;
        server.route("GET", "/api/songs/download/long-mp3", paced);
        auto file = std::make_shared<const RemoteFile>("long-mp3", "mp3");
        const SongPtr s =
            std::make_shared<const Song>("m", "Long", "Artist", "Album", "album-m", QList<RemoteFilePtr>{file});
        await(controller->playQueue({s}, 0, MusicPlayerController::Pick::Listener));
        QVERIFY(!discord->activities.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(storage->pathOf(*file)).isFile(), 30000);
        const qint64 whole = readDuration(storage->pathOf(*file)).value_or(milliseconds(0)).count();
        QVERIFY(whole > 100000);
        QTRY_COMPARE_WITH_TIMEOUT(discord->activities.last().endMs - discord->activities.last().startMs, whole, 30000);
        QCOMPARE(discord->activities.last().startMs, discord->activities.first().startMs);
        QCOMPARE(controller->state()->mediaItem->duration, milliseconds(whole));
    }
};

QTEST_MAIN(TestPlayer)
#include "tst_player.moc"
