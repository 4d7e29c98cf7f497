// A song download through the program's own path (DownloadRepository over HttpClient) from a
// running media server. Set CORVANE_BENCH_SERVER (base address), CORVANE_BENCH_TOKEN (a session
// token) and CORVANE_BENCH_FILE_ID; bench/run.sh sets them and times curl beside it.
#include "app_context.h"
#include "bench_main.h"
#include "service/api/download/download_repository.h"
#include "service/http/http_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QCoroTask>

namespace {
QCoro::Task<bool> fetch(DownloadRepository& repository, RemoteFilePtr file, QString target,
                        DownloadRepository::Progress progress)
{
    try { // a failure is thrown, and QCoro::waitFor would wait forever for a task that throws
        const Result<void> result = co_await repository.downloadFile(file, target, progress);
        co_return result.isOk();
    } catch (const std::exception& e) {
        qWarning("download failed: %s", e.what());
        co_return false;
    }
}
} // namespace

static void BM_DownloadSongFile(benchmark::State& state)
{
    const QString server = qEnvironmentVariable("CORVANE_BENCH_SERVER");
    const QByteArray token = qgetenv("CORVANE_BENCH_TOKEN");
    const QString fileId = qEnvironmentVariable("CORVANE_BENCH_FILE_ID");
    if (server.isEmpty() || fileId.isEmpty()) {
        bench::fail(state, "BM_DownloadSongFile",
                    "set CORVANE_BENCH_SERVER, CORVANE_BENCH_TOKEN and CORVANE_BENCH_FILE_ID");
        return;
    }
    QTemporaryDir support;
    HttpClient http;
    http.setBaseUrl(server);
    http.setRequestRule([server, token](RequestOptions& o) {
        o.baseUrl = server;
        if (!token.isEmpty()) o.setHeader("Authorization", "Bearer " + token);
        return true;
    });
    DownloadRepository repository(http);
    const auto file = std::make_shared<const RemoteFile>(fileId, QStringLiteral("bin"));
    const QString target = support.filePath(file->fileName());
    qint64 bytes = 0;
    double writtenMs = 0;
    for (auto _ : state) {
        // When the last byte has been written to the partial file, which is where `curl -o`
        // stops; what follows is the sync to the disk and the rename.
        QElapsedTimer clock;
        clock.start();
        qint64 wholeAt = -1;
        const DownloadRepository::Progress progress = [&clock, &wholeAt](qint64 received, qint64 total) {
            if (total >= 0 && received == total) wholeAt = clock.nsecsElapsed();
        };
        if (!QCoro::waitFor(fetch(repository, file, target, progress))) {
            bench::fail(state, "BM_DownloadSongFile", "the download failed");
            return;
        }
        bytes += QFileInfo(target).size();
        if (wholeAt >= 0) writtenMs += double(wholeAt) / 1e6;
    }
    state.SetBytesProcessed(bytes);
    state.counters["written_ms"] = benchmark::Counter(writtenMs, benchmark::Counter::kAvgIterations);
}
// One transfer per run: bench/run.sh alternates runs of this program with curl's.
BENCHMARK(BM_DownloadSongFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
