#include "service/music/mpris/mpris_media_session.h"

#include "util/logging.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace {
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
} // namespace

std::unique_ptr<MediaSession> createPlatformMediaSession(const MediaSessionConfig& config)
{
    return std::make_unique<MprisMediaSession>(config);
}

MprisMediaSession::MprisMediaSession(const MediaSessionConfig& config, QObject* parent)
    : MediaSession(parent), m_config(config)
{
    new MprisRootAdaptor(this);
    m_player = new MprisPlayerAdaptor(this);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcPlayer) << "no session bus: the media session is not published";
        return;
    }
    if (!bus.registerObject(QLatin1String(kObjectPath), this, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcPlayer) << "cannot publish the media session object";
        return;
    }
    if (!bus.registerService(QLatin1String(kServiceName))) {
        qCWarning(lcPlayer) << "cannot take the media session name:" << bus.lastError().message();
        bus.unregisterObject(QLatin1String(kObjectPath));
        return;
    }
    m_registered = true;
}

MprisMediaSession::~MprisMediaSession()
{
    if (!m_registered) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QLatin1String(kServiceName));
    bus.unregisterObject(QLatin1String(kObjectPath));
}

QDBusObjectPath MprisMediaSession::trackIdFor(const QString& itemId)
{
    // Object path elements take only [A-Za-z0-9_]: anything else is written as _XX (hex).
    QString element;
    for (const char c : itemId.toUtf8()) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) element += QLatin1Char(c);
        else element += QStringLiteral("_%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    }
    if (element.isEmpty()) element = QStringLiteral("_");
    return QDBusObjectPath(QStringLiteral("/app/corvane/track/") + element);
}

void MprisMediaSession::setQueue(const QList<MediaItem>&)
{
    // No track list is offered: the queue is the current item.
}

void MprisMediaSession::setMediaItem(const MediaItem& item)
{
    QVariantMap metadata{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(trackIdFor(item.id))},
        {QStringLiteral("mpris:length"), qlonglong(item.duration.count()) * 1000},
        {QStringLiteral("xesam:title"), item.title},
        {QStringLiteral("xesam:album"), item.album},
        {QStringLiteral("xesam:artist"), QStringList{item.artist}},
    };
    if (!item.artUri.isEmpty()) metadata.insert(QStringLiteral("mpris:artUrl"), item.artUri.toString());
    if (metadata == m_metadata) return;
    m_metadata = metadata;
    m_trackId = trackIdFor(item.id);
    publish({{QStringLiteral("Metadata"), m_metadata}});
}

void MprisMediaSession::setPlaybackState(const MediaPlaybackState& state)
{
    QVariantMap changed;
    auto update = [&changed](auto& field, auto value, const char* name) {
        if (field == value) return;
        field = value;
        changed.insert(QLatin1String(name), QVariant::fromValue(value));
    };
    const QString status = state.playing                 ? QStringLiteral("Playing")
        : state.processingState == ProcessingState::idle ? QStringLiteral("Stopped")
                                                         : QStringLiteral("Paused");
    update(m_playbackStatus, status, "PlaybackStatus");
    // MPRIS's CanPlay and CanPause are abilities, not the button shown: both hold while the
    // play/pause control is offered (clients such as playerctl ignore a player that cannot play).
    const bool playPause = state.controls.contains(MediaControl::play) || state.controls.contains(MediaControl::pause);
    update(m_canPlay, playPause, "CanPlay");
    update(m_canPause, playPause, "CanPause");
    update(m_canSeek, state.systemActions.contains(MediaAction::seek), "CanSeek");
    update(m_canGoNext, state.canGoNext, "CanGoNext");
    update(m_canGoPrevious, state.canGoPrevious, "CanGoPrevious");
    update(m_shuffle, state.shuffle, "Shuffle");
    const QString loop = state.repeatMode == RepeatMode::All ? QStringLiteral("Playlist")
        : state.repeatMode == RepeatMode::One                ? QStringLiteral("Track")
                                                             : QStringLiteral("None");
    update(m_loopStatus, loop, "LoopStatus");
    update(m_volume, state.volume, "Volume");
    publish(changed);
    // The position is read on request; every jump (a start, also of the same song again, a
    // restart, a seek, also to where it already was) is announced with Seeked, or a panel would
    // go on counting from where it was.
    m_positionUs = qlonglong(state.position.count()) * 1000;
    if (state.jumps != m_jumps) {
        m_jumps = state.jumps;
        if (m_registered) Q_EMIT m_player->Seeked(m_positionUs);
    }
}

void MprisMediaSession::publish(const QVariantMap& changed)
{
    if (!m_registered || changed.isEmpty()) return;
    QDBusMessage signal =
        QDBusMessage::createSignal(QLatin1String(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    signal << kPlayerInterface << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

void MprisPlayerAdaptor::setLoopStatus(const QString& status)
{
    if (status == QLatin1String("None")) Q_EMIT m_session->repeatModeRequested(RepeatMode::Off);
    else if (status == QLatin1String("Playlist")) Q_EMIT m_session->repeatModeRequested(RepeatMode::All);
    else if (status == QLatin1String("Track")) Q_EMIT m_session->repeatModeRequested(RepeatMode::One);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& trackId, qlonglong position)
{
    // A request for another track than the current one is ignored, as MPRIS asks.
    if (trackId != m_session->currentTrackId()) return;
    Q_EMIT m_session->positionRequested(position / 1000);
}
