#pragma once

#include "model/remote_file.h"
#include "util/result.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>

class HttpClient;
class ServerPaths;
class TransferCancel;

// Fetches song files to the local paths it is given (the current server's download folder,
// ServerStorage::songFilePath) and removes them again. A file counts as downloaded exactly when
// a file exists at its local path; a failed transfer never leaves one.
class DownloadRepository : public QObject {
    Q_OBJECT
public:
    using Progress = std::function<void(qint64 received, qint64 total)>;

    explicit DownloadRepository(HttpClient& http, QObject* parent = nullptr) : QObject(parent), m_http(http) { }
    // Song files at the paths of the server's kind (Corvane's own without them).
    DownloadRepository(HttpClient& http, const ServerPaths& paths, QObject* parent = nullptr)
        : QObject(parent), m_http(http), m_paths(&paths)
    {
    }

    // Ok once the file is on disk at `localPath` (empty: the file's name is not safe, or there
    // is no server). Failures are thrown as AppError, never returned as Error. Progress reports
    // (received, total), total -1 when the size is not known. `cancel` ends the transfer early
    // (it then throws too, and leaves no file).
    QCoro::Task<Result<void>> downloadFile(RemoteFilePtr file, QString localPath, Progress onReceiveProgress = {},
                                           QPointer<TransferCancel> cancel = {});
    // Deletes the local file when there is one. Throws AppError when it cannot be deleted.
    QCoro::Task<> deleteFile(QString localPath);

private:
    HttpClient& m_http;
    const ServerPaths* m_paths = nullptr;
};
