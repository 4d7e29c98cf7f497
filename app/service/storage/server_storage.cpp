/*
 * Works out the current server's folder from the address and the logged-in user, and moves files
 * there when they lie under an older name. Each path is computed afresh through key(), folder()
 * and below(), so the one thing remembered is the key last announced. refresh() compares against
 * that key, claims files waiting for this address and then emits `changed`. Both the claim and
 * moveEarlierLayout() rely on moveInto(), which merges folders without overwriting.
 */
#include "service/storage/server_storage.h"

#include "model/remote_file.h"
#include "service/api/session_source.h"
#include "service/storage/app_folders.h"
#include "util/logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {
// moveEarlierLayout() finds old offline folders by this full 64-digit text, and keys use its first
// half, so a change of form would lose track of both.
QString sha256Hex(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Moves `from` to `to` by renames: the whole folder in one step when `to` does not exist,
// else entry by entry, folders met on both sides merged the same way. An entry whose name is
// taken at `to` stays where it was. Returns true when nothing was left behind (`from` is gone).
bool moveInto(const QString& from, const QString& to)
{
    const QFileInfo source(from);
    // Nothing to move counts as moved. A link whose target is gone does not "exist", yet it still
    // has to be moved.
    if (!source.exists() && !source.isSymLink()) return true;
    if (!QFileInfo::exists(to) && QDir().mkpath(QFileInfo(to).absolutePath()) && QDir().rename(from, to)) return true;
    if (!source.isDir() || !QFileInfo(to).isDir()) {
        qCWarning(lcApp) << "cannot move" << from << "to" << to << ": the name is taken";
        return false;
    }
    bool all = true;
    const QDir folder(from);
    // Hidden is needed for names such as ".index.json", System for links whose target is gone.
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() && !entry.isSymLink()) {
            // The call stands before `&& all`, so one entry left behind does not keep later
            // folders from being moved.
            all = moveInto(entry.absoluteFilePath(), target) && all;
        } else if (QFileInfo::exists(target) || QFileInfo(target).isSymLink() ||
                   !QFile::rename(entry.absoluteFilePath(), target)) {
            qCWarning(lcApp) << "cannot move" << entry.absoluteFilePath() << "to" << target;
            all = false;
        }
    }
    // Reached with `all` true the folder should be empty; rmdir refuses if something has appeared
    // in it meanwhile.
    return all && QDir().rmdir(from);
}
} // namespace

ServerStorageKey ServerStorageKey::of(const QString& address, const QString& userId)
{
    return ServerStorageKey(sha256Hex(normalisedAddress(address) + QLatin1Char('\n') + userId).left(32));
}

QString ServerStorageKey::normalisedAddress(const QString& address)
{
    const QString trimmed = address.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return trimmed;
    const QString scheme = url.scheme().toLower();
    QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']'); // IPv6
    int port = url.port();
    if ((scheme == QLatin1String("http") && port == 80) || (scheme == QLatin1String("https") && port == 443)) port = -1;
    static const QRegularExpression slashes(QStringLiteral("/{2,}"));
    QString path = url.path(QUrl::FullyEncoded).replace(slashes, QStringLiteral("/"));
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    return scheme + QStringLiteral("://") + host + (port >= 0 ? QLatin1Char(':') + QString::number(port) : QString()) +
        path;
}

ServerStorage::ServerStorage(const AppFolders& folders, const SessionSource& session, ServerAddress serverAddress,
                             QObject* parent)
    : QObject(parent), m_folders(folders), m_session(session), m_serverAddress(std::move(serverAddress))
{
    // Counts as already announced, so the first refresh() emits nothing unless the key has changed
    // since. This already calls `serverAddress` and the session, so both must be usable at
    // construction.
    m_announced = key();
}

std::optional<ServerStorageKey> ServerStorage::key() const
{
    const QString address = m_serverAddress();
    if (address.trimmed().isEmpty()) return std::nullopt;
    const std::optional<QString> user = m_session.loggedInUserId();
    if (!user) return std::nullopt;
    return ServerStorageKey::of(address, *user);
}

QString ServerStorage::serversDirectory() const { return m_folders.dataDirectory() + QStringLiteral("/servers"); }

QString ServerStorage::folderOf(const ServerStorageKey& key) const
{
    return serversDirectory() + QLatin1Char('/') + key.text();
}

QString ServerStorage::folder() const
{
    const std::optional<ServerStorageKey> current = key();
    return current ? folderOf(*current) : QString();
}

QString ServerStorage::below(const QString& name) const
{
    const QString base = folder();
    // Without this check an empty base would give a path such as "/downloaded", at the root of the
    // file system.
    return base.isEmpty() ? QString() : base + QLatin1Char('/') + name;
}

QString ServerStorage::songFilePath(const RemoteFile& file) const
{
    const QString downloads = downloadDirectory();
    if (downloads.isEmpty() || !file.hasSafeLocalName()) return QString();
    return downloads + QLatin1Char('/') + file.fileName();
}

void ServerStorage::refresh()
{
    const std::optional<ServerStorageKey> current = key();
    // Keys are compared, not addresses: another spelling of the same address emits nothing.
    if (current == m_announced) return;
    // Files move before the signal, so that listeners find them in the new folder. The key is
    // stored before it too, so a refresh() called by a listener returns at once.
    claimAddressFolder();
    m_announced = current;
    Q_EMIT changed();
}

void ServerStorage::claimAddressFolder()
{
    const QString address = m_serverAddress();
    const std::optional<QString> user = m_session.loggedInUserId();
    // An empty user id would make the unclaimed folder and the user's folder the same one.
    if (address.trimmed().isEmpty() || !user || user->isEmpty()) return;
    const QString unclaimed = folderOf(ServerStorageKey::of(address, QString()));
    if (QFileInfo(unclaimed).isDir()) moveInto(unclaimed, folderOf(ServerStorageKey::of(address, *user)));
}

// Emits no `changed`, since the key stays the same: a reader that has already looked in the folder
// is not told of the files that arrive.
void ServerStorage::moveEarlierLayout()
{
    const QString data = m_folders.dataDirectory();
    const QString address = m_serverAddress();
    const std::optional<QString> user = m_session.loggedInUserId();
    const QString oldDownloads = data + QStringLiteral("/downloaded");
    const QString oldOffline = data + QStringLiteral("/offline");
    const QStringList oldCovers{data + QStringLiteral("/album_covers_hq"), data + QStringLiteral("/album_covers_lq")};
    const bool anything = QFileInfo::exists(oldDownloads) || QFileInfo::exists(oldOffline) ||
        QFileInfo::exists(oldCovers[0]) || QFileInfo::exists(oldCovers[1]);
    if (!anything) return;
    if (address.trimmed().isEmpty()) {
        qCInfo(lcApp) << "files of an earlier version wait for a server address to be filed under";
        return;
    }
    // Nobody logged in: the address's own folder, taken over by the first log-in there.
    const QString target = folderOf(ServerStorageKey::of(address, user.value_or(QString())));
    qCInfo(lcApp) << "moving the files of an earlier version to" << target;

    const QString index = target + QStringLiteral("/downloaded/.index.json");
    moveInto(oldDownloads, target + QStringLiteral("/downloaded"));
    // The index has just travelled inside "downloaded"; now it is lifted out and renamed, as that
    // folder is for song files alone.
    if (QFileInfo::exists(index)) moveInto(index, target + QStringLiteral("/download-index.json"));
    for (const QString& covers : oldCovers) moveInto(covers, target + QLatin1Char('/') + QFileInfo(covers).fileName());
    if (!QFileInfo::exists(oldOffline)) return;
    // The offline copies were kept by the SHA-256 of the address as stored and the user.
    if (user)
        moveInto(oldOffline + QLatin1Char('/') + sha256Hex(address + QLatin1Char('\n') + *user),
                 target + QStringLiteral("/offline"));
    // With nobody logged in nothing was taken out above, so the whole old folder goes.
    if (!QDir(oldOffline).removeRecursively()) qCWarning(lcApp) << "cannot remove" << oldOffline;
}
