/*
 * Couples the controller and the session in both directions. Emitted controller states are
 * translated by playbackStateFor and pushed into the session, while session requests become
 * controller calls, some checked or converted on the way. No playback state is held here: a
 * relative seek starts from the controller's live position, and the session learns of changes only
 * through emitted states.
 */
#include "service/music/app_audio_handler.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <cmath>

using namespace std::chrono;

AppAudioHandler::AppAudioHandler(MusicPlayerController& controller, MediaSession& session, QObject* parent)
    : QObject(parent), m_controller(controller), m_session(session)
{
    connect(&m_controller, &MusicPlayerController::stateEmitted, this,
            [this](const ControllerStatePtr& s) { syncFromController(*s); });
    // The session asks for the live position through this function; the QPointer makes it answer 0
    // once the controller is gone.
    m_session.setPositionSource([controller = QPointer<MusicPlayerController>(&m_controller)] {
        return controller ? controller->currentPosition() : milliseconds(0);
    });
    connectCommands();
    // The signal tells only of later states, so the present one is pushed by hand.
    syncFromController(*m_controller.state());
}

void AppAudioHandler::connectCommands()
{
    MusicPlayerController* c = &m_controller;
    // The controller is the context object, so these connections end with it and the captured
    // pointer is not used afterwards.
    connect(&m_session, &MediaSession::playRequested, c, [c] { c->play(); });
    connect(&m_session, &MediaSession::pauseRequested, c, [c] { c->pause(); });
    connect(&m_session, &MediaSession::playPauseRequested, c, [c] { c->togglePlayPause(); });
    connect(&m_session, &MediaSession::stopRequested, c, [c] { c->stop(); });
    connect(&m_session, &MediaSession::nextRequested, c, [c] { c->next(); });
    connect(&m_session, &MediaSession::previousRequested, c, [c] { c->previous(); });
    connect(&m_session, &MediaSession::seekRequested, this, [this](qint64 ms) { seekBy(milliseconds(ms)); });
    connect(&m_session, &MediaSession::positionRequested, c, [c](qint64 ms) {
        const ControllerState& s = *c->state();
        // A position outside the current item is ignored.
        if (!s.mediaItem || ms < 0 || (s.mediaItem->duration.count() > 0 && ms > s.mediaItem->duration.count())) return;
        c->seek(milliseconds(ms));
    });
    // Fraction to whole percent: 0.456 gives 46, and 1.3 is held at 100.
    connect(&m_session, &MediaSession::volumeRequested, c,
            [c](double v) { c->setVolume(int(std::lround(std::clamp(v, 0.0, 1.0) * 100))); });
    connect(&m_session, &MediaSession::repeatModeRequested, c, [c](RepeatMode m) { c->setRepeatMode(m); });
    connect(&m_session, &MediaSession::shuffleRequested, c, [c](bool on) { c->setShuffle(on); });
    connect(&m_session, &MediaSession::raiseRequested, this, &AppAudioHandler::raiseWindows);
}

void AppAudioHandler::seekBy(milliseconds offset)
{
    const ControllerState& s = *m_controller.state();
    if (!s.mediaItem) return;
    // At 235 s of a 240 s song, +10 s gives 245 s and leads to the next song; at 5 s, -10 s gives
    // 0. A duration of 0 sets no end, so the seek goes ahead.
    const milliseconds target = std::max(milliseconds(0), m_controller.currentPosition() + offset);
    // Past the end of the song: the next one, as a media player's seek does.
    if (s.mediaItem->duration.count() > 0 && target >= s.mediaItem->duration) m_controller.next();
    else m_controller.seek(target);
}

void AppAudioHandler::raiseWindows()
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible()) continue;
        window->raise();
        window->requestActivate();
    }
}

MediaPlaybackState AppAudioHandler::playbackStateFor(const ControllerState& state)
{
    MediaPlaybackState p;
    p.controls = {MediaControl::skipToPrevious, state.isPlaying ? MediaControl::pause : MediaControl::play,
                  MediaControl::stop, MediaControl::skipToNext};
    p.systemActions = {MediaAction::seek, MediaAction::seekForward, MediaAction::seekBackward};
    // Positions in the controls list above: previous, play or pause, and next, leaving out stop at
    // 2. Reordering that list means changing these too.
    p.compactActionIndices = {0, 1, 3};
    p.processingState = state.processingState;
    p.playing = state.isPlaying;
    // An index of -1 means no current entry, and queueIndex then keeps its default.
    if (state.queueIndex >= 0) p.queueIndex = state.queueIndex;
    p.position = state.position;
    p.jumps = state.jumps;
    p.canGoNext = state.canGoNext();
    p.canGoPrevious = state.canGoPrevious();
    p.shuffle = state.shuffle;
    p.repeatMode = state.repeatMode;
    p.volume = state.volume / 100.0;
    return p;
}

void AppAudioHandler::syncFromController(const ControllerState& state)
{
    // The queue goes first, since the playback state carries an index into it.
    m_session.setQueue(state.queue);
    if (state.mediaItem) m_session.setMediaItem(*state.mediaItem);
    m_session.setPlaybackState(playbackStateFor(state));
}
