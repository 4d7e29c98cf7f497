#include "service/api/download/download_repository.h"

#include "service/http/http_client.h"
#include "util/app_error.h"
#include "util/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString unsafeNameMessage(const RemoteFile& file)
{
    return QStringLiteral("The file name \"%1\" is not usable").arg(file.fileName());
}
} // namespace

QCoro::Task<Result<void>> DownloadRepository::downloadFile(RemoteFilePtr file, Progress onReceiveProgress,
                                                           QPointer<TransferCancel> cancel)
{
    // The id and the format come from the server and become a local file name: refuse any
    // that would reach outside the download folder.
    if (!file->hasSafeLocalName()) throw AppError(unsafeNameMessage(*file));
    const QString directory = m_folders.downloadDirectory();
    if (!QDir().mkpath(directory)) throw AppError(QStringLiteral("Cannot create the folder %1").arg(directory));

    qCDebug(lcHttp) << "downloading file" << file->id;
    // Each amount of bytes is reported once (the client may report the last amount twice).
    auto lastReported = std::make_shared<qint64>(-1);
    auto report = [lastReported, onReceiveProgress](qint64 received, qint64 total) {
        if (!onReceiveProgress || received == *lastReported) return;
        *lastReported = received;
        onReceiveProgress(received, total);
    };
    const HttpResult result = co_await m_http.download(QStringLiteral("/api/songs/download/") + pathSegment(file->id),
                                                       m_folders.localPath(*file), report, false, cancel);
    if (!result.ok()) throw AppError(QStringLiteral("Network error: ") + result.error().messageOrNull());
    // No song is an empty file: an empty answer must not count as the song on disk.
    if (QFileInfo(m_folders.localPath(*file)).size() == 0) {
        QFile::remove(m_folders.localPath(*file));
        throw AppError(QStringLiteral("The server sent an empty file for \"%1\"").arg(file->fileName()));
    }
    co_return Result<void>::ok();
}

QCoro::Task<> DownloadRepository::deleteFile(RemoteFilePtr file)
{
    if (!file->hasSafeLocalName()) co_return; // never downloaded, so nothing to remove
    QFile local(m_folders.localPath(*file));
    if (local.exists() && !local.remove())
        throw AppError(QStringLiteral("Cannot delete %1: %2").arg(local.fileName(), local.errorString()));
    co_return;
}
