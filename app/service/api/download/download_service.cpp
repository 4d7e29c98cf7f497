#include "service/api/download/download_service.h"

#include "service/http/http_client.h"
#include "service/storage/server_storage.h"
#include "util/logging.h"
#include "util/shared_flight.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

DownloadService::DownloadService(DownloadRepository& repository, const ServerStorage& storage, QObject* parent)
    : QObject(parent), m_repository(repository), m_storage(storage)
{
    connect(this, &DownloadService::fileChanged, this, &DownloadService::fileActivity);
    connect(&m_storage, &ServerStorage::changed, this, &DownloadService::onServerChanged);
    // What an earlier run left half-written when it ended in the middle of a transfer.
    const QDir servers(m_storage.serversDirectory());
    for (const QString& server : servers.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir dir(servers.filePath(server) + QStringLiteral("/downloaded"));
        for (const QString& name : dir.entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden))
            dir.remove(name);
    }
}

bool DownloadService::isOnDisk(const RemoteFile& file) const
{
    const QString path = m_storage.songFilePath(file);
    return !path.isEmpty() && QFileInfo(path).isFile();
}

DownloadIndex& DownloadService::index(const QString& path)
{
    if (m_index.path() != path) m_index = DownloadIndex(path);
    return m_index;
}

void DownloadService::onServerChanged()
{
    // The transfers and failures are the earlier server's.
    const QStringList pending = m_files.keys();
    for (const QString& fileId : pending) cancel(fileId);
    Q_EMIT serverChanged();
    Q_EMIT storedFilesChanged();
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
        if (song && !it->song) it->song = std::move(song);
        it->forPlayback = false; // the listener wants it now, whatever the player does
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
    // A latch of its own for each wait: released once, by the first change after the call, on
    // a later turn of the event loop. The service's end ends the wait at once (the callers
    // see that it is gone).
    auto latch = std::make_shared<FlightLatch>();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &DownloadService::fileActivity, latch.get(), [latch, connection] {
        QObject::disconnect(*connection);
        latch->release();
    });
    connect(this, &QObject::destroyed, latch.get(), &FlightLatch::abandon);
    co_await latch->wait();
}

QCoro::Task<bool> DownloadService::ensureOnDisk(RemoteFilePtr file, bool now, SongPtr song)
{
    if (!file) co_return false;
    if (isOnDisk(*file)) co_return true;
    if (now) startForPlayback(file, song);
    else enqueue(file, song);
    QPointer<DownloadService> self(this);
    const QString fileId = file->id;
    // Until the file finishes, fails or is cancelled.
    while (self && m_files.contains(fileId) && m_files.value(fileId).state.status != Status::Failed)
        co_await nextActivity();
    co_return self&& isOnDisk(*file);
}

void DownloadService::startForPlayback(RemoteFilePtr file, SongPtr song)
{
    if (!file) return;
    auto it = m_files.find(file->id);
    if (it == m_files.end() || it->state.status == Status::Failed) {
        if (isOnDisk(*file)) return;
        enqueue(file, std::move(song));
        it = m_files.find(file->id);
        if (it == m_files.end()) return;
        it->forPlayback = true;
    }
    if (it->state.status != Status::Waiting) return; // running
    m_waiting.removeAll(file->id);
    m_waiting.prepend(file->id);
    pump();
}

void DownloadService::releasePlayback(const QString& fileId)
{
    const auto it = m_files.constFind(fileId);
    if (it != m_files.constEnd() && it->forPlayback) cancel(fileId);
}

QCoro::Task<GrowingFilePtr> DownloadService::whenPlayable(RemoteFilePtr file, SongPtr song)
{
    if (!file) co_return GrowingFilePtr();
    const auto whole = [this, &file] {
        auto done = std::make_shared<GrowingFile>(QString(), m_storage.songFilePath(*file));
        done->finish(true);
        return done;
    };
    if (isOnDisk(*file)) co_return whole();
    startForPlayback(file, std::move(song));
    QPointer<DownloadService> self(this);
    const QString fileId = file->id;
    while (self) {
        if (isOnDisk(*file)) co_return whole();
        const auto it = m_files.constFind(fileId);
        if (it == m_files.constEnd() || it->state.status == Status::Failed) co_return GrowingFilePtr();
        const FileState& state = it->state;
        if (state.status == Status::Downloading && it->growing &&
            (state.received >= kPlayableBytes || (state.total >= 0 && state.received >= state.total)))
            co_return it->growing;
        co_await nextActivity();
    }
    co_return GrowingFilePtr();
}

void DownloadService::pump()
{
    for (qsizetype i = 0; m_running < kConcurrent && i < m_waiting.size();) {
        const QString fileId = m_waiting.at(i);
        // A cancelled transfer of the same file that has not ended yet goes first: the two
        // would share the partial file.
        const auto it = m_files.constFind(fileId);
        if (it != m_files.constEnd() && m_ending.contains(m_storage.songFilePath(*it->file))) {
            ++i;
            continue;
        }
        m_waiting.removeAt(i);
        start(fileId);
    }
}

void DownloadService::start(const QString& fileId)
{
    auto it = m_files.find(fileId);
    if (it == m_files.end() || it->state.status != Status::Waiting) return;
    if (isOnDisk(*it->file)) {
        // Landed meanwhile: a transfer cancelled too late to stop it.
        m_files.erase(it);
        Q_EMIT fileChanged(fileId);
        Q_EMIT fileFinished(fileId, true, QString());
        settleBatches(fileId, true);
        return;
    }
    auto cancel = std::make_shared<TransferCancel>();
    it->cancel = cancel;
    const QString target = m_storage.songFilePath(*it->file);
    it->path = target;
    it->indexPath = m_storage.downloadIndexFile();
    it->growing = std::make_shared<GrowingFile>(HttpClient::partialPathOf(target), target);
    ++m_running;
    FileState state;
    state.status = Status::Downloading;
    setState(fileId, state);
    run(fileId, cancel); // not awaited: it reports through the signals
}

QCoro::Task<> DownloadService::run(QString fileId, std::shared_ptr<TransferCancel> cancel)
{
    const File entry = m_files.value(fileId);
    const GrowingFilePtr growing = entry.growing;
    QPointer<DownloadService> self(this);
    QString error;
    bool ok = false;
    try {
        // A named callback: a lambda written inside the co_await expression would be a
        // temporary of it, which g++ 12 destroys twice.
        const DownloadRepository::Progress progress = [self, fileId](qint64 received, qint64 total) {
            if (self) self->onProgress(fileId, received, total);
        };
        co_await m_repository.downloadFile(entry.file, entry.path, progress, cancel.get());
        ok = true;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    const bool landed = ok && !entry.path.isEmpty() && QFileInfo(entry.path).isFile();
    // Whoever plays the file as it arrives learns how it ended.
    if (growing) growing->finish(landed);
    if (!self) co_return;
    --m_running;
    bool discard = false;
    if (const auto ending = m_ending.constFind(entry.path); ending != m_ending.constEnd() && ending->cancel == cancel) {
        discard = ending->discard;
        m_ending.erase(ending);
    }
    auto it = m_files.find(fileId);
    if (cancel->cancelled() || it == m_files.end() || it->cancel != cancel) {
        // Cancelled: cancel() has already forgotten the file. One that was complete before the
        // cancel could stop it stays, a finished download like any other, unless it was
        // removed meanwhile.
        bool arrived = landed;
        if (arrived && discard) arrived = !QFile::remove(entry.path);
        if (arrived && entry.song)
            index(entry.indexPath).put(entry.file->fileName(), {entry.song->title, entry.song->artist});
        Q_EMIT fileChanged(fileId); // one transfer fewer
        if (arrived || discard) Q_EMIT storedFilesChanged();
        pump();
        co_return;
    }
    if (ok) {
        if (entry.song) index(entry.indexPath).put(entry.file->fileName(), {entry.song->title, entry.song->artist});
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
    if (it->growing) it->growing->setProgress(received, total);
    // At most one report per whole percent since the last one (and the last one): each
    // reaches every row on screen, while the body arrives in thousands of small pieces.
    const std::optional<double> now = it->state.progress();
    const bool worth = knewTotal != (total >= 0) ||
        (now && (*now >= 1.0 || *now - it->shownProgress >= 0.01 || *now < it->shownProgress));
    if (worth) it->shownProgress = now.value_or(0.0);
    Q_EMIT fileActivity(fileId); // (a listener may cancel the file: `it` is not used after it)
    if (worth && m_files.contains(fileId)) Q_EMIT fileChanged(fileId);
}

void DownloadService::cancel(const QString& fileId)
{
    auto it = m_files.find(fileId);
    if (it == m_files.end()) return;
    const std::shared_ptr<TransferCancel> running = it->cancel;
    if (running && !it->path.isEmpty()) m_ending.insert(it->path, Ending{running});
    m_files.erase(it);
    m_waiting.removeAll(fileId);
    if (running) running->cancel(); // the transfer ends and leaves nothing behind, or lands whole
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
    QList<SongPtr> queued;
    for (const SongPtr& song : songs) {
        if (!song || song->songFiles.isEmpty()) continue;
        const RemoteFilePtr file = song->songFiles.first();
        if (batch.pending.contains(file->id) || !file->hasSafeLocalName() || isOnDisk(*file)) continue;
        batch.pending.insert(file->id);
        ++batch.total;
        queued.append(song);
    }
    const int total = batch.total;
    if (!batch.active()) m_batches.remove(batchId);
    Q_EMIT batchChanged(batchId);
    // (After the batch is whole: a file that fails at once must find it.)
    for (const SongPtr& song : queued) enqueue(song->songFiles.first(), song);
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
    const QString path = m_storage.songFilePath(*file);
    cancel(file->id);
    if (const auto ending = m_ending.find(path); ending != m_ending.end()) ending->discard = true;
    const QString indexPath = m_storage.downloadIndexFile();
    co_await m_repository.deleteFile(path);
    index(indexPath).remove(file->fileName());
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
    const QString downloads = m_storage.downloadDirectory();
    if (downloads.isEmpty()) return 0;
    for (auto ending = m_ending.begin(); ending != m_ending.end(); ++ending)
        if (QFileInfo(ending.key()).absolutePath() == downloads) ending->discard = true;
    int failed = 0;
    QDir folder(downloads);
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
    index(m_storage.downloadIndexFile()).clear();
    Q_EMIT storedFilesChanged();
    return failed;
}

QList<DownloadService::StoredFile> DownloadService::storedFiles()
{
    QList<StoredFile> out;
    const QString downloads = m_storage.downloadDirectory();
    if (downloads.isEmpty()) return out;
    DownloadIndex& names = index(m_storage.downloadIndexFile());
    for (const QFileInfo& info : QDir(downloads).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        // The body of a transfer under way (".<id>.<format>.part"), where names starting with
        // a dot are not hidden.
        if (info.fileName().startsWith(QLatin1Char('.'))) continue;
        StoredFile stored;
        stored.fileName = info.fileName();
        stored.bytes = info.size();
        if (const DownloadIndex::Entry* entry = names.find(stored.fileName)) {
            stored.title = entry->title;
            stored.artist = entry->artist;
        } else {
            stored.title = stored.fileName;
        }
        out.append(stored);
    }
    return out;
}
