/*
 * Carries player state from the controller to QML, and requests from QML back to the controller.
 * Each state the controller emits replaces the cubit's own, and the queue signal follows only when
 * the list differs. Requests to play a playlist pass through startQueue, and its pick argument
 * tells the controller whether the listener named the song. Failures arrive by two paths, a
 * controller signal and an exception out of playSong, and both end in playFailed.
 */
#include "service/music/music_player_cubit.h"

#include "app_context.h"
#include "util/error_text.h"
#include "util/logging.h"

#include <QPointer>
#include <QRandomGenerator>

QVariantMap PlayerState::toVariant() const
{
    const ControllerState& s = *controllerState;
    QVariant currentSong;
    if (s.currentSong) {
        currentSong = QVariantMap{{QStringLiteral("id"), s.currentSong->id},
                                  {QStringLiteral("title"), s.currentSong->title},
                                  {QStringLiteral("artist"), s.currentSong->artist},
                                  {QStringLiteral("albumTitle"), s.currentSong->albumTitle},
                                  {QStringLiteral("albumId"), s.currentSong->albumId}};
    }
    // Every key is present in every state: without a song or media item its value is an invalid
    // QVariant, and the duration is 0. Any processing state other than ready reads as "idle".
    return {{QStringLiteral("currentSong"), currentSong},
            {QStringLiteral("song"), QVariant::fromValue(SongHandle(s.currentSong))},
            {QStringLiteral("mediaItem"), s.mediaItem ? QVariant(s.mediaItem->toVariant()) : QVariant()},
            {QStringLiteral("duration"), s.mediaItem ? qint64(s.mediaItem->duration.count()) : qint64(0)},
            {QStringLiteral("position"), qint64(s.position.count())},
            {QStringLiteral("isPlaying"), s.isPlaying},
            {QStringLiteral("queueIndex"), s.queueIndex},
            {QStringLiteral("processingState"),
             s.processingState == ProcessingState::ready ? QStringLiteral("ready") : QStringLiteral("idle")},
            {QStringLiteral("artwork"), s.artworkData.toVariant()}};
}

// The base starts from the controller's present state, so the getters, which dereference the state
// pointer without a test, have one to read before the first signal.
MusicPlayerCubit::MusicPlayerCubit(MusicPlayerController& controller, QObject* parent)
    : Cubit(PlayerState{controller.state()}, parent), m_controller(controller)
{
    connect(&m_controller, &MusicPlayerController::stateEmitted, this, &MusicPlayerCubit::onControllerState);
    connect(&m_controller, &MusicPlayerController::skipped, this, &MusicPlayerCubit::skipped);
    connect(&m_controller, &MusicPlayerController::chosenSongFailed, this,
            [this](const QString& title, const QString& reason) {
                // Both texts go into one arg call, which replaces them in a single pass, so a
                // title that itself contains "%2" is left as it is.
                Q_EMIT playFailed(QStringLiteral("Could not play \"%1\": %2.").arg(title, reason));
            });
}

void MusicPlayerCubit::onControllerState(ControllerStatePtr s)
{
    // This refers into the old state, so the comparison has to be finished before emitState
    // replaces that state and s is moved from.
    const QList<MediaItem>& before = controllerState()->queue;
    // Copies of one list share their data: a new list is a new block or a new length.
    const bool queueChanged = before.constData() != s->queue.constData() || before.size() != s->queue.size();
    emitState(PlayerState{std::move(s)});
    // Sent after the new state is in place, so a view that answers by reading queue() gets the new
    // list. The local variable hides the signal's name, hence the this->.
    if (queueChanged) Q_EMIT this->queueChanged();
}

QVariantList MusicPlayerCubit::queue() const
{
    QVariantList items;
    for (const MediaItem& item : controllerState()->queue) items.append(item.toVariant());
    return items;
}

QCoro::Task<> MusicPlayerCubit::startQueue(const PlaylistRef& playlist, int index, MusicPlayerController::Pick pick)
{
    // An invalid playlist gives an empty queue, which starts nothing.
    return m_controller.playQueue(playlist.valid() ? playlist.playlist()->songs : QList<SongPtr>(), index, pick);
}

QCoro::QmlTask MusicPlayerCubit::playQueue(const PlaylistRef& playlist, int index)
{
    return startQueue(playlist, index, MusicPlayerController::Pick::Listener);
}

QCoro::QmlTask MusicPlayerCubit::playAll(const PlaylistRef& playlist, bool shuffled)
{
    const int count = playlist.songCount();
    // Set before the queue starts, since PlayQueue::of takes shuffle from the choices it is given
    // and not from its caller.
    m_controller.setShuffle(shuffled);
    // bounded(count) yields 0 to count - 1, so 12 songs give an index from 0 to 11. An empty
    // playlist skips the draw and passes 0.
    const int index = shuffled && count > 0 ? int(QRandomGenerator::global()->bounded(count)) : 0;
    return startQueue(playlist, index, MusicPlayerController::Pick::Queue);
}

void MusicPlayerCubit::cycleRepeatMode()
{
    switch (repeatMode()) {
    case RepeatMode::Off: m_controller.setRepeatMode(RepeatMode::All); break;
    case RepeatMode::All: m_controller.setRepeatMode(RepeatMode::One); break;
    case RepeatMode::One: m_controller.setRepeatMode(RepeatMode::Off); break;
    }
}

MusicPlayerCubit* MusicPlayerCubit::create(QQmlEngine*, QJSEngine*)
{
    return AppContext::provide(AppContext::get().musicPlayerCubit);
}

QCoro::QmlTask MusicPlayerCubit::playSong(const SongHandle& song) { return playSongForScreens(song.song); }

QCoro::Task<bool> MusicPlayerCubit::playSongForScreens(SongPtr song)
{
    // A null handle completes with false and no playFailed, as there is no title to name.
    if (!song) co_return false;
    // The cubit may be destroyed while the controller works. After the wait only locals and the
    // song, held by value in the coroutine, are used until self has been tested.
    QPointer<MusicPlayerCubit> self(this);
    QString reason;
    try {
        co_await m_controller.playSong(song);
        co_return true;
    } catch (const std::exception& e) {
        // The log gets the raw error text, while the listener gets the version ErrorText prepares.
        qCWarning(lcPlayer) << "cannot play" << song->id << ":" << e.what();
        reason = ErrorText::forDisplay(QString::fromUtf8(e.what()));
    }
    if (self) Q_EMIT playFailed(QStringLiteral("Could not play \"%1\": %2").arg(song->title, reason));
    co_return false;
}
