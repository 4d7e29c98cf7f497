#pragma once

#include "service/music/media_session.h"
#include "service/music/music_player_controller.h"

#include <QObject>

// Mirrors every state of the player controller into the media session: the queue, the current
// item (an absent one leaves the previous item shown) and the playback state. One way only.
class AppAudioHandler : public QObject {
    Q_OBJECT
public:
    AppAudioHandler(MusicPlayerController& controller, MediaSession& session, QObject* parent = nullptr);

    static MediaPlaybackState playbackStateFor(const ControllerState& state);

private:
    void syncFromController(const ControllerState& state);

    MusicPlayerController& m_controller;
    MediaSession& m_session;
};
