#pragma once

#include "model/song_handle.h"
#include "service/api/download/download_cubit.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// One row's view of its file's download: whether it is on disk, waiting, running (with its
// progress) or failed. A row creates one, gives it the shared DownloadCubit and its file, and
// binds to its typed properties.
class SongDownload : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DownloadCubit* downloads READ downloads WRITE setDownloads NOTIFY downloadsChanged)
    // A RemoteFileHandle, or null for none.
    Q_PROPERTY(QVariant file READ fileVariant WRITE setFileVariant NOTIFY fileChanged)
    Q_PROPERTY(Status status READ status NOTIFY changed)
    // 0 to 1; -1 while the size is not known (and when not downloading).
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool onDisk READ onDisk NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed) // waiting or downloading
public:
    enum class Status { NotDownloaded, Waiting, Downloading, Downloaded, Failed };
    Q_ENUM(Status)

    using QObject::QObject;

    DownloadCubit* downloads() const { return m_downloads; }
    void setDownloads(DownloadCubit* downloads);
    RemoteFileHandle file() const { return m_file; }
    void setFile(const RemoteFileHandle& file);
    QVariant fileVariant() const { return m_file.file ? QVariant::fromValue(m_file) : QVariant(); }
    void setFileVariant(const QVariant& file)
    {
        setFile(file.canConvert<RemoteFileHandle>() ? file.value<RemoteFileHandle>() : RemoteFileHandle());
    }

    Status status() const { return m_status; }
    double progress() const { return m_progress; }
    bool onDisk() const { return m_status == Status::Downloaded; }
    bool busy() const { return m_status == Status::Waiting || m_status == Status::Downloading; }

Q_SIGNALS:
    void downloadsChanged();
    void fileChanged();
    void changed();

private:
    void refresh();

    QPointer<DownloadCubit> m_downloads;
    RemoteFileHandle m_file;
    Status m_status = Status::NotDownloaded;
    double m_progress = -1;
    QMetaObject::Connection m_connection;
    QMetaObject::Connection m_serverConnection;
};

// A playlist's "Download All" as its page shows it: running or not, how far, and the end.
class PlaylistDownload : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DownloadCubit* downloads READ downloads WRITE setDownloads NOTIFY downloadsChanged)
    Q_PROPERTY(QString playlistId READ playlistId WRITE setPlaylistId NOTIFY playlistIdChanged)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(int total READ total NOTIFY changed)
    Q_PROPERTY(int finished READ finished NOTIFY changed) // arrived or failed
    Q_PROPERTY(int current READ current NOTIFY changed) // the N of "Downloading N of M"
public:
    using QObject::QObject;

    DownloadCubit* downloads() const { return m_downloads; }
    void setDownloads(DownloadCubit* downloads);
    QString playlistId() const { return m_playlistId; }
    void setPlaylistId(const QString& id);

    bool active() const { return m_total > 0; }
    int total() const { return m_total; }
    int finished() const { return m_finished; }
    int current() const { return std::min(m_finished + 1, m_total); }

Q_SIGNALS:
    void downloadsChanged();
    void playlistIdChanged();
    void changed();
    // The batch has nothing left to do.
    void ended(int downloaded, int failed);

private:
    void refresh();

    QPointer<DownloadCubit> m_downloads;
    QString m_playlistId;
    int m_total = 0;
    int m_finished = 0;
    QList<QMetaObject::Connection> m_connections;
};
