#pragma once

#include "service/music/media_session.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

// The media session on Linux: MPRIS 2 on the session bus, as
// org.mpris.MediaPlayer2.corvane at /org/mpris/MediaPlayer2. Desktop shells and tools such as
// playerctl read the current item and the playback state from it, and send their commands
// (play, pause, next, seek, volume, loop status, shuffle...) through it.
class MprisMediaSession : public MediaSession {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.corvane";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";

    explicit MprisMediaSession(const MediaSessionConfig& config, QObject* parent = nullptr);
    ~MprisMediaSession() override;

    // False when the session bus could not be reached or the name was taken.
    bool isRegistered() const { return m_registered; }

    void setQueue(const QList<MediaItem>& queue) override;
    void setMediaItem(const MediaItem& item) override;
    void setPlaybackState(const MediaPlaybackState& state) override;

    // What the player interface publishes.
    QVariantMap metadata() const { return m_metadata; }
    QString playbackStatus() const { return m_playbackStatus; }
    // The live position when a position source is set, else the one last published.
    qlonglong positionUs() const
    {
        return m_positionSource ? qlonglong(m_positionSource().count()) * 1000 : m_positionUs;
    }
    QString loopStatus() const { return m_loopStatus; }
    bool shuffle() const { return m_shuffle; }
    double volume() const { return m_volume; }
    QDBusObjectPath currentTrackId() const { return m_trackId; }
    bool canPlay() const { return m_canPlay; }
    bool canPause() const { return m_canPause; }
    bool canSeek() const { return m_canSeek; }
    bool canGoNext() const { return m_canGoNext; }
    bool canGoPrevious() const { return m_canGoPrevious; }
    QString desktopEntry() const { return m_config.channelId; }

    // The track id of an item: an object path made of the item's id.
    static QDBusObjectPath trackIdFor(const QString& itemId);

private:
    void publish(const QVariantMap& changed);

    MediaSessionConfig m_config;
    class MprisPlayerAdaptor* m_player = nullptr;
    bool m_registered = false;
    QVariantMap m_metadata;
    QDBusObjectPath m_trackId;
    QString m_loopStatus = QStringLiteral("None");
    bool m_shuffle = false;
    double m_volume = 1.0;
    QString m_playbackStatus = QStringLiteral("Stopped");
    qlonglong m_positionUs = 0;
    quint64 m_jumps = 0; // of the last published state
    bool m_canPlay = true, m_canPause = true, m_canSeek = true, m_canGoNext = false, m_canGoPrevious = false;
};

// org.mpris.MediaPlayer2
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(MprisMediaSession* session) : QDBusAbstractAdaptor(session), m_session(session) { }

    bool canQuit() const { return false; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("CorvaneApp"); }
    QString desktopEntry() const { return m_session->desktopEntry(); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise() { Q_EMIT m_session->raiseRequested(); }
    void Quit() { }

private:
    MprisMediaSession* m_session;
};

// org.mpris.MediaPlayer2.Player
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(MprisMediaSession* session) : QDBusAbstractAdaptor(session), m_session(session) { }

    QString playbackStatus() const { return m_session->playbackStatus(); }
    double rate() const { return 1.0; }
    QVariantMap metadata() const { return m_session->metadata(); }
    double volume() const { return m_session->volume(); }
    void setVolume(double volume) { Q_EMIT m_session->volumeRequested(volume); }
    QString loopStatus() const { return m_session->loopStatus(); }
    void setLoopStatus(const QString& status);
    bool shuffle() const { return m_session->shuffle(); }
    void setShuffle(bool on) { Q_EMIT m_session->shuffleRequested(on); }
    qlonglong position() const { return m_session->positionUs(); }
    bool canGoNext() const { return m_session->canGoNext(); }
    bool canGoPrevious() const { return m_session->canGoPrevious(); }
    bool canPlay() const { return m_session->canPlay(); }
    bool canPause() const { return m_session->canPause(); }
    bool canSeek() const { return m_session->canSeek(); }
    bool canControl() const { return true; }

public Q_SLOTS:
    void Next() { Q_EMIT m_session->nextRequested(); }
    void Previous() { Q_EMIT m_session->previousRequested(); }
    void Pause() { Q_EMIT m_session->pauseRequested(); }
    void PlayPause() { Q_EMIT m_session->playPauseRequested(); }
    void Stop() { Q_EMIT m_session->stopRequested(); }
    void Play() { Q_EMIT m_session->playRequested(); }
    // Offsets and positions in microseconds.
    void Seek(qlonglong offset) { Q_EMIT m_session->seekRequested(offset / 1000); }
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position);
    // No URIs are opened: the program plays its own library only.
    void OpenUri(const QString&) { }

Q_SIGNALS:
    // The position jumped (a start, a restart, a seek), in microseconds.
    void Seeked(qlonglong position);

private:
    MprisMediaSession* m_session;
};
