#include "service/music/app_audio_handler.h"

AppAudioHandler::AppAudioHandler(MusicPlayerController& controller, MediaSession& session, QObject* parent)
    : QObject(parent), m_controller(controller), m_session(session)
{
    connect(&m_controller, &MusicPlayerController::stateEmitted, this,
            [this](const ControllerStatePtr& s) { syncFromController(*s); });
    syncFromController(*m_controller.state());
}

MediaPlaybackState AppAudioHandler::playbackStateFor(const ControllerState& state)
{
    MediaPlaybackState p;
    p.controls = {MediaControl::skipToPrevious, state.isPlaying ? MediaControl::pause : MediaControl::play,
                  MediaControl::stop, MediaControl::skipToNext};
    p.systemActions = {MediaAction::seek, MediaAction::seekForward, MediaAction::seekBackward};
    p.compactActionIndices = {0, 1, 3};
    p.processingState = state.processingState;
    p.playing = state.isPlaying;
    if (state.queueIndex >= 0) p.queueIndex = state.queueIndex;
    p.position = state.position;
    return p;
}

void AppAudioHandler::syncFromController(const ControllerState& state)
{
    m_session.setQueue(state.queue);
    if (state.mediaItem) m_session.setMediaItem(*state.mediaItem);
    m_session.setPlaybackState(playbackStateFor(state));
}
