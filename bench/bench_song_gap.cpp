// The gap between songs, with the next song on disk: from the end of one song's sound to the
// start of the next one's, both read on the sound's own clock (the position the engine reports
// for what the output is playing now). The first song's end is its last reported position
// carried forward to its length; the second's start is its first position above zero carried
// back to zero. libmpv with the null output, playing in real time; each song is one second long.
// A next song that starts before the first has ended counts as no gap.
#include "app_context.h"
#include "bench_main.h"
#include "bench_storage.h"
#include "bench_wait.h"
#include "service/api/artwork/artwork_repository.h"
#include "service/http/http_client.h"
#include "service/music/audio_session.h"
#include "service/music/mpv_audio_engine.h"
#include "service/music/music_player_controller.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <optional>

using namespace std::chrono;

namespace {
struct Player {
    QTemporaryDir support;
    BenchStorage storage{support.path()};
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<SettingsRepository> settings;
    HttpClient http;
    std::unique_ptr<ArtworkRepository> artwork;
    MpvAudioEngine engine{MpvAudioEngine::Options{QStringLiteral("null"), false}};
    DesktopAudioSession session;
    std::unique_ptr<MusicPlayerController> controller;

    Player()
    {
        AppContext::get().appSupportPath = support.path();
        prefs = Preferences::open(support.filePath("prefs.ini"));
        settings = std::make_unique<SettingsRepository>(*prefs);
        artwork = std::make_unique<ArtworkRepository>(http, storage.storage);
        QCoro::waitFor(engine.start());
        controller = std::make_unique<MusicPlayerController>(engine, session, storage.storage);
        QCoro::waitFor(controller->init(*artwork, *settings));
        const QString cover = artwork->getAbsolutePath("album", ArtQuality::hq);
        QDir().mkpath(QFileInfo(cover).path());
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        image.save(cover, "JPG");
    }

    SongPtr song(const QString& id, const QString& format)
    {
        auto file = std::make_shared<const RemoteFile>(id, format);
        const QString path = storage.storage.songFilePath(*file);
        QDir().mkpath(storage.storage.downloadDirectory());
        QFile::remove(path);
        QFile::copy(QStringLiteral(CORVANE_FIXTURES_DIR "/tone.") + format, path);
        return std::make_shared<const Song>(id, "Title " + id, "Artist", "Album", "album", QList<RemoteFilePtr>{file});
    }
};

Player* player = nullptr;

void BM_GapBetweenSongs(benchmark::State& state, const char* format)
{
    const QString f = QString::fromLatin1(format);
    const std::string figure = std::string("BM_GapBetweenSongs/") + format;
    const QList<SongPtr> queue{player->song("first", f), player->song("second", f)};
    MusicPlayerController& controller = *player->controller;
    static bool failed = false; // once one repetition fails, the rest only say so
    for (auto _ : state) {
        if (failed) {
            state.SkipWithError("an earlier repetition failed");
            break;
        }
        QCoro::waitFor(controller.playQueue(queue, 0));
        if (!controller.holdsVoice() || !controller.state()->mediaItem) {
            failed = true;
            bench::fail(state, figure, "the first song did not start");
            break;
        }
        const AudioEngine::Handle first = *controller.voice();
        const auto length = duration_cast<microseconds>(controller.state()->mediaItem->duration);
        std::optional<steady_clock::time_point> firstEnds, secondStarts;
        const bool sounded = waitUntil([&] {
            if (!controller.holdsVoice()) return false;
            const AudioEngine::Handle voice = *controller.voice();
            const microseconds position = player->engine.position(voice);
            const auto now = steady_clock::now();
            if (voice == first) {
                if (position > microseconds(0)) firstEnds = now + (length - position);
                return false;
            }
            if (controller.state()->queueIndex != 1 || position <= microseconds(0)) return false;
            secondStarts = now - position;
            return true;
        });
        if (!sounded || !firstEnds) {
            failed = true;
            bench::fail(state, figure, "the second song did not start");
            break;
        }
        state.SetIterationTime(std::max(0.0, duration<double>(*secondStarts - *firstEnds).count()));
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
    return bench::runBenchmarks(argc, argv);
}
