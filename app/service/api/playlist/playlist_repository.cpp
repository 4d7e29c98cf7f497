/*
 * Adds the session's user and the offline copy around the playlist request.
 */
#include "service/api/playlist/playlist_repository.h"

#include "app_context.h"
#include "service/api/playlist/playlist_api.h"
#include "service/api/playlists/offline_library.h"
#include "service/api/session_source.h"

PlaylistRepository* PlaylistRepository::create(QQmlEngine*, QJSEngine*)
{
    return AppContext::provide(AppContext::get().playlistRepository);
}

QCoro::Task<Result<PlaylistPtr>> PlaylistRepository::getPlaylistContents(QString playlistId)
{
    const std::optional<QString> user = m_session.loggedInUserId();
    if (!user) co_return Result<PlaylistPtr>::err(QStringLiteral("User not logged in"));
    // The place is taken before the await, because the user or server may change while the request
    // is on its way.
    const std::optional<OfflineLibrary::Place> sentFor =
        m_offline ? std::optional(m_offline->place()) : std::nullopt; // the answer is filed there
    Result<PlaylistPtr> result = co_await m_api.getPlaylistContents(*user, playlistId);
    // This must precede the rewrapping below: the offline step inspects the error itself, whereas
    // the new Error is built from its text alone.
    if (m_offline) result = m_offline->playlistAnswer(*sentFor, playlistId, std::move(result));
    if (result.isError()) co_return Result<PlaylistPtr>::err(result.error().toString());
    co_return result;
}
