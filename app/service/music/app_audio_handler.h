#pragma once

#include "service/music/media_session.h"
#include "service/music/music_player_controller.h"

#include <QObject>

// Mirrors every state of the player controller into the media session: the queue, the current
// item (an absent one leaves the previous item shown) and the playback state; and passes the
// session's commands (media keys, the desktop's panel) on to the controller.
class AppAudioHandler : public QObject {
    Q_OBJECT
public:
    AppAudioHandler(MusicPlayerController& controller, MediaSession& session, QObject* parent = nullptr);

    static MediaPlaybackState playbackStateFor(const ControllerState& state);

private:
    void syncFromController(const ControllerState& state);
    void connectCommands();
    void seekBy(std::chrono::milliseconds offset);
    static void raiseWindows();

    MusicPlayerController& m_controller;
    MediaSession& m_session;
};
