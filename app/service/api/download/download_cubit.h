#pragma once

#include "model/record_refs.h"
#include "model/song_handle.h"
#include "service/api/download/download_service.h"
#include "service/api/download/download_state.h"
#include "util/cubit.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

// The one download holder that every song row shares. It speaks for the download service to
// the screens: every state names its file (a download starting or advancing, arriving, failing,
// a file removed), and it catches every failure. Rows read their own file's state through a
// SongDownload, a playlist's "Download All" through a PlaylistDownload.
class DownloadCubit : public Cubit<DownloadState> {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // How many files wait or download.
    Q_PROPERTY(int pending READ pending NOTIFY pendingChanged)
public:
    explicit DownloadCubit(DownloadService& service, QObject* parent = nullptr);
    static DownloadCubit* create(QQmlEngine*, QJSEngine*);

    DownloadService& service() const { return m_service; }
    int pending() const { return m_service.pendingCount(); }

    // Queues the file and waits until it is on disk or has failed (or was cancelled). `song`
    // (optional) names it in the downloads page.
    QCoro::Task<> downloadAndPrepareFileTask(RemoteFilePtr file, SongPtr song = {});
    QCoro::Task<> deleteFileTask(RemoteFilePtr file);

    Q_INVOKABLE QCoro::QmlTask downloadAndPrepareFile(const RemoteFileHandle& file)
    {
        return downloadAndPrepareFileTask(file.file);
    }
    // The song's first file, named by the song in the downloads page.
    Q_INVOKABLE QCoro::QmlTask downloadSong(const SongHandle& song)
    {
        return downloadAndPrepareFileTask(song.firstFile().file, song.song);
    }
    Q_INVOKABLE void cancel(const RemoteFileHandle& file)
    {
        if (file.file) m_service.cancel(file.file->id);
    }
    Q_INVOKABLE QCoro::QmlTask deleteFile(const RemoteFileHandle& file) { return deleteFileTask(file.file); }
    // Queues every song of the playlist that is not on disk; returns how many.
    Q_INVOKABLE int downloadAll(const PlaylistRef& playlist);
    Q_INVOKABLE void cancelAll(const QString& playlistId) { m_service.cancelBatch(playlistId); }

Q_SIGNALS:
    void pendingChanged();

private:
    DownloadService& m_service;
    int m_pending = 0;
};
