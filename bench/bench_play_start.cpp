// Time from asking the player controller to play a downloaded song to the engine playing it,
// per format (libmpv with the null output; the song's cover is already on disk).
#include "app_context.h"
#include "bench_main.h"
#include "bench_storage.h"
#include "service/api/artwork/artwork_repository.h"
#include "service/http/http_client.h"
#include "service/music/audio_session.h"
#include "service/music/mpv_audio_engine.h"
#include "service/music/music_player_controller.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <QCoroTask>

namespace {
// Measures how long the controller's playSong takes to complete for a song whose audio file and
// cover are already on disk. main builds one Player, which starts the engine and initialises the
// controller over a temporary folder, and publishes it through the global pointer that the
// benchmarks read. Each benchmark has song() lay out its files before the timed loop, so only
// playSong and the check after it are timed.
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

    // The order matters: the controller is built on an engine whose start has been awaited, and
    // its init needs the artwork and settings objects made above. Being the last member, the
    // controller is also destroyed first, before the engine, session and storage it was given.
    Player()
    {
        AppContext::get().appSupportPath = support.path();
        prefs = Preferences::open(support.filePath("prefs.ini"));
        settings = std::make_unique<SettingsRepository>(*prefs);
        artwork = std::make_unique<ArtworkRepository>(http, storage.storage);
        QCoro::waitFor(engine.start());
        controller = std::make_unique<MusicPlayerController>(engine, session, storage.storage);
        QCoro::waitFor(controller->init(*artwork, *settings));
    }

    SongPtr song(const QString& format)
    {
        auto file = std::make_shared<const RemoteFile>("bench", format);
        const QString path = storage.storage.songFilePath(*file);
        QDir().mkpath(storage.storage.downloadDirectory());
        // QFile::copy refuses to overwrite, so a file left by an earlier call for the same format
        // has to go first.
        QFile::remove(path);
        QFile::copy(QStringLiteral(CORVANE_FIXTURES_DIR "/tone.") + format, path);
        // The id "album" must match the one given to the Song below, or this cover would not be
        // the song's.
        const QString cover = artwork->getAbsolutePath("album", ArtQuality::hq);
        QDir().mkpath(QFileInfo(cover).path());
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        image.save(cover, "JPG");
        return std::make_shared<const Song>("s", "Title", "Artist", "Album", "album", QList<RemoteFilePtr>{file});
    }
};

Player* player = nullptr;

void BM_PlaySongToPlaying(benchmark::State& state, const char* format)
{
    const std::string figure = std::string("BM_PlaySongToPlaying/") + format;
    const SongPtr song = player->song(QString::fromLatin1(format));
    for (auto _ : state) {
        QCoro::waitFor(player->controller->playSong(song));
        if (!player->controller->holdsVoice()) {
            bench::fail(state, figure, "not playing");
            break;
        }
    }
}
} // namespace

// The bare flac becomes the name's suffix and "flac" the argument, giving
// BM_PlaySongToPlaying/flac, the same text as figure.
BENCHMARK_CAPTURE(BM_PlaySongToPlaying, flac, "flac")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_PlaySongToPlaying, mp3, "mp3")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_PlaySongToPlaying, ogg, "ogg")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_PlaySongToPlaying, wav, "wav")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Built after the application object because its constructor waits on coroutines, which needs
    // the event loop.
    Player p;
    player = &p;
    return bench::runBenchmarks(argc, argv);
}
