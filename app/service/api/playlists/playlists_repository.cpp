/*
 * Puts two checks in front of the playlist API, a logged-in user and, where there is an offline
 * copy, being online, and keeps that copy in step with the server. The edits go through withUser,
 * which makes both checks before the API is called. The library read checks only the session
 * itself, because it must still be able to answer when the server cannot be reached. Where a tree
 * is filed, the place for it is taken before the request is sent and handed back with the answer.
 */
#include "service/api/playlists/playlists_repository.h"

#include "service/api/playlists/offline_library.h"
#include "service/api/playlists/playlists_api.h"
#include "service/api/session_source.h"

// `call` is taken by value and so lives in this coroutine's frame, which lets the edits pass a
// temporary lambda and return the task at once.
template <typename T, typename Call>
QCoro::Task<Result<T>> PlaylistsRepository::withUser(Call call)
{
    const std::optional<QString> user = m_session.loggedInUserId();
    // The session is tested first: with no user and offline at the same time, the caller gets
    // "User not logged in", not the offline refusal.
    if (!user) co_return Result<T>::err(QStringLiteral("User not logged in"));
    if (m_offline && m_offline->offline()) co_return Result<T>::err(OfflineLibrary::refusedEditMessage());
    co_return co_await call(*user);
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsRepository::getRootPlaylistFolder()
{
    const std::optional<QString> user = m_session.loggedInUserId();
    if (!user) co_return Result<PlaylistFolderPtr>::err(QStringLiteral("User not logged in"));
    // Taken before the co_await, since the place may be a different one by the time the answer
    // arrives.
    const std::optional<OfflineLibrary::Place> sentFor =
        m_offline ? std::optional(m_offline->place()) : std::nullopt; // the answer is filed there
    Result<PlaylistFolderPtr> result = co_await m_api.getRootPlaylistFolder(*user);
    // Runs on failures too, and before the error is turned into text below: the text alone no
    // longer carries the mark of an unreachable server.
    if (m_offline) result = m_offline->libraryAnswer(*sentFor, std::move(result));
    if (result.isError()) co_return Result<PlaylistFolderPtr>::err(result.error().toString());
    co_return result;
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsRepository::createPlaylist(QString name, QString parentFolderId)
{
    return withUser<PlaylistFolderPtr>([this, name, parentFolderId](QString user) {
        return m_api.createPlaylist(std::move(user), name, parentFolderId);
    });
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsRepository::createPlaylistFolder(QString name, QString parentFolderId)
{
    return withUser<PlaylistFolderPtr>([this, name, parentFolderId](QString user) {
        return m_api.createPlaylistFolder(std::move(user), name, parentFolderId);
    });
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsRepository::renamePlaylist(QString playlistId, QString newName)
{
    return withUser<PlaylistFolderPtr>([this, playlistId, newName](QString user) {
        return m_api.renamePlaylist(std::move(user), playlistId, newName);
    });
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsRepository::renameFolder(QString folderId, QString newName)
{
    return withUser<PlaylistFolderPtr>(
        [this, folderId, newName](QString user) { return m_api.renameFolder(std::move(user), folderId, newName); });
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsRepository::movePlaylist(QString playlistId, QString newParentFolderId)
{
    return withUser<PlaylistFolderPtr>([this, playlistId, newParentFolderId](QString user) {
        return m_api.movePlaylist(std::move(user), playlistId, newParentFolderId);
    });
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsRepository::moveFolder(QString folderId, QString newParentFolderId)
{
    return withUser<PlaylistFolderPtr>([this, folderId, newParentFolderId](QString user) {
        return m_api.moveFolder(std::move(user), folderId, newParentFolderId);
    });
}

QCoro::Task<Result<void>> PlaylistsRepository::deletePlaylist(QString playlistId)
{
    return withUser<void>(
        [this, playlistId](QString user) { return m_api.deletePlaylist(std::move(user), playlistId); });
}

QCoro::Task<Result<void>> PlaylistsRepository::deleteFolder(QString folderId)
{
    return withUser<void>([this, folderId](QString user) { return m_api.deleteFolder(std::move(user), folderId); });
}

QCoro::Task<Result<PlaylistFolderPtr>> PlaylistsRepository::addSongToPlaylist(QString playlistId, QString songId)
{
    const auto add = [this, playlistId, songId](QString user) {
        return m_api.addSongToPlaylist(std::move(user), playlistId, songId);
    };
    // withUser files nothing, so the place is noted here, before the request can suspend.
    const std::optional<OfflineLibrary::Place> sentFor = m_offline ? std::optional(m_offline->place()) : std::nullopt;
    Result<PlaylistFolderPtr> result = co_await withUser<PlaylistFolderPtr>(add);
    // Only this edit's tree may be filed, as it is the whole library. The Subsonic API answers a
    // create or a rename with subsonic::emptyRoot(), which would replace the kept library. A
    // refused or failed edit leaves the copy as it was.
    if (m_offline && result.isOk()) m_offline->keepLibrary(*sentFor, result.value());
    co_return result;
}

QCoro::Task<Result<void>> PlaylistsRepository::removeSongFromPlaylist(QString playlistId, QString songId)
{
    return withUser<void>([this, playlistId, songId](QString user) {
        return m_api.removeSongFromPlaylist(std::move(user), playlistId, songId);
    });
}
