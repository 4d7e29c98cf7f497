#include "service/api/download/download_service.h"

#include "service/http/http_client.h"
#include "util/app_error.h"
#include "util/logging.h"
#include "util/shared_flight.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <QCoroSignal>

DownloadService::DownloadService(DownloadRepository& repository, QObject* parent)
    : QObject(parent), m_repository(repository), m_index(repository.folders().downloadDirectory())
{
    // What an earlier run left half-written when it ended in the middle of a transfer.
    QDir folder(folders().downloadDirectory());
    for (const QString& name : folder.entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden))
        folder.remove(name);
    connect(this, &DownloadService::fileChanged, this, &DownloadService::fileActivity);
}

void DownloadService::setState(const QString& fileId, FileState state)
{
    auto it = m_files.find(fileId);
    if (it == m_files.end()) return;
    it->state = std::move(state);
    Q_EMIT fileChanged(fileId);
}

void DownloadService::enqueue(RemoteFilePtr file, SongPtr song)
{
    if (!file) return;
    auto it = m_files.find(file->id);
    if (it != m_files.end() && it->state.status != Status::Failed) {
        if (song && !it->song) it->song = song;
        return; // already waiting or running
    }
    if (isOnDisk(*file)) return;
    File entry;
    entry.file = file;
    entry.song = song ? song : (it != m_files.end() ? it->song : SongPtr());
    entry.state.status = Status::Waiting;
    m_files.insert(file->id, entry);
    m_waiting.append(file->id);
    Q_EMIT fileChanged(file->id);
    pump();
}

QCoro::Task<> DownloadService::nextActivity()
{
    // A latch of its own for each wait: released once, by the first change after the call.
    auto latch = std::make_shared<FlightLatch>();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &DownloadService::fileActivity, latch.get(), [latch, connection] {
        QObject::disconnect(*connection);
        latch->release();
    });
    co_await qCoro(latch.get(), &FlightLatch::released);
}

QCoro::Task<bool> DownloadService::ensureOnDisk(SongPtr song)
{
    if (!song || song->songFiles.isEmpty()) co_return false;
    const RemoteFilePtr file = song->songFiles.first();
    if (isOnDisk(*file)) co_return true;
    enqueue(file, song);
    QPointer<DownloadService> self(this);
    while (self && m_files.contains(file->id) && m_files.value(file->id).state.status != Status::Failed) {
        // Any change of this file: finished, failed, cancelled.
        co_await nextActivity();
    }
    co_return self&& isOnDisk(*file);
}

void DownloadService::pump()
{
    while (m_running < kConcurrent && !m_waiting.isEmpty()) start(m_waiting.takeFirst());
}

void DownloadService::start(const QString& fileId)
{
    auto it = m_files.find(fileId);
    if (it == m_files.end() || it->state.status != Status::Waiting) return;
    auto cancel = std::make_shared<TransferCancel>();
    it->cancel = cancel;
    ++m_running;
    FileState state;
    state.status = Status::Downloading;
    setState(fileId, state);
    run(fileId, cancel);
}

void DownloadService::startNow(RemoteFilePtr file, SongPtr song)
{
    if (!file) return;
    enqueue(file, song);
    if (fileState(file->id).status != Status::Waiting) return; // on disk, running, or refused
    m_waiting.removeAll(file->id);
    start(file->id);
}

QCoro::Task<QString> DownloadService::whenPlayable(RemoteFilePtr file, qint64 minBytes)
{
    const QString finished = folders().localPath(*file);
    const QString partial = HttpClient::partialPathOf(finished);
    QPointer<DownloadService> self(this);
    while (self) {
        if (isOnDisk(*file)) co_return finished;
        const FileState state = fileState(file->id);
        if (state.status == Status::Idle || state.status == Status::Failed) co_return QString();
        if (state.status == Status::Downloading &&
            (state.received >= minBytes || (state.total >= 0 && state.received >= state.total)))
            co_return partial;
        co_await nextActivity();
    }
    co_return QString();
}

QCoro::Task<> DownloadService::run(QString fileId, std::shared_ptr<TransferCancel> cancel)
{
    const File entry = m_files.value(fileId);
    QPointer<DownloadService> self(this);
    QString error;
    bool ok = false;
    try {
        // A named callback: a lambda written inside the co_await expression would be a
        // temporary of it, which g++ 12 destroys twice.
        const DownloadRepository::Progress progress = [self, fileId](qint64 received, qint64 total) {
            if (self) self->onProgress(fileId, received, total);
        };
        co_await m_repository.downloadFile(entry.file, progress, cancel.get());
        ok = true;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    --m_running;
    auto it = m_files.find(fileId);
    const bool current = it != m_files.end() && it->cancel == cancel;
    if (cancel->cancelled() || !current) {
        // Cancelled: cancel() has already forgotten the file. The file may be complete when
        // the cancel came too late to stop it; that is a finished download like any other.
        const bool arrived = ok && m_repository.folders().isOnDisk(*entry.file);
        if (arrived && entry.song) m_index.put(entry.file->fileName(), {entry.song->title, entry.song->artist});
        Q_EMIT fileChanged(fileId); // one transfer fewer
        if (arrived) Q_EMIT storedFilesChanged();
        pump();
        co_return;
    }
    if (ok) {
        if (entry.song) m_index.put(entry.file->fileName(), {entry.song->title, entry.song->artist});
        m_files.erase(it);
        Q_EMIT fileChanged(fileId);
        Q_EMIT fileFinished(fileId, true, QString());
        Q_EMIT storedFilesChanged();
    } else {
        qCInfo(lcHttp) << "download of file" << fileId << "failed:" << error;
        it->cancel.reset();
        FileState state;
        state.status = Status::Failed;
        state.error = error;
        setState(fileId, state);
        Q_EMIT fileFinished(fileId, false, error);
    }
    settleBatches(fileId, ok);
    pump();
}

void DownloadService::onProgress(const QString& fileId, qint64 received, qint64 total)
{
    auto it = m_files.find(fileId);
    if (it == m_files.end() || it->state.status != Status::Downloading) return;
    const bool knewTotal = it->state.total >= 0;
    it->state.received = received;
    it->state.total = total;
    Q_EMIT fileActivity(fileId);
    // At most one report per whole percent (and the last one): each reaches every row.
    const std::optional<double> now = it->state.progress();
    const bool worth = knewTotal != (total >= 0) ||
        (now && (*now >= 1.0 || *now - it->shownProgress >= 0.01 || *now < it->shownProgress));
    if (!worth) return;
    it->shownProgress = now.value_or(0.0);
    Q_EMIT fileChanged(fileId);
}

void DownloadService::cancel(const QString& fileId)
{
    auto it = m_files.find(fileId);
    if (it == m_files.end()) return;
    const std::shared_ptr<TransferCancel> running = it->cancel;
    m_files.erase(it);
    m_waiting.removeAll(fileId);
    if (running) running->cancel(); // the transfer ends and removes its partial file
    Q_EMIT fileChanged(fileId);
    settleBatches(fileId, std::nullopt);
    pump();
}

void DownloadService::settleBatches(const QString& fileId, std::optional<bool> ok)
{
    QStringList finished;
    for (auto it = m_batches.begin(); it != m_batches.end(); ++it) {
        if (!it->pending.remove(fileId)) continue;
        if (ok) ++(*ok ? it->downloaded : it->failed);
        else --it->total; // a cancelled file no longer counts
        Q_EMIT batchChanged(it.key());
        if (!it->active()) finished.append(it.key());
    }
    for (const QString& id : finished) {
        const Batch done = m_batches.take(id);
        Q_EMIT batchChanged(id);
        Q_EMIT batchFinished(id, done.downloaded, done.failed);
    }
}

int DownloadService::downloadAll(const QString& batchId, const QList<SongPtr>& songs)
{
    Batch& batch = m_batches[batchId];
    for (const SongPtr& song : songs) {
        if (!song || song->songFiles.isEmpty()) continue;
        const RemoteFilePtr file = song->songFiles.first();
        if (batch.pending.contains(file->id) || isOnDisk(*file) || !file->hasSafeLocalName()) continue;
        batch.pending.insert(file->id);
        ++batch.total;
        enqueue(file, song);
    }
    const int total = batch.total;
    if (!batch.active()) m_batches.remove(batchId);
    Q_EMIT batchChanged(batchId);
    return total;
}

void DownloadService::cancelBatch(const QString& batchId)
{
    const auto it = m_batches.constFind(batchId);
    if (it == m_batches.constEnd()) return;
    const QSet<QString> pending = it->pending;
    for (const QString& fileId : pending) cancel(fileId);
}

std::optional<DownloadService::Batch> DownloadService::batch(const QString& batchId) const
{
    const auto it = m_batches.constFind(batchId);
    if (it == m_batches.constEnd()) return std::nullopt;
    return *it;
}

QCoro::Task<> DownloadService::remove(RemoteFilePtr file)
{
    if (!file) co_return;
    cancel(file->id);
    co_await m_repository.deleteFile(file);
    m_index.remove(file->fileName());
    Q_EMIT fileChanged(file->id);
    Q_EMIT fileRemoved(file->id);
    Q_EMIT storedFilesChanged();
}

QCoro::Task<> DownloadService::removeStored(QString fileName)
{
    // The file of that name, as the record it came from would name it.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) co_return;
    co_await remove(std::make_shared<const RemoteFile>(fileName.left(dot), fileName.mid(dot + 1)));
}

int DownloadService::removeAll()
{
    const QStringList pending = m_files.keys();
    for (const QString& fileId : pending) cancel(fileId);
    int failed = 0;
    QDir folder(folders().downloadDirectory());
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        const QString name = info.fileName();
        if (!QFile::remove(info.absoluteFilePath())) {
            ++failed;
            continue;
        }
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0) {
            Q_EMIT fileChanged(name.left(dot));
            Q_EMIT fileRemoved(name.left(dot));
        }
    }
    m_index.clear();
    Q_EMIT storedFilesChanged();
    return failed;
}

QList<DownloadService::StoredFile> DownloadService::storedFiles()
{
    QList<StoredFile> out;
    // Hidden files are the index and the transfers in progress.
    QDir folder(folders().downloadDirectory());
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        // A transfer's body before it is moved into place, where the system names it.
        if (m_files.contains(info.fileName().section(QLatin1Char('.'), 0, 0)) &&
            info.fileName().count(QLatin1Char('.')) > 1)
            continue;
        StoredFile stored;
        stored.fileName = info.fileName();
        stored.bytes = info.size();
        if (const DownloadIndex::Entry* entry = m_index.find(stored.fileName)) {
            stored.title = entry->title;
            stored.artist = entry->artist;
        } else {
            stored.title = stored.fileName;
        }
        out.append(stored);
    }
    return out;
}
