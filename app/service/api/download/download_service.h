#pragma once

#include "model/song.h"
#include "service/api/download/download_index.h"
#include "service/api/download/download_repository.h"
#include "service/music/growing_file.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <QCoroTask>

#include <memory>
#include <optional>

class ServerStorage;
class TransferCancel;

// Owns every song-file transfer of the program: a queue in the order of asking, at most
// `kConcurrent` transfers at once, cancel (nothing stays on disk), and the progress of each
// file. Rows, "Download All" and the player's queue all ask it, and read each file's state
// from it by id. Batches ("Download All" of one playlist) are counted here too.
//
// Files are the current server's (ServerStorage): a file counts as on disk only in that
// server's download folder. A transfer writes to the folder of the server it was started for;
// when the server or the user changes, every transfer is cancelled (ids of one server mean
// nothing on another). A cancelled transfer keeps its place until it has ended, since one
// whose body has arrived whole is past stopping (it is being written to the disk): a new
// transfer of the same file waits for it, and a removal asked meanwhile takes the file away
// once it lands.
class DownloadService : public QObject {
    Q_OBJECT
public:
    static constexpr int kConcurrent = 2;
    // How much of a file must have arrived before it starts playing while it downloads.
    static constexpr qint64 kPlayableBytes = 64 * 1024;

    // What is happening to one file (on disk or not is asked separately: isOnDisk).
    enum class Status { Idle, Waiting, Downloading, Failed };

    struct FileState {
        Status status = Status::Idle;
        qint64 received = 0;
        qint64 total = -1; // -1 while the size is not known
        QString error; // the failure's text, for Failed
        std::optional<double> progress() const
        {
            if (status != Status::Downloading || total < 0) return std::nullopt;
            return total == 0 ? 1.0 : std::min(1.0, double(received) / double(total));
        }
    };

    struct Batch {
        int total = 0;
        int downloaded = 0;
        int failed = 0;
        QSet<QString> pending; // file ids still waiting or running
        bool active() const { return !pending.isEmpty(); }
    };

    // A file in the download folder, for the downloads page.
    struct StoredFile {
        QString fileName;
        QString title; // from the index; the file name when it has no entry
        QString artist; // empty when unknown
        qint64 bytes = 0;
    };

    // Removes what transfers of an earlier run left half-written in every server's folder.
    DownloadService(DownloadRepository& repository, const ServerStorage& storage, QObject* parent = nullptr);

    // The file is in the current server's download folder.
    bool isOnDisk(const RemoteFile& file) const;
    FileState fileState(const QString& fileId) const { return m_files.value(fileId).state; }
    // How many files wait or download.
    int pendingCount() const { return m_running + int(m_waiting.size()); }

    // Queues the file's download unless it is on disk, waiting or running. A failed file is
    // queued again.
    // `song` (optional) names the file in the downloads page.
    void enqueue(RemoteFilePtr file, SongPtr song = {});
    // A song to be heard now: the file goes ahead of every file waiting and starts as soon as
    // fewer than kConcurrent transfers run. Unless the listener asks for it too (enqueue), it is
    // the player's alone, and releasePlayback ends it. Nothing happens when it is on disk; one
    // already waiting moves to the head of the queue.
    void startForPlayback(RemoteFilePtr file, SongPtr song = {});
    // The player no longer waits for the file: a transfer started for the player alone is
    // cancelled (as by cancel); one the listener asked for goes on.
    void releasePlayback(const QString& fileId);
    // Starts the file for playback (startForPlayback) and waits until it can start playing: the file
    QCoro::Task<GrowingFilePtr> whenPlayable(RemoteFilePtr file, SongPtr song = {});
    // Resumes at the next change of any file (fileActivity).
    QCoro::Task<> nextActivity();
    // Queues the file when needed (or for playback, `now`: startForPlayback) and waits for it:
    // true once it is on disk.
    QCoro::Task<bool> ensureOnDisk(RemoteFilePtr file, bool now = false, SongPtr song = {});
    // Ends the file's transfer, or takes it out of the queue; forgets a failure. Nothing of it
    // stays on disk (a file already complete stays).
    void cancel(const QString& fileId);

    // Queues every song of `songs` whose first file is not on disk, as one batch named
    // `batchId` (a playlist id). Returns how many were queued.
    int downloadAll(const QString& batchId, const QList<SongPtr>& songs);
    // Cancels every file of the batch still waiting or running.
    void cancelBatch(const QString& batchId);
    std::optional<Batch> batch(const QString& batchId) const;

    // Removes a downloaded file (a transfer of it is cancelled first). Throws AppError when it
    // cannot.
    QCoro::Task<> remove(RemoteFilePtr file);
    // The same by the file's name in the download folder ("<id>.<format>").
    QCoro::Task<> removeStored(QString fileName);
    // Removes every downloaded file (transfers are cancelled first); returns how many could not
    // be removed.
    int removeAll();
    // The song files in the download folder, by name.
    QList<StoredFile> storedFiles();

Q_SIGNALS:
    // The file's state changed (queued, progress, finished, cancelled, removed).
    void fileChanged(const QString& fileId);
    // Anything happened to the file: its state changed, or bytes of its download arrived.
    void fileActivity(const QString& fileId);
    // A transfer ended: ok, or failed with `error`. Not sent for a cancelled one.
    void fileFinished(const QString& fileId, bool ok, const QString& error);
    // A file was removed from disk.
    void fileRemoved(const QString& fileId);
    // The set of files on disk changed.
    void storedFilesChanged();
    // The current server changed: every file's state may be another.
    void serverChanged();
    void batchChanged(const QString& batchId);
    // The batch has nothing left to do: how many of its files arrived and how many failed.
    void batchFinished(const QString& batchId, int downloaded, int failed);

private:
    struct File {
        RemoteFilePtr file;
        SongPtr song; // names the file in the index, when known
        FileState state;
        QString path; // while running: where it goes (the folder of the server it came from)
        QString indexPath; // while running: that folder's index
        std::shared_ptr<TransferCancel> cancel; // while running
        GrowingFilePtr growing; // while running: its body as it arrives
        double shownProgress = 0; // the progress last announced with fileChanged
        bool forPlayback = false; // asked for by the player alone
    };

    // A transfer cancelled while it runs, until it has ended (by its target path).
    struct Ending {
        std::shared_ptr<TransferCancel> cancel;
        bool discard = false; // removed meanwhile: a file that lands anyway is deleted
    };

    void pump();
    void onServerChanged();
    DownloadIndex& index(const QString& path);
    void start(const QString& fileId);
    QCoro::Task<> run(QString fileId, std::shared_ptr<TransferCancel> cancel);
    void onProgress(const QString& fileId, qint64 received, qint64 total);
    void settleBatches(const QString& fileId, std::optional<bool> ok);
    void setState(const QString& fileId, FileState state);

    DownloadRepository& m_repository;
    const ServerStorage& m_storage;
    DownloadIndex m_index; // of the folder last asked for
    QHash<QString, Ending> m_ending;
    QHash<QString, File> m_files; // by file id: every file waiting, running or failed
    QList<QString> m_waiting; // in the order of asking
    int m_running = 0;
    QHash<QString, Batch> m_batches;
};
