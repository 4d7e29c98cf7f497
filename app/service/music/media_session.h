#pragma once

#include "service/music/controller_state.h"
#include "service/music/media_item.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

enum class MediaControl { skipToPrevious, play, pause, stop, skipToNext };
enum class MediaAction { seek, seekForward, seekBackward };

// What the media session shows about playback.
struct MediaPlaybackState {
    QList<MediaControl> controls;
    QList<MediaAction> systemActions;
    QList<int> compactActionIndices;
    ProcessingState processingState = ProcessingState::idle;
    bool playing = false;
    std::optional<int> queueIndex;
    std::chrono::milliseconds position{0};
    quint64 jumps = 0; // changes at every jump of the position (ControllerState::jumps)
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool shuffle = false;
    RepeatMode repeatMode = RepeatMode::Off;
    double volume = 1.0; // 0 to 1
};

struct MediaSessionConfig {
    QString channelName; // the name of the notification channel, where a platform has one
    QString channelId; // reverse-domain identifier of the product
};

// The platform's media session: the system's now-playing display and media keys. It takes a
// queue, a current item and a playback state, and passes the system's commands on as signals.
class MediaSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void setQueue(const QList<MediaItem>& queue) = 0;
    virtual void setMediaItem(const MediaItem& item) = 0;
    virtual void setPlaybackState(const MediaPlaybackState& state) = 0;

    // Where the live position is read when the system asks for it; without one, the position
    // of the last published playback state.
    void setPositionSource(std::function<std::chrono::milliseconds()> source) { m_positionSource = std::move(source); }

Q_SIGNALS:
    // Commands from the system: media keys, the desktop's now-playing panel, playerctl.
    void playRequested();
    void pauseRequested();
    void playPauseRequested();
    void stopRequested();
    void nextRequested();
    void previousRequested();
    void raiseRequested();
    void seekRequested(qint64 offsetMs); // relative to the live position
    void positionRequested(qint64 positionMs); // in the current item
    void volumeRequested(double volume); // 0 to 1
    void repeatModeRequested(RepeatModes::RepeatMode mode);
    void shuffleRequested(bool on);

protected:
    std::function<std::chrono::milliseconds()> m_positionSource;
};

// A session that shows nothing (platforms without one, such as the Windows desktop).
class SilentMediaSession : public MediaSession {
    Q_OBJECT
public:
    using MediaSession::MediaSession;
    void setQueue(const QList<MediaItem>&) override { }
    void setMediaItem(const MediaItem&) override { }
    void setPlaybackState(const MediaPlaybackState&) override { }
};

// The platform's session: MPRIS 2 on the session bus on Linux, a silent one elsewhere.
std::unique_ptr<MediaSession> createPlatformMediaSession(const MediaSessionConfig& config);
