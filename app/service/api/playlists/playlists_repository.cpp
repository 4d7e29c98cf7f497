#include "service/api/playlists/playlists_repository.h"

#include "model/record_text_reader.h"
#include "service/api/path_ids.h"
#include "service/api/playlists/offline_library.h"
#include "service/api/playlists/playlists_api.h"
#include "service/api/session_source.h"
#include "service/http/http_client.h"

#include <QUuid>

#include <type_traits>

namespace {
const char* const kNotLoggedIn = "User not logged in";

std::string utf8(const QString& text) { return text.toStdString(); }
QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
QString segment(const QString& id) { return QLatin1Char('/') + pathSegment(id); }
} // namespace

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsRepository::getRootPlaylistFolder()
{
    const std::optional<QString> user = m_session.loggedInUserId();
    if (!user) co_return Result<PlaylistFolderPtr>::err(QString::fromLatin1(kNotLoggedIn));
    Result<PlaylistFolderPtr> result = co_await m_api.getRootPlaylistFolder(*user);
    const bool reached = m_api.http().lastRequestReachedServer();
    if (m_offline && result.isOk()) {
        m_offline->saveTree(*result.value());
        m_offline->setOffline(false);
    } else if (m_offline && !reached) {
        if (PlaylistFolderPtr copy = m_offline->loadTree()) {
            m_offline->setOffline(true);
            co_return Result<PlaylistFolderPtr>::ok(copy);
        }
    }
    if (result.isError()) co_return Result<PlaylistFolderPtr>::err(result.error().toString());
    co_return result;
}

template <typename T>
QCoro::Task<Result<T>> PlaylistsRepository::send(Edit edit)
{
    const std::optional<QString> user = m_session.loggedInUserId();
    if (!user) co_return Result<T>::err(QString::fromLatin1(kNotLoggedIn));
    edit.ids.prepend(*user);
    const QString errorMessage = QString::fromLatin1(edit.errorMessage);
    if (const auto unusable = unusablePathId(edit.ids)) co_return Result<T>::err(errorMessage + *unusable);

    const HttpResult result = co_await m_api.http().send(
        edit.method, QStringLiteral("/api/users") + segment(*user) + edit.path, {}, std::move(edit.body));
    if (!result.ok() && m_offline && !m_api.http().lastRequestReachedServer()) {
        m_offline->setOffline(true);
        co_return Result<T>::err(OfflineLibrary::refusedEditMessage());
    }
    if (!result.ok()) co_return Result<T>::err(errorMessage + result.error().messageOrNull());
    const int status = result.response().status;
    if (!edit.success.contains(status))
        co_return Result<T>::err(QString::fromLatin1(edit.statusMessage) + QString::number(status));
    if constexpr (std::is_void_v<T>) {
        co_return Result<T>::ok();
    } else {
        try {
            co_return Result<T>::ok(record_text::readPlaylistFolder(result.response().body));
        } catch (const std::exception& e) {
            co_return Result<T>::err(errorMessage + QString::fromUtf8(e.what()));
        }
    }
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsRepository::createPlaylist(QString name, QString parentFolderId)
{
    nlohmann::ordered_json body;
    body["name"] = utf8(name);
    body["id"] = utf8(newId());
    body["parent_folder_id"] = utf8(parentFolderId);
    return send<PlaylistFolderPtr>({"POST",
                                    QStringLiteral("/playlists"),
                                    {},
                                    std::move(body),
                                    {201},
                                    "Failed to create playlist: ",
                                    "Error creating playlist: "});
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsRepository::createPlaylistFolder(QString name, QString parentFolderId)
{
    nlohmann::ordered_json body;
    body["name"] = utf8(name);
    body["id"] = utf8(newId());
    body["parent_folder_id"] = utf8(parentFolderId);
    return send<PlaylistFolderPtr>({"POST",
                                    QStringLiteral("/folders"),
                                    {},
                                    std::move(body),
                                    {201},
                                    "Failed to create playlist folder: ",
                                    "Error creating playlist folder: "});
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsRepository::renamePlaylist(QString playlistId, QString newName)
{
    return send<PlaylistFolderPtr>({"PATCH",
                                    QStringLiteral("/playlists") + segment(playlistId) + QStringLiteral("/rename"),
                                    {playlistId},
                                    nlohmann::ordered_json{{"name", utf8(newName)}},
                                    {200},
                                    "Failed to rename playlist: ",
                                    "Error renaming playlist: "});
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsRepository::renameFolder(QString folderId, QString newName)
{
    return send<PlaylistFolderPtr>({"PATCH",
                                    QStringLiteral("/folders") + segment(folderId) + QStringLiteral("/rename"),
                                    {folderId},
                                    nlohmann::ordered_json{{"name", utf8(newName)}},
                                    {200},
                                    "Failed to rename folder: ",
                                    "Error renaming folder: "});
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsRepository::movePlaylist(QString playlistId, QString newParentFolderId)
{
    return send<PlaylistFolderPtr>({"PATCH",
                                    QStringLiteral("/playlists") + segment(playlistId) + QStringLiteral("/move"),
                                    {playlistId},
                                    nlohmann::ordered_json{{"parent_folder_id", utf8(newParentFolderId)}},
                                    {200},
                                    "Failed to move playlist: ",
                                    "Error moving playlist: "});
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsRepository::moveFolder(QString folderId, QString newParentFolderId)
{
    return send<PlaylistFolderPtr>({"PATCH",
                                    QStringLiteral("/folders") + segment(folderId) + QStringLiteral("/move"),
                                    {folderId},
                                    nlohmann::ordered_json{{"parent_folder_id", utf8(newParentFolderId)}},
                                    {200},
                                    "Failed to move folder: ",
                                    "Error moving folder: "});
}

QCoro::Task<Result<void>> PlaylistsRepository::deletePlaylist(QString playlistId)
{
    return send<void>({"DELETE",
                       QStringLiteral("/playlists") + segment(playlistId),
                       {playlistId},
                       std::nullopt,
                       {200, 204},
                       "Failed to delete playlist: ",
                       "Error deleting playlist: "});
}

QCoro::Task<Result<void>> PlaylistsRepository::deleteFolder(QString folderId)
{
    return send<void>({"DELETE",
                       QStringLiteral("/folders") + segment(folderId),
                       {folderId},
                       std::nullopt,
                       {200, 204},
                       "Failed to delete folder: ",
                       "Error deleting folder: "});
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsRepository::addSongToPlaylist(QString playlistId, QString songId)
{
    return send<PlaylistFolderPtr>({"POST",
                                    QStringLiteral("/playlists") + segment(playlistId) + QStringLiteral("/songs"),
                                    {playlistId},
                                    nlohmann::ordered_json{{"song_id", utf8(songId)}},
                                    {200},
                                    "Failed to add song: ",
                                    "Error adding song to playlist: "});
}

QCoro::Task<Result<void>> PlaylistsRepository::removeSongFromPlaylist(QString playlistId, QString songId)
{
    return send<void>({"DELETE",
                       QStringLiteral("/playlists") + segment(playlistId) + QStringLiteral("/songs") + segment(songId),
                       {playlistId, songId},
                       std::nullopt,
                       {200, 204},
                       "Failed to remove song: ",
                       "Error removing song from playlist: "});
}
