// The gap between songs: from the moment the engine reports the end of one song's sound to the
// moment the next song of the queue sounds (its position moves), with the next song on disk.
// libmpv with the null output, playing in real time; each song is one second long.
#include "app_context.h"
#include "service/api/artwork/artwork_repository.h"
#include "service/http/http_client.h"
#include "service/music/audio_session.h"
#include "service/music/mpv_audio_engine.h"
#include "service/music/music_player_controller.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <optional>

using namespace std::chrono;

namespace {
struct Player {
    QTemporaryDir support;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<SettingsRepository> settings;
    HttpClient http;
    std::unique_ptr<ArtworkRepository> artwork;
    MpvAudioEngine engine{MpvAudioEngine::Options{QStringLiteral("null"), false}};
    DesktopAudioSession session;
    std::unique_ptr<MusicPlayerController> controller;
    // When the engine last reported the end of a sound (connected before the controller, so it
    // is taken before the controller reacts).
    std::optional<steady_clock::time_point> ended;

    Player()
    {
        AppContext::get().appSupportPath = support.path();
        prefs = Preferences::open(support.filePath("prefs.ini"));
        settings = std::make_unique<SettingsRepository>(*prefs);
        artwork = std::make_unique<ArtworkRepository>(http);
        QCoro::waitFor(engine.start());
        QObject::connect(&engine, &AudioEngine::voiceEnded, [this] { ended = steady_clock::now(); });
        controller = std::make_unique<MusicPlayerController>(engine, session);
        QCoro::waitFor(controller->init(*artwork, *settings));
        const QString cover = ArtworkRepository::getAbsolutePath("album", ArtQuality::hq);
        QDir().mkpath(QFileInfo(cover).path());
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        image.save(cover, "JPG");
    }

    SongPtr song(const QString& id, const QString& format)
    {
        auto file = std::make_shared<const RemoteFile>(id, format);
        QDir().mkpath(RemoteFile::getDownloadDirectory());
        QFile::remove(file->localPath());
        QFile::copy(QStringLiteral(CORVANE_FIXTURES_DIR "/tone.") + format, file->localPath());
        return std::make_shared<const Song>(id, "Title " + id, "Artist", "Album", "album", QList<RemoteFilePtr>{file});
    }

    // Waits, running the event loop, until `done` holds or ten seconds have passed.
    template <typename F>
    static bool waitUntil(F done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 10000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        return true;
    }
};

Player* player = nullptr;

void BM_GapBetweenSongs(benchmark::State& state, const char* format)
{
    const QString f = QString::fromLatin1(format);
    const QList<SongPtr> queue{player->song("first", f), player->song("second", f)};
    MusicPlayerController& controller = *player->controller;
    for (auto _ : state) {
        QCoro::waitFor(controller.playQueue(queue, 0));
        player->ended.reset();
        const bool sounded = Player::waitUntil([&] {
            return player->ended && controller.state()->queueIndex == 1 && controller.holdsVoice() &&
                player->engine.position(*controller.voice()) > microseconds(0);
        });
        const auto sounding = steady_clock::now();
        if (!sounded) {
            state.SkipWithError("the second song did not start");
            break;
        }
        state.SetIterationTime(duration<double>(sounding - *player->ended).count());
        QCoro::waitFor(controller.stop());
    }
}
} // namespace

// One song change per repetition; the median of the repetitions is the figure.
BENCHMARK_CAPTURE(BM_GapBetweenSongs, flac, "flac")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Player p;
    player = &p;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
