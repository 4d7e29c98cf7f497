#include "service/music/music_player_controller.h"

#include "app_context.h"
#include "service/api/artwork/artwork_repository.h"
#include "service/discord/discord_client.h"
#include "service/preferences/settings_repository.h"
#include "util/app_error.h"
#include "util/logging.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

using namespace std::chrono;

MusicPlayerController::MusicPlayerController(AudioEngine& engine, AudioSession& session, const AppFolders& folders,
                                             QObject* parent)
    : QObject(parent), m_engine(engine), m_sessionService(session), m_folders(folders)
{
    connect(&m_engine, &AudioEngine::voiceEnded, this, &MusicPlayerController::onVoiceEnded);
}

MusicPlayerController& MusicPlayerController::instance()
{
    Q_ASSERT(AppContext::get().musicPlayerController);
    return *AppContext::get().musicPlayerController;
}

QCoro::Task<> MusicPlayerController::init(ArtworkRepository& artworkRepository, SettingsRepository& settingsRepository)
{
    m_artworkRepository = &artworkRepository;
    m_settingsRepository = &settingsRepository;
    if (!dummySoundEnabled()) ensureSession();
    co_return;
}

bool MusicPlayerController::dummySoundEnabled() const
{
    return m_settingsRepository && m_settingsRepository->dummySoundEnabled();
}

AudioSession& MusicPlayerController::ensureSession()
{
    if (m_session) return *m_session;
    m_sessionService.configureForMusic();
    handleInterruptions(m_sessionService);
    m_session = &m_sessionService;
    return *m_session;
}

void MusicPlayerController::handleInterruptions(AudioSession& session)
{
    connect(&session, &AudioSession::becomingNoisy, this, [this] { pause(); });
    connect(&session, &AudioSession::interruption, this, [this](bool, AudioSession::InterruptionType type) {
        // The start and the end of an interruption are treated alike; nothing raises the
        // volume again after a duck.
        if (type == AudioSession::InterruptionType::duck) m_engine.fadeGlobalVolume(0.1, milliseconds(300));
        else pause();
    });
}

QCoro::Task<> MusicPlayerController::playSong(SongPtr song)
{
    QueueEntry entry = co_await buildQueueEntry(song);
    m_queue = {entry};
    co_await startEntry(entry, 0);
    fetchArtwork(song); // not awaited: the colours arrive in a later state
}

QCoro::Task<> MusicPlayerController::playSongWhileDownloading(SongPtr song, QString growingPath)
{
    QueueEntry entry = co_await buildQueueEntry(song, growingPath);
    m_queue = {entry};
    m_queue[0].growingPath.clear(); // started once from the download; afterwards from the file
    co_await startEntry(entry, 0);
    fetchArtwork(song);
}

QCoro::Task<> MusicPlayerController::fetchArtwork(SongPtr song)
{
    if (!m_artworkRepository) co_return;
    QPointer<MusicPlayerController> self(this);
    const Result<ArtworkData> result = co_await m_artworkRepository->getArtworkData(song->albumId, ArtQuality::hq);
    // A cover that arrives after another song started belongs to nobody.
    if (!self || m_state->currentSong != song) co_return;
    emitState(m_state->copyWith({.artworkData = result.isOk() ? result.value() : ArtworkData::empty()}));
}

QCoro::Task<MusicPlayerController::QueueEntry> MusicPlayerController::buildQueueEntry(SongPtr song, QString growingPath)
{
    if (!song || song->songFiles.isEmpty()) throw AppError(QStringLiteral("The song has no file"));
    QueueEntry entry;
    entry.song = song;
    entry.file = song->songFiles.first();
    entry.localPath = m_folders.localPath(*entry.file);
    // A download that has finished meanwhile plays as any file on disk.
    if (!growingPath.isEmpty() && !QFileInfo(entry.localPath).isFile()) entry.growingPath = growingPath;
    entry.mediaItem = co_await buildMediaItem(song, entry.file, entry.localPath, entry.growingPath);
    co_return entry;
}

QCoro::Task<MediaItem> MusicPlayerController::buildMediaItem(SongPtr song, RemoteFilePtr file, QString localPath,
                                                             QString tagsPath)
{
    QUrl artUri;
    if (m_artworkRepository) {
        const Result<QString> cover = co_await m_artworkRepository->getArtworkFile(song->albumId, ArtQuality::hq);
        if (cover.isOk()) artUri = QUrl::fromLocalFile(cover.value());
    }
    if (artUri.isEmpty()) artUri = getArtUriFromAsset();

    MediaItem item;
    item.id = song->id;
    item.title = song->title;
    item.album = song->albumTitle;
    item.artist = song->artist;
    if (tagsPath.isEmpty()) {
        item.duration = AppFolders::readDuration(localPath).value_or(milliseconds(0)); // throws for an unreadable file
    } else {
        // A download in progress: its tags lie at its start, unless they are longer than what
        // has come so far.
        try {
            item.duration = AppFolders::readDuration(tagsPath).value_or(milliseconds(0));
        } catch (const std::exception&) {
            item.duration = milliseconds(0);
        }
    }
    item.artUri = artUri;
    item.playable = true;
    item.extras = {{QStringLiteral("songId"), song->id},
                   {QStringLiteral("fileId"), file->id},
                   {QStringLiteral("localPath"), localPath}};
    co_return item;
}

QUrl MusicPlayerController::getArtUriFromAsset() const
{
    const QString path = m_folders.cacheDirectory() + QStringLiteral("/default-cover.png");
    if (!QFileInfo::exists(path)) {
        QFile asset(QStringLiteral(":/assets/default-cover.png"));
        QFile out(path);
        if (!asset.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(asset.readAll()) < 0)
            qCWarning(lcPlayer) << "cannot write the default cover to" << path;
    }
    return QUrl::fromLocalFile(path);
}

QCoro::Task<> MusicPlayerController::playFromQueueIndex(int index)
{
    if (index < 0 || index >= m_queue.size()) co_return;
    m_queue[index] = ensureLocalPath(m_queue[index]);
    co_await startEntry(m_queue[index], index);
}

QCoro::Task<> MusicPlayerController::startEntry(QueueEntry entry, int index)
{
    const quint64 generation = ++m_startGeneration;
    stopHandleOnly();
    if (!dummySoundEnabled()) {
        ensureSession().setActive(true);
        QPointer<MusicPlayerController> self(this);
        AudioEngine::Handle source = 0;
        try {
            source = co_await loadEntry(entry);
        } catch (...) {
            // A load that a newer start replaced is not a failure of anybody's.
            if (self && generation != m_startGeneration) co_return;
            throw;
        }
        if (!self || generation != m_startGeneration) co_return; // a newer start took over
        m_voice = m_engine.play(source);
    }
    emitState(m_state->copyWith({.currentSong = entry.song,
                                 .mediaItem = entry.mediaItem,
                                 .queue = queueMediaItems(),
                                 .queueIndex = index,
                                 .position = milliseconds(0),
                                 .isPlaying = true,
                                 .processingState = ProcessingState::ready}));
    publishActivity(entry);
}

QCoro::Task<AudioEngine::Handle> MusicPlayerController::loadEntry(QueueEntry entry)
{
    if (entry.growingPath.isEmpty() || QFileInfo(entry.localPath).isFile())
        co_return co_await m_engine.load(entry.localPath);
    try {
        co_return co_await m_engine.loadGrowing(entry.growingPath);
    } catch (...) {
        // The download finished (its partial file became the song's file) while loading.
        if (!QFileInfo(entry.localPath).isFile()) throw;
    }
    co_return co_await m_engine.load(entry.localPath);
}

void MusicPlayerController::publishActivity(const QueueEntry& entry)
{
    if (!m_discord || !m_discord->connected()) return;
    if (!m_settingsRepository || !m_settingsRepository->discordRPCEnabled()) return;
    DiscordActivity activity;
    activity.type = DiscordActivity::Type::Listening;
    activity.details = entry.song->title;
    activity.largeImage = m_artworkRepository ? m_artworkRepository->fullApiURL(entry.song->albumId) : QString();
    activity.largeText = entry.song->artist + QStringLiteral(" \u2013 ") + entry.song->title;
    activity.startMs = QDateTime::currentMSecsSinceEpoch();
    activity.endMs = activity.startMs + entry.mediaItem.duration.count(); // the start when no duration is known
    activity.buttons = {{QStringLiteral("\u266C Play on CorvaneApp"), QStringLiteral(CORVANE_WEB_PAGE)}};
    m_discord->setActivity(std::move(activity)); // not awaited; its failures stay in the client
}

void MusicPlayerController::stopHandleOnly()
{
    if (!m_voice) return;
    m_engine.stop(*m_voice);
    m_engine.releaseAllSources();
    m_voice.reset();
}

QCoro::Task<> MusicPlayerController::play()
{
    if (!m_voice) {
        if (m_state->queueIndex >= 0) co_await playFromQueueIndex(m_state->queueIndex);
        co_return;
    }
    m_engine.setPause(*m_voice, false);
    emitState(m_state->copyWith({.isPlaying = true, .processingState = ProcessingState::ready}));
}

QCoro::Task<> MusicPlayerController::pause()
{
    if (!m_voice) co_return;
    m_engine.setPause(*m_voice, true);
    emitState(m_state->copyWith({.isPlaying = false}));
}

QCoro::Task<> MusicPlayerController::togglePlayPause()
{
    if (m_state->isPlaying) co_await pause();
    else co_await play();
}

QCoro::Task<> MusicPlayerController::seek(milliseconds position)
{
    if (!m_voice || !m_engine.isValidVoice(*m_voice)) co_return;
    m_engine.seek(*m_voice, duration_cast<microseconds>(position));
    emitState(m_state->copyWith({.position = position}));
}

milliseconds MusicPlayerController::currentPosition() const
{
    if (!m_voice) return milliseconds(0);
    return duration_cast<milliseconds>(m_engine.position(*m_voice)); // truncates toward zero
}

QCoro::Task<bool> MusicPlayerController::isFileAvailableLocally(RemoteFilePtr file) const
{
    if (!file) co_return false;
    co_return m_folders.isOnDisk(*file);
}

void MusicPlayerController::onVoiceEnded(AudioEngine::Handle voice, microseconds end)
{
    if (!m_voice || *m_voice != voice) return;
    m_voice.reset();
    m_engine.releaseAllSources();
    emitState(m_state->copyWith({.position = duration_cast<milliseconds>(end), .isPlaying = false}));
}

void MusicPlayerController::emitState(ControllerStatePtr state)
{
    m_state = state;
    QMetaObject::invokeMethod(
        this, [this, state] { Q_EMIT stateEmitted(state); }, Qt::QueuedConnection);
}

QList<MediaItem> MusicPlayerController::queueMediaItems() const
{
    QList<MediaItem> items;
    for (const QueueEntry& e : m_queue) items.append(e.mediaItem);
    return items;
}
