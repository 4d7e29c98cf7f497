#include "service/api/playlists/offline_library.h"

#include "app_context.h"
#include "model/record_text_reader.h"
#include "service/api/session_source.h"
#include "service/storage/app_folders.h"
#include "util/logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <nlohmann/json.hpp>

namespace {
constexpr qint64 kMaxCopyBytes = 256LL * 1024 * 1024; // beyond any real library: not read

QString digest(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}
} // namespace

OfflineLibrary::OfflineLibrary(const AppFolders& folders, const SessionSource& session, ServerAddress serverAddress,
                               QObject* parent)
    : QObject(parent), m_folders(folders), m_session(session), m_serverAddress(std::move(serverAddress))
{
    m_retry.setInterval(30000);
    connect(&m_retry, &QTimer::timeout, this, &OfflineLibrary::retryDue);
    currentFolder();
}

OfflineLibrary* OfflineLibrary::create(QQmlEngine*, QJSEngine*)
{
    return AppContext::provide(AppContext::get().offlineLibrary);
}

void OfflineLibrary::setOffline(bool offline)
{
    if (offline == m_offline) return;
    m_offline = offline;
    if (offline) m_retry.start();
    else m_retry.stop();
    Q_EMIT offlineChanged();
}

QString OfflineLibrary::currentFolder()
{
    const std::optional<QString> user = m_session.loggedInUserId();
    if (!user) return QString();
    m_lastFolder = m_folders.dataDirectory() + QLatin1Char('/') + digest(m_serverAddress() + QLatin1Char('\n') + *user);
    return m_lastFolder;
}

bool OfflineLibrary::write(const QString& name, const QByteArray& text)
{
    const QString folder = currentFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) return false;
    QSaveFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        qCWarning(lcLibrary) << "cannot keep the offline copy" << name << ":" << file.errorString();
        return false;
    }
    return true;
}

QByteArray OfflineLibrary::read(const QString& name)
{
    const QString folder = currentFolder();
    if (folder.isEmpty()) return {};
    QFile file(folder + QLatin1Char('/') + name);
    if (file.size() > kMaxCopyBytes || !file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void OfflineLibrary::saveTree(const PlaylistFolder& root)
{
    write(QStringLiteral("library.json"), QByteArray::fromStdString(root.toJson().dump()));
}

PlaylistFolderPtr OfflineLibrary::loadTree()
{
    const QByteArray text = read(QStringLiteral("library.json"));
    if (text.isEmpty()) return nullptr;
    try {
        return record_text::readPlaylistFolder(text);
    } catch (const std::exception& e) {
        qCWarning(lcLibrary) << "the offline copy of the library is damaged and is ignored:" << e.what();
        return nullptr;
    }
}

void OfflineLibrary::savePlaylist(const Playlist& playlist)
{
    write(QStringLiteral("playlist-") + digest(playlist.id) + QStringLiteral(".json"),
          QByteArray::fromStdString(playlist.toJson().dump()));
}

PlaylistPtr OfflineLibrary::loadPlaylist(const QString& playlistId)
{
    const QByteArray text = read(QStringLiteral("playlist-") + digest(playlistId) + QStringLiteral(".json"));
    if (text.isEmpty()) return nullptr;
    try {
        PlaylistPtr playlist = record_text::readPlaylist(text);
        return playlist && playlist->id == playlistId ? playlist : nullptr;
    } catch (const std::exception& e) {
        qCWarning(lcLibrary) << "the offline copy of a playlist is damaged and is ignored:" << e.what();
        return nullptr;
    }
}

void OfflineLibrary::forgetLastUser()
{
    setOffline(false);
    if (m_lastFolder.isEmpty()) return;
    QDir(m_lastFolder).removeRecursively();
    m_lastFolder.clear();
}
