#include "service/api/download/download_file_source.h"

#include <QFileInfo>
#include <QPointer>

namespace {
bool onDisk(const RemoteFilePtr& file) { return QFileInfo(file->localPath()).isFile(); }
} // namespace

QCoro::Task<bool> DownloadFileSource::ensureOnDisk(RemoteFilePtr file)
{
    if (!file) co_return false;
    if (onDisk(file)) co_return true;
    QPointer<DownloadCubit> downloads(&m_downloads);
    // A named callable: a lambda written inside the co_await expression would be a temporary
    // of it, which g++ 12 destroys twice.
    const std::function<QCoro::Task<bool>()> fetch = [downloads, file]() -> QCoro::Task<bool> {
        if (!downloads) co_return false;
        co_await downloads->downloadAndPrepareFileTask(file); // reports failures through its states
        co_return onDisk(file);
    };
    const bool ok = co_await m_flights.run(file->id, fetch);
    co_return ok;
}
