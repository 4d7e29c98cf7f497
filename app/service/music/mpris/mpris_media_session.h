#pragma once

#include "service/music/media_session.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

// The media session on Linux: MPRIS 2 on the session bus, as
// org.mpris.MediaPlayer2.corvane at /org/mpris/MediaPlayer2. Desktop shells and tools such as
// playerctl read the current item and the playback state from it. Commands are accepted and
// change nothing.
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
    qlonglong positionUs() const { return m_positionUs; }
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
    QString m_playbackStatus = QStringLiteral("Stopped");
    qlonglong m_positionUs = 0;
    bool m_canPlay = true, m_canPause = true, m_canSeek = true, m_canGoNext = true, m_canGoPrevious = true;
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
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("CorvaneApp"); }
    QString desktopEntry() const { return m_session->desktopEntry(); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise() { }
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
    Q_PROPERTY(double Volume READ volume)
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
    double volume() const { return 1.0; }
    qlonglong position() const { return m_session->positionUs(); }
    bool canGoNext() const { return m_session->canGoNext(); }
    bool canGoPrevious() const { return m_session->canGoPrevious(); }
    bool canPlay() const { return m_session->canPlay(); }
    bool canPause() const { return m_session->canPause(); }
    bool canSeek() const { return m_session->canSeek(); }
    bool canControl() const { return true; }

public Q_SLOTS:
    // Accepted; playback is driven from the program's own controls only.
    void Next() { }
    void Previous() { }
    void Pause() { }
    void PlayPause() { }
    void Stop() { }
    void Play() { }
    void Seek(qlonglong) { }
    void SetPosition(const QDBusObjectPath&, qlonglong) { }
    void OpenUri(const QString&) { }

Q_SIGNALS:
    // The position jumped (a start or a seek), in microseconds.
    void Seeked(qlonglong position);

private:
    MprisMediaSession* m_session;
};
