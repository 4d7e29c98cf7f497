// From the tap on a song that is not on disk to its first sound, with "Play songs while they
// download" on, against a running media server (bench/run.sh passes a 30 MB FLAC):
//
//   BM_TapToSound_GrowingFile    the program's way: one transfer into the download folder,
//                                played from its partial file as it grows
//   BM_TapToSound_MpvStreaming   the alternative it was measured against: libmpv fetching the
//                                same file itself (the header set through its options) while
//                                the download runs beside it, a second transfer
//
// "Sound" is the first moment the player's position is past zero (the null output plays in
// real time). Each growing-file run also checks that the file lands whole, and counts the
// transfers the server saw through the download service (counter "transfers"). Set
// CORVANE_BENCH_SERVER, CORVANE_BENCH_TOKEN, CORVANE_BENCH_FLAC_ID and CORVANE_BENCH_FLAC_BYTES.
#include "app_context.h"
#include "bench_main.h"
#include "bench_storage.h"
#include "bench_wait.h"
#include "service/api/artwork/artwork_repository.h"
#include "service/api/download/download_file_source.h"
#include "service/api/download/download_repository.h"
#include "service/api/download/download_service.h"
#include "service/http/http_client.h"
#include "service/music/audio_session.h"
#include "service/music/mpv_audio_engine.h"
#include "service/music/music_player_controller.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>
#include <mpv/client.h>

#include <clocale>
#include <functional>

namespace {
struct Server {
    QString address = qEnvironmentVariable("CORVANE_BENCH_SERVER");
    QByteArray token = qgetenv("CORVANE_BENCH_TOKEN");
    QString fileId = qEnvironmentVariable("CORVANE_BENCH_FLAC_ID");
    qint64 bytes = qEnvironmentVariable("CORVANE_BENCH_FLAC_BYTES").toLongLong();
    bool usable() const { return !address.isEmpty() && !fileId.isEmpty() && bytes > 0; }
};

// Everything a tap goes through, over a fresh support folder.
struct Client {
    QTemporaryDir support;
    BenchStorage storage{support.path()};
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<SettingsRepository> settings;
    HttpClient http;
    std::unique_ptr<ArtworkRepository> artwork;
    std::unique_ptr<DownloadRepository> repository;
    std::unique_ptr<DownloadService> service;
    std::unique_ptr<DownloadFileSource> source;
    MpvAudioEngine engine{MpvAudioEngine::Options{QStringLiteral("null"), false}};
    DesktopAudioSession session;
    std::unique_ptr<MusicPlayerController> player;
    int transfers = 0;

    explicit Client(const Server& server)
    {
        AppContext::get().appSupportPath = support.path();
        prefs = Preferences::open(support.filePath("prefs.ini"));
        settings = std::make_unique<SettingsRepository>(*prefs);
        QCoro::waitFor(settings->setPlayWhileDownloading(true));
        http.setBaseUrl(server.address);
        const QByteArray token = server.token;
        const QString address = server.address;
        http.setRequestRule([address, token](RequestOptions& o) {
            o.baseUrl = address;
            if (!token.isEmpty()) o.setHeader("Authorization", "Bearer " + token);
            return true;
        });
        artwork = std::make_unique<ArtworkRepository>(http, storage.storage);
        repository = std::make_unique<DownloadRepository>(http);
        service = std::make_unique<DownloadService>(*repository, storage.storage);
        QObject::connect(service.get(), &DownloadService::fileChanged, service.get(), [this](const QString& id) {
            const DownloadService::FileState state = service->fileState(id);
            if (state.status == DownloadService::Status::Downloading && state.received == 0 && state.total < 0)
                ++transfers;
        });
        source = std::make_unique<DownloadFileSource>(*service);
        QCoro::waitFor(engine.start());
        player = std::make_unique<MusicPlayerController>(engine, session, storage.storage);
        player->setFileSource(source.get());
        QCoro::waitFor(player->init(*artwork, *settings));
    }
};

SongPtr flacSong(const Server& server)
{
    return std::make_shared<const Song>(
        QStringLiteral("big"), QStringLiteral("Large FLAC"), QStringLiteral("Bench"), QStringLiteral("Large Files"),
        QStringLiteral("bench-album"),
        QList<RemoteFilePtr>{std::make_shared<const RemoteFile>(server.fileId, QStringLiteral("flac"))});
}

void BM_TapToSound_GrowingFile(benchmark::State& state)
{
    const std::string figure = "BM_TapToSound_GrowingFile";
    const Server server;
    if (!server.usable()) {
        bench::fail(state, figure, "set CORVANE_BENCH_SERVER, CORVANE_BENCH_TOKEN, CORVANE_BENCH_FLAC_ID and _BYTES");
        return;
    }
    int transfers = 0;
    for (auto _ : state) {
        Client client(server);
        const SongPtr song = flacSong(server);
        const QList<SongPtr> queue{song};
        QElapsedTimer tap;
        tap.start();
        client.player->playQueue(queue, 0, MusicPlayerController::Pick::Listener); // the row's tap
        const bool sounding = waitUntil([&] {
            const auto voice = client.player->voice();
            return voice && client.engine.position(*voice).count() > 0;
        });
        state.SetIterationTime(double(tap.nsecsElapsed()) / 1e9);
        if (!sounding) {
            bench::fail(state, figure, "no sound");
            return;
        }
        const RemoteFile& file = *song->songFiles.first();
        // (Until the service is done with it: the client goes at the end of the round.)
        if (!waitUntil([&] { return client.service->isOnDisk(file) && client.service->pendingCount() == 0; }) ||
            QFileInfo(client.storage.storage.songFilePath(file)).size() != server.bytes) {
            bench::fail(state, figure, "the file did not land whole");
            return;
        }
        if (client.transfers != 1) {
            bench::fail(state, figure, "the file was fetched more than once");
            return;
        }
        transfers += client.transfers;
    }
    state.counters["transfers"] = benchmark::Counter(transfers, benchmark::Counter::kAvgIterations);
}

void BM_TapToSound_MpvStreaming(benchmark::State& state)
{
    const std::string figure = "BM_TapToSound_MpvStreaming";
    const Server server;
    if (!server.usable()) {
        bench::fail(state, figure, "set CORVANE_BENCH_SERVER, CORVANE_BENCH_TOKEN, CORVANE_BENCH_FLAC_ID and _BYTES");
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
        const QByteArray url = (server.address + QStringLiteral("/api/songs/download/") + server.fileId).toUtf8();
        const SongPtr song = flacSong(server);
        QElapsedTimer tap;
        tap.start();
        client.service->startForPlayback(song->songFiles.first(), song);
        const char* load[] = {"loadfile", url.constData(), nullptr};
        mpv_command(mpv, load);
        const bool sounding = waitUntil([&] {
            double seconds = 0;
            return mpv_get_property(mpv, "audio-pts", MPV_FORMAT_DOUBLE, &seconds) >= 0 && seconds > 0;
        });
        state.SetIterationTime(double(tap.nsecsElapsed()) / 1e9);
        mpv_terminate_destroy(mpv);
        if (!sounding) {
            bench::fail(state, figure, "no sound");
            return;
        }
        waitUntil(
            [&] { return client.service->isOnDisk(*song->songFiles.first()) && client.service->pendingCount() == 0; });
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
    return bench::runBenchmarks(argc, argv);
}
