// A song download through the program's own path (DownloadRepository over HttpClient) from a
// running media server. Set CORVANE_BENCH_SERVER (base address), CORVANE_BENCH_TOKEN (a session
// token) and CORVANE_BENCH_FILE_ID; download_vs_curl.sh sets them and times curl beside it.
#include "app_context.h"
#include "service/api/download/download_repository.h"
#include "service/storage/app_folders.h"
#include "service/http/http_client.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

namespace {
QCoro::Task<bool> fetch(DownloadRepository& repository, RemoteFilePtr file)
{
    try { // a failure is thrown, and QCoro::waitFor would wait forever for a task that throws
        const Result<void> result = co_await repository.downloadFile(file);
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
        state.SkipWithError("set CORVANE_BENCH_SERVER, CORVANE_BENCH_TOKEN and CORVANE_BENCH_FILE_ID");
        return;
    }
    QTemporaryDir support;
    AppContext::get().appSupportPath = support.path();
    HttpClient http;
    http.setBaseUrl(server);
    http.setRequestRule([server, token](RequestOptions& o) {
        o.baseUrl = server;
        if (!token.isEmpty()) o.setHeader("Authorization", "Bearer " + token);
        return true;
    });
    const AppFolders appFolders(support.path());
    const AppFolders* folders = &appFolders;
    DownloadRepository repository(http, appFolders);
    const auto file = std::make_shared<const RemoteFile>(fileId, QStringLiteral("bin"));
    qint64 bytes = 0;
    for (auto _ : state) {
        if (!QCoro::waitFor(fetch(repository, file))) {
            state.SkipWithError("the download failed");
            return;
        }
        bytes += QFileInfo(folders->localPath(*file)).size();
    }
    state.SetBytesProcessed(bytes);
}
// One transfer per run: bench/run.sh alternates runs of this program with curl's.
BENCHMARK(BM_DownloadSongFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
