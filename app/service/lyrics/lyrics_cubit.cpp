/*
 * Keeps the lyrics state in step with the player. Player states go through onPlayerState, which
 * starts a load only when the song or its local path differs; load awaits the repository and
 * publishes the answer if its serial is still the latest. Position changes only move the current
 * line, which publish also recomputes for new lyrics.
 */
#include "service/lyrics/lyrics_cubit.h"

#include "app_context.h"
#include "service/lyrics/lyrics_repository.h"
#include "service/music/music_player_cubit.h"
#include "service/music/position_cubit.h"
#include "service/preferences/settings_repository.h"

#include <QPointer>

LyricsCubit::LyricsCubit(LyricsRepository& repository, MusicPlayerCubit& player, PositionCubit& position,
                         SettingsRepository& settings, QObject* parent)
    : Cubit(LyricsState{}, parent), m_repository(repository), m_player(player), m_position(position),
      m_settings(settings), m_shown(settings.lyricsShown())
{
    connect(&m_player, &CubitBase::stateChanged, this, &LyricsCubit::onPlayerState);
    connect(&m_position, &CubitBase::stateChanged, this, &LyricsCubit::updateCurrentLine);
    // A song may already be current when this object is made, and no signal would tell of it.
    onPlayerState();
}

LyricsCubit* LyricsCubit::create(QQmlEngine*, QJSEngine*) { return AppContext::provide(AppContext::get().lyricsCubit); }

void LyricsCubit::setShown(bool shown)
{
    if (shown == m_shown) return;
    m_shown = shown;
    m_settings.setLyricsShown(shown);
    Q_EMIT shownChanged();
}

void LyricsCubit::onPlayerState()
{
    const ControllerStatePtr& controller = m_player.controllerState();
    const SongPtr song = controller->currentSong;
    const QString songId = song ? song->id : QString();
    const QString localPath =
        controller->mediaItem ? controller->mediaItem->extras.value(QStringLiteral("localPath")).toString() : QString();
    if (songId == state().songId && localPath == m_localPath) return;
    m_localPath = localPath;
    // Raised before the check for no song, so an answer still on its way is also dropped when the
    // player has no song left.
    const quint64 serial = ++m_serial;
    if (!song) {
        publish(LyricsState{});
        return;
    }
    // The same song again from another file: what was found stays while the file is read.
    if (songId != state().songId || state().status == LyricsStatus::Missing)
        publish(LyricsState{LyricsStatus::Loading, songId, {}});
    load(serial, song, localPath);
}

QCoro::Task<> LyricsCubit::load(quint64 serial, SongPtr song, QString localPath)
{
    // The object may be gone when the await ends, so self is tested before m_serial is read.
    QPointer<LyricsCubit> self(this);
    Lyrics lyrics = co_await m_repository.lyricsFor(song, localPath);
    if (!self || serial != m_serial) co_return; // another song started meanwhile
    const LyricsStatus status = lyrics.isEmpty() ? LyricsStatus::Missing
        : lyrics.synced                          ? LyricsStatus::Synced
                                                 : LyricsStatus::Plain;
    // Not Loading means lyrics found earlier for this song are still shown; an empty answer leaves
    // them.
    if (status == LyricsStatus::Missing && state().status != LyricsStatus::Loading) co_return;
    publish(LyricsState{status, song->id, std::move(lyrics)});
}

void LyricsCubit::publish(LyricsState next)
{
    // QML rereads the lines on stateChanged, so they must be filled before emitState; the current
    // line is worked out from the new state and comes after.
    m_lines.clear();
    for (const LyricLine& line : next.lyrics.lines) m_lines.append(line.text);
    emitState(std::move(next));
    updateCurrentLine();
}

void LyricsCubit::updateCurrentLine()
{
    const int line = state().lyrics.lineAt(m_position.positionMs());
    if (line == m_currentLine) return;
    m_currentLine = line;
    Q_EMIT currentLineChanged();
}

QCoro::Task<> LyricsCubit::seekToLineTask(int index)
{
    const Lyrics& lyrics = state().lyrics;
    if (!lyrics.synced || index < 0 || index >= lyrics.lines.size()) co_return;
    // The start is read before the await suspends, so the reference is not used once the state may
    // have changed.
    co_await m_player.seekTask(std::chrono::milliseconds(lyrics.lines[index].startMs));
}

QCoro::QmlTask LyricsCubit::seekToLine(int index) { return seekToLineTask(index); }
