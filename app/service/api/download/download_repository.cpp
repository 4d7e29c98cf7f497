#include "service/api/download/download_repository.h"

#include "service/api/server_paths.h"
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

QCoro::Task<Result<void>> DownloadRepository::downloadFile(RemoteFilePtr file, QString localPath,
                                                           Progress onReceiveProgress, QPointer<TransferCancel> cancel)
{
    // The id and the format come from the server and become a local file name: refuse any
    // that would reach outside the download folder.
    if (!file->hasSafeLocalName()) throw AppError(unsafeNameMessage(*file));
    if (localPath.isEmpty()) throw AppError(QStringLiteral("No server to download \"%1\" from").arg(file->fileName()));
    const QString directory = QFileInfo(localPath).absolutePath();
    if (!QDir().mkpath(directory)) throw AppError(QStringLiteral("Cannot create the folder %1").arg(directory));

    qCDebug(lcHttp) << "downloading file" << file->id;
    // Each amount of bytes is reported once (the client may report the last amount twice).
    auto lastReported = std::make_shared<qint64>(-1);
    auto report = [lastReported, onReceiveProgress](qint64 received, qint64 total) {
        if (!onReceiveProgress || received == *lastReported) return;
        *lastReported = received;
        onReceiveProgress(received, total);
    };
    // (The path into a local first: GCC 12 destroys a temporary inside a co_await twice.)
    const QString path = m_paths ? m_paths->songFile(file->id) : ServerPaths().songFile(file->id);
    const HttpResult result = co_await m_http.download(path, localPath, report, false, cancel);
    if (!result.ok()) throw AppError(QStringLiteral("Network error: ") + result.error().messageOrNull());
    if (const auto refused = m_paths ? m_paths->refusedFile(result.response().contentType, localPath) : std::nullopt) {
        QFile::remove(localPath);
        throw AppError(QStringLiteral("Network error: ") + *refused);
    }
    // No song is an empty file: an empty answer must not count as the song on disk.
    if (QFileInfo(localPath).size() == 0) {
        QFile::remove(localPath);
        throw AppError(QStringLiteral("The server sent an empty file for \"%1\"").arg(file->fileName()));
    }
    co_return Result<void>::ok();
}

QCoro::Task<> DownloadRepository::deleteFile(QString localPath)
{
    if (localPath.isEmpty()) co_return; // never downloaded, so nothing to remove
    QFile local(localPath);
    if (local.exists() && !local.remove())
        throw AppError(QStringLiteral("Cannot delete %1: %2").arg(local.fileName(), local.errorString()));
    co_return;
}
