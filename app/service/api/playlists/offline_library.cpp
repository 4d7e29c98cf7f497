/*
 * Keeps server answers as JSON files in a folder per place and serves them when the server cannot
 * be reached. Answers enter through libraryAnswer and playlistAnswer, which drop stale ones, queue
 * successful ones for writing and let settle choose between answer and copy. Writes run on a
 * background thread, so reading and removing call finishWrites first. The offline flag follows the
 * outcome and drives the retry timer.
 */
#include "service/api/playlists/offline_library.h"

#include "app_context.h"
#include "model/record_text_reader.h"
#include "service/storage/server_storage.h"
#include "util/logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <nlohmann/json.hpp>

namespace {
constexpr qint64 kMaxCopyBytes = 256LL * 1024 * 1024; // beyond any real library: not read
const QString kLibraryFile = QStringLiteral("library.json");

QString digest(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Hashing gives a fixed-length name of hex digits, so an id containing slashes or other special
// characters still makes a valid file name.
QString playlistFile(const QString& playlistId) { return QStringLiteral("playlist-%1.json").arg(digest(playlistId)); }
} // namespace

OfflineLibrary::OfflineLibrary(const ServerStorage& storage, QObject* parent) : QObject(parent), m_storage(storage)
{
    // A single thread runs the writes in the order they were queued, so the newest copy of a file
    // is the one that stays.
    m_writer.setMaxThreadCount(1);
    m_retry.setInterval(30000);
    connect(&m_retry, &QTimer::timeout, this, &OfflineLibrary::retryDue);
}

OfflineLibrary* OfflineLibrary::create(QQmlEngine*, QJSEngine*)
{
    return AppContext::provide(AppContext::get().offlineLibrary);
}

void OfflineLibrary::setOffline(bool offline)
{
    if (offline == m_offline) return;
    m_offline = offline;
    // The timer repeats every 30 seconds while offline and stops once the flag clears.
    if (offline) m_retry.start();
    else m_retry.stop();
    Q_EMIT offlineChanged();
}

QString OfflineLibrary::userFolder() const { return m_storage.offlineDirectory(); }

void OfflineLibrary::write(const QString& folder, const QString& name, std::function<QByteArray()> text)
{
    if (folder.isEmpty()) return; // logged out: nothing is kept
    // The text is built inside the task, keeping serialization off the calling thread; all
    // captures are by value because the caller has returned by then. QSaveFile replaces the old
    // copy only on commit, so a failed write leaves that copy intact.
    m_writer.start([folder, name, text = std::move(text)] {
        const QByteArray bytes = text();
        QSaveFile file(folder + QLatin1Char('/') + name);
        if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
            !file.commit())
            qCWarning(lcLibrary) << "cannot keep the offline copy" << name << ":" << file.errorString();
    });
}

QByteArray OfflineLibrary::read(const QString& name)
{
    const QString folder = userFolder();
    if (folder.isEmpty()) return {};
    finishWrites();
    QFile file(folder + QLatin1Char('/') + name);
    // Missing, unopenable and oversized files all give empty bytes, which callers treat as no
    // copy. A file of exactly 268435456 bytes is still read.
    if (file.size() > kMaxCopyBytes || !file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

PlaylistFolderPtr OfflineLibrary::readTree()
{
    const QString folder = userFolder();
    if (folder.isEmpty()) return nullptr;
    // The cached tree counts only for the folder it came from; after a change of user or server
    // the file is read again.
    if (m_tree && m_treeFolder == folder) return m_tree;
    const QByteArray text = read(kLibraryFile);
    if (text.isEmpty()) return nullptr;
    try {
        m_tree = record_text::readPlaylistFolder(text);
        m_treeFolder = folder;
        return m_tree;
    } catch (const std::exception& e) {
        qCWarning(lcLibrary) << "the offline copy of the library cannot be read and is ignored:" << e.what();
        return nullptr;
    }
}

PlaylistPtr OfflineLibrary::readPlaylist(const QString& playlistId)
{
    const QByteArray text = read(playlistFile(playlistId));
    if (text.isEmpty()) return nullptr;
    try {
        PlaylistPtr playlist = record_text::readPlaylist(text);
        // The id inside the record must match the one asked for, so a wrong file never shows
        // another playlist's songs.
        if (playlist->id == playlistId) return playlist;
        qCWarning(lcLibrary) << "the offline copy of a playlist holds another playlist and is ignored";
    } catch (const std::exception& e) {
        qCWarning(lcLibrary) << "the offline copy of a playlist cannot be read and is ignored:" << e.what();
    }
    return nullptr;
}

// Only an unreachable server leads to the copy. An error such as a 404 still proves the server
// answers, so it is returned as it is and clears the flag. With no copy to offer, the original
// error goes back and the flag stays unchanged.
template <typename Ptr, typename ReadCopy>
Result<Ptr> OfflineLibrary::settle(Result<Ptr> fromServer, ReadCopy readCopy)
{
    if (!fromServer.isError() || !fromServer.error().isServerUnreachable()) {
        setOffline(false); // the server answered, whatever it said
        return fromServer;
    }
    Ptr copy = readCopy();
    if (!copy) return fromServer;
    setOffline(true);
    return Result<Ptr>::ok(std::move(copy));
}

void OfflineLibrary::keepLibrary(const Place& sentFor, const PlaylistFolderPtr& root)
{
    // An answer for a place that is no longer current must not replace the cached tree.
    if (!isCurrent(sentFor)) return;
    m_tree = root;
    m_treeFolder = sentFor.folder;
    // The records are immutable: the writing thread may read them.
    write(sentFor.folder, kLibraryFile, [root] { return QByteArray::fromStdString(root->toJson().dump()); });
}

Result<PlaylistFolderPtr> OfflineLibrary::libraryAnswer(const Place& sentFor, Result<PlaylistFolderPtr> fromServer)
{
    if (!isCurrent(sentFor)) return Result<PlaylistFolderPtr>::err(staleAnswerMessage());
    // Keeping comes before settle because the result is moved into it.
    if (fromServer.isOk()) keepLibrary(sentFor, fromServer.value());
    return settle(std::move(fromServer), [this] { return readTree(); });
}

Result<PlaylistPtr> OfflineLibrary::playlistAnswer(const Place& sentFor, const QString& playlistId,
                                                   Result<PlaylistPtr> fromServer)
{
    if (!isCurrent(sentFor)) return Result<PlaylistPtr>::err(staleAnswerMessage());
    if (fromServer.isOk())
        write(sentFor.folder, playlistFile(playlistId),
              [playlist = fromServer.value()] { return QByteArray::fromStdString(playlist->toJson().dump()); });
    return settle(std::move(fromServer), [this, &playlistId] { return readPlaylist(playlistId); });
}

void OfflineLibrary::removeCopy()
{
    // The cached tree goes too, or readTree would go on serving it without a file. Pending writes
    // come before the deletion, since a later one would create the folder again.
    m_tree.reset();
    m_treeFolder.clear();
    finishWrites();
    const QDir servers(m_storage.serversDirectory());
    // Covers every server's folder, not just the current one. A server without an offline folder
    // is no failure: removeRecursively returns true for a missing directory.
    for (const QString& server : servers.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString copies = servers.filePath(server) + QStringLiteral("/offline");
        if (!QDir(copies).removeRecursively()) qCWarning(lcLibrary) << "cannot remove the offline copy in" << copies;
    }
    setOffline(false);
}
