#include "service/api/playlist/playlist_repository.h"

#include "app_context.h"
#include "service/api/playlist/playlist_api.h"
#include "service/api/playlists/offline_library.h"
#include "service/http/http_client.h"
#include "service/api/session_source.h"

PlaylistRepository* PlaylistRepository::create(QQmlEngine*, QJSEngine*)
{
    return AppContext::provide(AppContext::get().playlistRepository);
}

QCoro::Task<Result<PlaylistPtr>> PlaylistRepository::getPlaylistContents(QString playlistId)
{
    const std::optional<QString> user = m_session.loggedInUserId();
    if (!user) co_return Result<PlaylistPtr>::err(QStringLiteral("User not logged in"));
    Result<PlaylistPtr> result = co_await m_api.getPlaylistContents(*user, playlistId);
    const bool reached = m_api.http().lastRequestReachedServer();
    if (m_offline && result.isOk()) {
        m_offline->savePlaylist(*result.value());
        m_offline->setOffline(false);
    } else if (m_offline && !reached) {
        if (PlaylistPtr copy = m_offline->loadPlaylist(playlistId)) {
            m_offline->setOffline(true);
            co_return Result<PlaylistPtr>::ok(copy);
        }
    }
    if (result.isError()) co_return Result<PlaylistPtr>::err(result.error().toString());
    co_return result;
}
