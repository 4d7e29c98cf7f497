/*
 * Mirrors the download service's state into properties that QML can bind to, for one file and for
 * one playlist's batch. Setters and service signals both lead to refresh, which reads the state
 * anew and emits changed only when a value differs.
 */
#include "service/api/download/song_download.h"

#include "service/api/download/download_cubit.h"

void SongDownload::setDownloads(DownloadCubit* downloads)
{
    if (m_downloads == downloads) return;
    disconnect(m_connection);
    disconnect(m_serverConnection);
    m_downloads = downloads;
    if (downloads) {
        // The handler compares with m_file when the signal arrives, so setFile needs no
        // reconnecting. A server change has no id to filter by and refreshes unconditionally.
        m_connection = connect(&downloads->service(), &DownloadService::fileChanged, this, [this](const QString& id) {
            if (m_file.file && id == m_file.file->id) refresh();
        });
        m_serverConnection =
            connect(&downloads->service(), &DownloadService::serverChanged, this, &SongDownload::refresh);
    }
    Q_EMIT downloadsChanged();
    refresh();
}

void SongDownload::setFile(const RemoteFileHandle& file)
{
    if (m_file == file) return;
    m_file = file;
    Q_EMIT fileChanged();
    refresh();
}

// Without a cubit or a file the result is NotDownloaded with progress -1. The disk is consulted
// only when the service reports Idle; a waiting, running or failed download takes precedence over
// a stored file.
void SongDownload::refresh()
{
    Status status = Status::NotDownloaded;
    double progress = -1;
    if (m_downloads && m_file.file) {
        const DownloadService& service = m_downloads->service();
        const DownloadService::FileState state = service.fileState(m_file.file->id);
        switch (state.status) {
        case DownloadService::Status::Waiting: status = Status::Waiting; break;
        case DownloadService::Status::Downloading:
            status = Status::Downloading;
            progress = state.progress().value_or(-1);
            break;
        case DownloadService::Status::Failed: status = Status::Failed; break;
        case DownloadService::Status::Idle:
            status = service.isOnDisk(*m_file.file) ? Status::Downloaded : Status::NotDownloaded;
            break;
        }
    }
    if (status == m_status && progress == m_progress) return;
    m_status = status;
    m_progress = progress;
    Q_EMIT changed();
}

void PlaylistDownload::setDownloads(DownloadCubit* downloads)
{
    if (m_downloads == downloads) return;
    for (const auto& c : m_connections) disconnect(c);
    m_connections.clear();
    m_downloads = downloads;
    if (downloads) {
        DownloadService* service = &downloads->service();
        m_connections.append(connect(service, &DownloadService::batchChanged, this, [this](const QString& id) {
            if (id == m_playlistId) refresh();
        }));
        // The end of a batch is passed on as a signal with its counts and is not stored here; a
        // page that connects later does not get it.
        m_connections.append(
            connect(service, &DownloadService::batchFinished, this, [this](const QString& id, int ok, int failed) {
                if (id == m_playlistId) Q_EMIT ended(ok, failed);
            }));
    }
    Q_EMIT downloadsChanged();
    refresh();
}

void PlaylistDownload::setPlaylistId(const QString& id)
{
    if (m_playlistId == id) return;
    m_playlistId = id;
    Q_EMIT playlistIdChanged();
    refresh();
}

// A playlist without a batch yields total 0, which makes active() false. Failed songs count as
// finished: with total 10, 3 downloaded and 1 failed, finished is 4 and current() is 5; at 10
// finished, current() stays at 10.
void PlaylistDownload::refresh()
{
    int total = 0, finished = 0;
    if (m_downloads) {
        if (const auto batch = m_downloads->service().batch(m_playlistId)) {
            total = batch->total;
            finished = batch->downloaded + batch->failed;
        }
    }
    if (total == m_total && finished == m_finished) return;
    m_total = total;
    m_finished = finished;
    Q_EMIT changed();
}
