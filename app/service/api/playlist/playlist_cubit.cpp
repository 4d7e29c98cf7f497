/*
 * Runs playlist fetches for a page and publishes their progress as states. Each fetch takes a
 * ticket before it suspends and must pass the checks after resuming before it may emit its
 * outcome.
 */
#include "service/api/playlist/playlist_cubit.h"

#include "app_context.h"
#include "util/logging.h"

PlaylistCubit::PlaylistCubit(QObject* parent)
    : Cubit(PlaylistInitial{}, parent), m_repository(AppContext::get().playlistRepository)
{
}

PlaylistCubit::PlaylistCubit(PlaylistRepository& repository, QString playlistId, QObject* parent)
    : Cubit(PlaylistInitial{}, parent), m_repository(&repository), m_playlistId(std::move(playlistId))
{
}

void PlaylistCubit::setPlaylistId(const QString& playlistId)
{
    // Setting the id only stores and announces it; no fetch starts here.
    if (playlistId == m_playlistId) return;
    m_playlistId = playlistId;
    Q_EMIT playlistIdChanged();
}

QCoro::Task<> PlaylistCubit::fetchPlaylistContentsTask(QString playlistId)
{
    if (m_closed) co_return;
    if (!m_repository) {
        qCWarning(lcLibrary) << "no playlist repository: the contents cannot be loaded";
        co_return;
    }
    QPointer<PlaylistCubit> self(this);
    const quint64 ticket = m_latest.start();
    emitState(PlaylistLoading{});
    Result<PlaylistPtr> result = co_await m_repository->getPlaylistContents(playlistId);
    // self is tested first because the cubit may have been destroyed during the await, and
    // m_closed and m_latest are its members.
    if (!self || m_closed || !m_latest.apply(ticket)) co_return;
    if (result.isOk()) emitState(PlaylistLoaded{std::move(result).value()});
    else emitState(PlaylistError{result.error().toString()});
}
