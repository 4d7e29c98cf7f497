#pragma once

#include "model/remote_file.h"
#include "service/storage/app_folders.h"
#include "util/result.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <functional>

class HttpClient;
class TransferCancel;

// Fetches one song file into the download folder and removes it again. A file counts as
// downloaded exactly when a file exists at its local path; a failed or cancelled transfer
// never leaves one (the body is written beside it and moved into place once whole).
class DownloadRepository : public QObject {
    Q_OBJECT
public:
    using Progress = std::function<void(qint64 received, qint64 total)>;

    DownloadRepository(HttpClient& http, const AppFolders& folders, QObject* parent = nullptr)
        : QObject(parent), m_http(http), m_folders(folders)
    {
    }

    const AppFolders& folders() const { return m_folders; }

    // Ok once the file is on disk. Failures are thrown as AppError, never returned as Error.
    // Progress reports (received, total), total -1 when the size is not known. `cancel` ends
    // the transfer early (it then throws too).
    QCoro::Task<Result<void>> downloadFile(RemoteFilePtr file, Progress onReceiveProgress = {},
                                           QPointer<TransferCancel> cancel = {});
    // Deletes the local file when there is one (a file whose name is not safe never has one).
    // Throws AppError when it cannot be deleted.
    QCoro::Task<> deleteFile(RemoteFilePtr file);

private:
    HttpClient& m_http;
    const AppFolders& m_folders;
};
