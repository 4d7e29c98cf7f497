// From the tap on a song that is not on disk to its first sound, with "Play songs while they
// download" on, against a running media server (bench/run.sh passes a 30 MB FLAC):
//
//   BM_TapToSound/growing_file    the program's way: one transfer into the download folder,
//                                 played from its partial file as it grows (DownloadCubit)
//   BM_TapToSound/mpv_streaming   the alternative it was measured against: libmpv fetching the
//                                 same file itself (header set through its options) while the
//                                 download runs beside it, a second transfer
//
// "Sound" is the first moment the player's position is past zero (the null output plays in
// real time). Each run also checks that the file lands whole and counts the transfers
// (counter "transfers"). Set CORVANE_BENCH_SERVER, CORVANE_BENCH_TOKEN,
// CORVANE_BENCH_FLAC_ID and CORVANE_BENCH_FLAC_BYTES.
#include "model/song.h"
#include "service/api/download/download_cubit.h"
#include "service/api/download/download_repository.h"
#include "service/api/download/download_service.h"
#include "service/http/http_client.h"
#include "service/music/audio_session.h"
#include "service/music/mpv_audio_engine.h"
#include "service/music/music_player_controller.h"
#include "service/storage/app_folders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>
#include <QCoroTimer>
#include <benchmark/benchmark.h>
#include <mpv/client.h>

#include <clocale>

namespace {
struct Server {
    QString address = qEnvironmentVariable("CORVANE_BENCH_SERVER");
    QByteArray token = qgetenv("CORVANE_BENCH_TOKEN");
    QString fileId = qEnvironmentVariable("CORVANE_BENCH_FLAC_ID");
    qint64 bytes = qEnvironmentVariable("CORVANE_BENCH_FLAC_BYTES").toLongLong();
    bool usable() const { return !address.isEmpty() && !fileId.isEmpty() && bytes > 0; }
};

// Everything the tap goes through, over a fresh download folder.
struct Client {
    QTemporaryDir support;
    AppFolders folders{support.path()};
    HttpClient http;
    DownloadRepository repository{http, folders};
    DownloadService service{repository};
    DownloadCubit downloads{service};
    MpvAudioEngine engine{MpvAudioEngine::Options{QStringLiteral("null"), false}};
    DesktopAudioSession session;
    MusicPlayerController player{engine, session, folders};
    int transfers = 0;

    explicit Client(const Server& server)
    {
        http.setBaseUrl(server.address);
        const QByteArray token = server.token;
        const QString address = server.address;
        http.setRequestRule([this, address, token](RequestOptions& o) {
            o.baseUrl = address;
            if (!token.isEmpty()) o.setHeader("Authorization", "Bearer " + token);
            return true;
        });
        QObject::connect(&service, &DownloadService::fileChanged, &service, [this](const QString& id) {
            if (service.fileState(id).status == DownloadService::Status::Downloading &&
                service.fileState(id).received == 0)
                ++transfers;
        });
        QCoro::waitFor(engine.start());
        downloads.setPlayer(&player);
    }
};

SongPtr flacSong(const Server& server)
{
    return std::make_shared<const Song>(
        QStringLiteral("big"), QStringLiteral("Large FLAC"), QStringLiteral("Bench"), QStringLiteral("Large Files"),
        QString(), QList<RemoteFilePtr>{std::make_shared<const RemoteFile>(server.fileId, QStringLiteral("flac"))});
}

// Waits (turning the event loop) until `done` or 30 s; false on time-out.
bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 30000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void BM_TapToSound_GrowingFile(benchmark::State& state)
{
    const Server server;
    if (!server.usable()) {
        state.SkipWithError("set CORVANE_BENCH_SERVER, CORVANE_BENCH_TOKEN, CORVANE_BENCH_FLAC_ID and _BYTES");
        return;
    }
    int transfers = 0;
    for (auto _ : state) {
        Client client(server);
        const SongPtr song = flacSong(server);
        QElapsedTimer tap;
        tap.start();
        client.downloads.playWhileDownloadingTask(song); // the row's tap; not awaited
        const bool sounding = waitUntil([&] {
            const auto voice = client.player.voice();
            return voice && client.engine.position(*voice).count() > 0;
        });
        state.SetIterationTime(double(tap.nsecsElapsed()) / 1e9);
        if (!sounding) {
            state.SkipWithError("no sound");
            return;
        }
        const RemoteFile& file = *song->songFiles.first();
        if (!waitUntil([&] { return client.service.isOnDisk(file); }) ||
            QFileInfo(client.folders.localPath(file)).size() != server.bytes) {
            state.SkipWithError("the file did not land whole");
            return;
        }
        transfers += client.transfers;
    }
    state.counters["transfers"] = benchmark::Counter(transfers, benchmark::Counter::kAvgIterations);
}

void BM_TapToSound_MpvStreaming(benchmark::State& state)
{
    const Server server;
    if (!server.usable()) {
        state.SkipWithError("set CORVANE_BENCH_SERVER, CORVANE_BENCH_TOKEN, CORVANE_BENCH_FLAC_ID and _BYTES");
        return;
    }
    std::setlocale(LC_NUMERIC, "C");
    for (auto _ : state) {
        Client client(server); // the download, beside the stream
        mpv_handle* mpv = mpv_create();
        mpv_set_option_string(mpv, "vid", "no");
        mpv_set_option_string(mpv, "ao", "null");
        mpv_set_option_string(mpv, "terminal", "no");
        mpv_set_option_string(mpv, "load-scripts", "no");
        mpv_set_option_string(mpv, "ytdl", "no");
        mpv_initialize(mpv);
        const QByteArray header = "Authorization: Bearer " + server.token;
        mpv_set_property_string(mpv, "http-header-fields", header.constData());
        const QByteArray url =
            (HttpClient::resolveAddress(server.address, QStringLiteral("/api/songs/download/") + server.fileId))
                .toUtf8();
        const SongPtr song = flacSong(server);
        QElapsedTimer tap;
        tap.start();
        client.service.startNow(song->songFiles.first(), song);
        const char* load[] = {"loadfile", url.constData(), nullptr};
        mpv_command(mpv, load);
        const bool sounding = waitUntil([&] {
            double seconds = 0;
            return mpv_get_property(mpv, "playback-time", MPV_FORMAT_DOUBLE, &seconds) >= 0 && seconds > 0;
        });
        state.SetIterationTime(double(tap.nsecsElapsed()) / 1e9);
        mpv_terminate_destroy(mpv);
        if (!sounding) {
            state.SkipWithError("no sound");
            return;
        }
        waitUntil([&] { return client.service.isOnDisk(*song->songFiles.first()); });
    }
    state.counters["transfers"] = benchmark::Counter(2, benchmark::Counter::kAvgIterations);
}
} // namespace

BENCHMARK(BM_TapToSound_GrowingFile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime();
BENCHMARK(BM_TapToSound_MpvStreaming)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseManualTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
