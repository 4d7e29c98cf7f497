// The media session: the audio handler's translation of player states, and the MPRIS service
// read by a real client (playerctl) on the test's private session bus.
#include "app_context.h"
#include "service/music/app_audio_handler.h"
#include "service/music/mpris/mpris_media_session.h"
#include "service/music/mpv_audio_engine.h"
#include "service/music/music_player_controller.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_repository.h"
#include "test_storage.h"
#include "test_support.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace std::chrono;

namespace {
// Every publication, in order.
class RecordingMediaSession : public MediaSession {
public:
    // Each call appends one entry, so the list sizes count the publications and the last entry is
    // the current value. handlerTranslatesStates relies on both.
    QList<QList<MediaItem>> queues;
    QList<MediaItem> items;
    QList<MediaPlaybackState> states;
    void setQueue(const QList<MediaItem>& q) override { queues.append(q); }
    void setMediaItem(const MediaItem& i) override { items.append(i); }
    void setPlaybackState(const MediaPlaybackState& s) override { states.append(s); }
};

// Counts PropertiesChanged signals of the player interface, seen from another connection.
class PropertiesWatcher : public QObject {
    Q_OBJECT
public:
    int changes = 0;
    QStringList changedNames;
    QList<qlonglong> seeks;
public Q_SLOTS:
    void onSeeked(qlonglong position) { seeks.append(position); }
    // The third argument, the names sent without a value, is not recorded. A property counts as
    // changed here only when its new value came with the signal.
    void onChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
    {
        // The signal belongs to the generic Properties interface and names the affected interface
        // in its first argument. Other interfaces of the same object would arrive here too and
        // must not be counted.
        if (interface != QLatin1String("org.mpris.MediaPlayer2.Player")) return;
        ++changes;
        // Names pile up over all signals, so a test can wait for several properties whether they
        // come in one signal or in many.
        changedNames += changed.keys();
    }
};
} // namespace

// Each test puts an AppAudioHandler between the shared controller and a media session of its own,
// drives one end and checks the other. Session and handler are locals of the test, so they are
// gone before cleanup() deletes the controller the handler was given.
class TestMpris : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> support;
    std::unique_ptr<TestStorage> storage;
    std::unique_ptr<Preferences> prefs;
    // This and the next three objects are children of the test object, which outlives every single
    // test. cleanup() therefore deletes them itself; otherwise they would pile up from test to
    // test.
    SettingsRepository* settings = nullptr;
    MpvAudioEngine* engine = nullptr;
    DesktopAudioSession* session = nullptr;
    MusicPlayerController* controller = nullptr;

    // Builds a song whose only file already lies in the downloads folder, a copy of the silent
    // fixture.
    SongPtr song(const QString& id = "s/1", const QString& title = "Quiet")
    {
        // The file id comes from a hash of the song id, so different songs get different files and
        // a slash, as in "s/1", cannot end up in the file name.
        auto file = std::make_shared<const RemoteFile>("f" + QString::number(qHash(id)), "flac");
        // QFile::copy does not create missing folders. It also never overwrites, so a second call
        // with the same id keeps the first copy.
        QDir().mkpath(storage->downloads());
        QFile::copy(QStringLiteral(CORVANE_FIXTURES_DIR "/silence-90s.flac"), storage->pathOf(*file));
        return std::make_shared<const Song>(id, title, "Nobody", "Silences", "al1", QList<RemoteFilePtr>{file});
    }

    // Runs playerctl against this process and returns what it printed; the event loop keeps
    // running meanwhile, so the service can answer.
    QString playerctl(const QStringList& args)
    {
        QProcess p;
        // Error text lands in the returned string as well. Comparing a command's output with an
        // empty string thus also checks that playerctl did not complain.
        p.setProcessChannelMode(QProcess::MergedChannels);
        // The spy must exist before the start, or an early finish could be missed. If the program
        // cannot be started, finished() is never emitted and the wait below runs into its time
        // limit.
        QSignalSpy finished(&p, &QProcess::finished);
        p.start(QStringLiteral("playerctl"), QStringList{"-p", "corvane"} + args);
        if (!finished.wait(kTestWaitMs)) return QStringLiteral("<playerctl did not finish>");
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // Has the watcher follow the player interface's signals from a connection of its own.
    static bool watch(PropertiesWatcher& watcher, const QString& connectionName)
    {
        // A connection name that is already in use returns the existing connection, so each test
        // passes a name of its own.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        // True only if both subscriptions succeed. The SLOT signatures must match the slots of
        // PropertiesWatcher exactly, as they are looked up as text at run time.
        return bus.connect(MprisMediaSession::kServiceName, MprisMediaSession::kObjectPath,
                           "org.freedesktop.DBus.Properties", "PropertiesChanged", &watcher,
                           SLOT(onChanged(QString, QVariantMap, QStringList))) &&
            bus.connect(MprisMediaSession::kServiceName, MprisMediaSession::kObjectPath,
                        "org.mpris.MediaPlayer2.Player", "Seeked", &watcher, SLOT(onSeeked(qlonglong)));
    }

private Q_SLOTS:
    // Runs before each test. The order follows the dependencies: preferences before settings, and
    // a started engine and a session before the controller that is built on them.
    void init()
    {
        support = std::make_unique<QTemporaryDir>();
        AppContext::get().appSupportPath = support->path(); // the default cover
        storage = std::make_unique<TestStorage>(support->path());
        prefs = Preferences::open(support->filePath("prefs.ini"));
        settings = new SettingsRepository(*prefs, this);
        engine = new MpvAudioEngine({QStringLiteral("null"), false}, this);
        await(engine->start());
        session = new DesktopAudioSession(this);
        controller = new MusicPlayerController(*engine, *session, storage->storage, this);
        // No artwork repository: every media item gets the default cover.
    }
    // Runs after each test, a failed one too. The controller goes before the engine and session it
    // was given, and the settings before the preferences under them.
    void cleanup()
    {
        delete controller;
        delete engine;
        delete session;
        delete settings;
        prefs.reset();
    }

    void handlerTranslatesStates()
    {
        RecordingMediaSession media;
        // The constructor publishes by itself: the checks below run without the event loop having
        // turned.
        AppAudioHandler handler(*controller, media);
        // At start: an empty queue, no item, the play controls, idle.
        QCOMPARE(media.queues.size(), 1);
        QVERIFY(media.queues.first().isEmpty());
        QVERIFY(media.items.isEmpty());
        QCOMPARE(media.states.first().controls,
                 (QList<MediaControl>{MediaControl::skipToPrevious, MediaControl::play, MediaControl::stop,
                                      MediaControl::skipToNext}));
        // These are indices into the controls above: 0 is previous, 1 is play and 3 is next. Stop,
        // at 2, is left out.
        QCOMPARE(media.states.first().compactActionIndices, (QList<int>{0, 1, 3}));
        QCOMPARE(media.states.first().processingState, ProcessingState::idle);
        QCOMPARE(media.states.first().queueIndex, std::nullopt);

        await(controller->playSong(song()));
        // The count is exact: one state from the start and one for playSong. Seek and pause then
        // bring it to 4, so a superfluous publication would show there.
        QTRY_COMPARE(media.states.size(), 2);
        QCOMPARE(media.queues.last().size(), 1);
        QCOMPARE(media.items.last().title, QString("Quiet"));
        QCOMPARE(media.states.last().controls.at(1), MediaControl::pause);
        QCOMPARE(media.states.last().queueIndex, std::optional<int>(0));
        QVERIFY(media.states.last().playing);

        await(controller->seek(milliseconds(2500)));
        await(controller->pause());
        QTRY_COMPARE(media.states.size(), 4);
        QCOMPARE(media.states.last().controls.at(1), MediaControl::play);
        QCOMPARE(media.states.last().position, milliseconds(2500));
        QCOMPARE(media.items.last().id, QString("s/1")); // the same item again
    }

    void playerctlReadsTheSession()
    {
        MprisMediaSession mpris({QStringLiteral("Music playback"), QStringLiteral("app.corvane.CorvaneApp")});
        QVERIFY(mpris.isRegistered());
        AppAudioHandler handler(*controller, mpris);

        // Watching starts before the first song, or the Seeked signal for its start would be lost.
        PropertiesWatcher watcher;
        QVERIFY(watch(watcher, "watcher"));

        QCOMPARE(playerctl({"status"}), QString("Stopped"));

        await(controller->playSong(song()));
        // Waits inside the process until the handler has published, then asks playerctl once.
        QTRY_COMPARE(mpris.playbackStatus(), QString("Playing"));
        QCOMPARE(playerctl({"status"}), QString("Playing"));
        // In the metadata below, "s/1" becomes "s_2f1" because a slash (hex 2f) would split the
        // object path, and the 90 s song has a length of 90000000 since MPRIS counts in
        // microseconds.
        const QString defaultCover = QUrl::fromLocalFile(support->path() + "/default-cover.png").toString();
        // (playerctl quotes an object path.)
        QCOMPARE(playerctl({"metadata", "--format",
                            "{{mpris:trackid}}|{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|{{mpris:length}}|{{"
                            "mpris:artUrl}}"}),
                 "'/app/corvane/track/s_2f1'|Quiet|Nobody|Silences|90000000|" + defaultCover);
        QVERIFY(QFile::exists(support->path() + "/default-cover.png"));
        QTRY_VERIFY(watcher.changedNames.contains("Metadata") && watcher.changedNames.contains("PlaybackStatus"));

        await(controller->seek(milliseconds(12000)));
        // Paused before the position is read: a playing song would have moved on by the time
        // playerctl asks.
        await(controller->pause());
        QTRY_COMPARE(mpris.playbackStatus(), QString("Paused"));
        QCOMPARE(playerctl({"status"}), QString("Paused"));
        QCOMPARE(playerctl({"position"}).toDouble(), 12.0);
        QTRY_COMPARE(watcher.seeks, (QList<qlonglong>{0, 12000000})); // the start, then the seek
    }

    // Every jump of the position is announced, also one that lands where the position was or
    // where it was last published: the same seek twice, a restart by previous, a repeat-one loop.
    void everyJumpIsAnnounced()
    {
        MprisMediaSession mpris({QStringLiteral("Music playback"), QStringLiteral("app.corvane.CorvaneApp")});
        QVERIFY(mpris.isRegistered());
        AppAudioHandler handler(*controller, mpris);
        PropertiesWatcher watcher;
        QVERIFY(watch(watcher, "jumps"));
        // Starts at the second song so that there is one before it. Only then does an index still
        // at 1 after previous() prove a restart and not a step back.
        await(controller->playQueue({song("j1", "One"), song("j2", "Two")}, 1));
        QTRY_COMPARE(watcher.seeks, (QList<qlonglong>{0}));

        await(controller->pause());
        await(controller->seek(milliseconds(5000)));
        await(controller->seek(milliseconds(5000)));
        QTRY_COMPARE(watcher.seeks, (QList<qlonglong>{0, 5000000, 5000000}));
        await(controller->previous()); // past the threshold: the same song again from its start
        QCOMPARE(controller->state()->queueIndex, 1);
        QTRY_COMPARE(watcher.seeks, (QList<qlonglong>{0, 5000000, 5000000, 0}));
        QCOMPARE(playerctl({"position"}).toDouble(), 0.0);

        // Repeat one: the song plays again from its start, under the same track id.
        controller->setRepeatMode(RepeatMode::One);
        await(controller->play());
        // Leaves 0.3 s of the 90 s song, so the loop comes soon.
        await(controller->seek(milliseconds(89700)));
        // Four jumps were seen before; the seek is the fifth and the loop's return to 0 the sixth.
        // Hence mid(4, 2) below.
        QTRY_VERIFY_WITH_TIMEOUT(watcher.seeks.size() >= 6, 30000);
        QCOMPARE(watcher.seeks.mid(4, 2), (QList<qlonglong>{89700000, 0}));
        QCOMPARE(controller->state()->queueIndex, 1);
        QCOMPARE(playerctl({"metadata", "xesam:title"}), QString("Two"));
    }

    // Every command of the player interface acts, and the properties follow.
    void playerctlControlsThePlayer()
    {
        MprisMediaSession mpris({QStringLiteral("Music playback"), QStringLiteral("app.corvane.CorvaneApp")});
        QVERIFY(mpris.isRegistered());
        AppAudioHandler handler(*controller, mpris);
        await(controller->playQueue({song("a", "First"), song("b", "Second"), song("c", "Third")}, 0));
        QTRY_COMPARE(playerctl({"status"}), QString("Playing"));
        QCOMPARE(playerctl({"metadata", "xesam:title"}), QString("First"));
        QCOMPARE(playerctl({"metadata", "mpris:length"}), QString("90000000"));
        QCOMPARE(playerctl({"metadata", "xesam:album"}), QString("Silences"));
        // Going back is offered even at index 0, whereas going on ends at the last song unless the
        // queue repeats.
        QVERIFY(mpris.canGoNext() && mpris.canGoPrevious());

        QCOMPARE(playerctl({"play-pause"}), QString());
        QTRY_VERIFY(!controller->state()->isPlaying);
        QCOMPARE(playerctl({"status"}), QString("Paused"));
        // Paused, the position is where the voice stands, not where it started.
        QCOMPARE(playerctl({"position", "10"}), QString());
        QTRY_COMPARE(controller->currentPosition(), milliseconds(10000));
        QCOMPARE(playerctl({"position"}).toDouble(), 10.0);
        // A relative jump: 10 s plus 5 s gives 15000 ms. It adds up exactly only because playback
        // is paused.
        QCOMPARE(playerctl({"position", "5+"}), QString());
        QTRY_COMPARE(controller->currentPosition(), milliseconds(15000));
        QCOMPARE(playerctl({"play"}), QString());
        QTRY_VERIFY(controller->state()->isPlaying);

        QCOMPARE(playerctl({"next"}), QString());
        QTRY_COMPARE(controller->state()->queueIndex, 1);
        QTRY_COMPARE(playerctl({"metadata", "xesam:title"}), QString("Second"));
        // Previous from 1 s into the song goes back (paused first, so the position holds).
        QCOMPARE(playerctl({"pause"}), QString());
        QTRY_VERIFY(!controller->state()->isPlaying);
        QCOMPARE(playerctl({"position", "1"}), QString());
        QTRY_COMPARE(controller->currentPosition(), milliseconds(1000));
        QCOMPARE(playerctl({"previous"}), QString());
        QTRY_COMPARE(controller->state()->queueIndex, 0);
        // previous starts playback although the player was paused.
        QVERIFY(controller->state()->isPlaying);
        // Two commands with no wait for the state between them; both must count, from index 0 to
        // 2.
        QCOMPARE(playerctl({"next"}), QString());
        QCOMPARE(playerctl({"next"}), QString());
        QTRY_COMPARE(controller->state()->queueIndex, 2);
        QTRY_VERIFY(!mpris.canGoNext());
        QCOMPARE(playerctl({"loop", "Playlist"}), QString());
        QTRY_COMPARE(controller->state()->repeatMode, RepeatMode::All);
        QTRY_COMPARE(playerctl({"loop"}), QString("Playlist"));
        QVERIFY(mpris.canGoNext()); // the last song now leads to the first
        QCOMPARE(playerctl({"loop", "Track"}), QString());
        QTRY_COMPARE(controller->state()->repeatMode, RepeatMode::One);

        // MPRIS's 0.5 is 50 in the controller's state and 0.5 again in the engine.
        QCOMPARE(playerctl({"volume", "0.5"}), QString());
        QTRY_COMPARE(controller->state()->volume, 50);
        QTRY_COMPARE(engine->globalVolume(), 0.5);
        QCOMPARE(playerctl({"volume"}).toDouble(), 0.5);
        QCOMPARE(playerctl({"shuffle", "On"}), QString());
        QTRY_VERIFY(controller->state()->shuffle);
        QCOMPARE(playerctl({"shuffle"}), QString("On"));
        QCOMPARE(controller->state()->queueIndex, 0); // the current song heads the shuffled queue
        // "Third" moved from index 2 to 0, yet the current song did not change.
        QCOMPARE(playerctl({"metadata", "xesam:title"}), QString("Third"));

        // Stop gives up the voice but keeps the current song, so the play that follows starts
        // "Third" again.
        QCOMPARE(playerctl({"stop"}), QString());
        QTRY_VERIFY(!controller->holdsVoice());
        QCOMPARE(playerctl({"status"}), QString("Stopped"));
        QCOMPARE(playerctl({"play"}), QString());
        QTRY_VERIFY(controller->state()->isPlaying);
        QCOMPARE(playerctl({"metadata", "xesam:title"}), QString("Third"));
    }
};

// The moc output is included after the classes because they are defined in this source file and it
// needs their full definitions.
QTEST_MAIN(TestMpris)
#include "tst_mpris.moc"
