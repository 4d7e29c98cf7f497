#include "service/music/music_player_controller.h"

#include "app_context.h"
#include "service/api/artwork/artwork_repository.h"
#include "service/discord/discord_client.h"
#include "service/music/audio_tags.h"
#include "service/music/song_file_source.h"
#include "service/preferences/settings_repository.h"
#include "util/app_error.h"
#include "util/logging.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

using namespace std::chrono;

MusicPlayerController::MusicPlayerController(AudioEngine& engine, AudioSession& session, QObject* parent)
    : QObject(parent), m_engine(engine), m_sessionService(session)
{
    connect(&m_engine, &AudioEngine::voiceEnded, this, &MusicPlayerController::onVoiceEnded);
    connect(&m_engine, &AudioEngine::voiceFollowed, this, &MusicPlayerController::onVoiceFollowed);
    connect(&m_engine, &AudioEngine::voiceFailed, this, &MusicPlayerController::onVoiceFailed);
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
    m_state = m_state->copyWith({.shuffle = settingsRepository.playerShuffle(),
                                 .repeatMode = settingsRepository.playerRepeat(),
                                 .volume = settingsRepository.playerVolume()});
    applyVolume(milliseconds(0));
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
        if (type == AudioSession::InterruptionType::duck) {
            m_ducked = true;
            applyVolume(milliseconds(300));
        } else {
            pause();
        }
    });
}

bool MusicPlayerController::playWhileDownloading() const
{
    return m_settingsRepository && m_settingsRepository->playWhileDownloading();
}

QCoro::Task<> MusicPlayerController::playSong(SongPtr song)
{
    if (song && !song->songFiles.isEmpty() && !QFileInfo(song->songFiles.first()->localPath()).isFile() &&
        playWhileDownloading() && m_fileSource) {
        // Not on disk: it starts as its download arrives, as a queue of one.
        const QList<SongPtr> alone{song};
        co_await playQueue(alone, 0, Pick::Listener);
        co_return;
    }
    QueueEntry entry = co_await buildQueueEntry(song);
    ++m_request;
    m_entries = {entry};
    m_order = {0};
    co_await startEntry(entry, 0);
}

QCoro::Task<> MusicPlayerController::playQueue(QList<SongPtr> songs, int index, Pick pick)
{
    if (index < 0 || index >= songs.size()) co_return;
    m_entries.clear();
    m_order.clear();
    for (int i = 0; i < songs.size(); ++i) {
        m_entries.append(plainEntry(songs[i]));
        m_order.append(i);
    }
    int start = index;
    if (m_state->shuffle) {
        shuffleOrder(index);
        start = 0;
    }
    co_await startAt(start, 1, pick);
}

void MusicPlayerController::shuffleOrder(int first)
{
    QList<int> rest;
    for (int i = 0; i < m_entries.size(); ++i)
        if (i != first) rest.append(i);
    std::shuffle(rest.begin(), rest.end(), *QRandomGenerator::global());
    m_order.clear();
    if (first >= 0) m_order.append(first);
    m_order.append(rest);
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

QCoro::Task<MusicPlayerController::QueueEntry> MusicPlayerController::buildQueueEntry(SongPtr song)
{
    if (!song || song->songFiles.isEmpty()) throw AppError(QStringLiteral("The song has no file"));
    QueueEntry entry = plainEntry(song);
    entry.mediaItem = co_await buildMediaItem(song, entry.file, entry.localPath);
    entry.prepared = true;
    co_return entry;
}

MusicPlayerController::QueueEntry MusicPlayerController::plainEntry(SongPtr song)
{
    QueueEntry entry;
    entry.song = song;
    if (!song->songFiles.isEmpty()) {
        entry.file = song->songFiles.first();
        entry.localPath = entry.file->localPath();
    }
    // Until the entry is prepared: no duration and no cover.
    entry.mediaItem.id = song->id;
    entry.mediaItem.title = song->title;
    entry.mediaItem.album = song->albumTitle;
    entry.mediaItem.artist = song->artist;
    if (entry.file) {
        entry.mediaItem.extras = {{QStringLiteral("songId"), song->id},
                                  {QStringLiteral("fileId"), entry.file->id},
                                  {QStringLiteral("localPath"), entry.localPath}};
    }
    return entry;
}

QCoro::Task<MediaItem> MusicPlayerController::buildMediaItem(SongPtr song, RemoteFilePtr file, QString localPath,
                                                             QString readFrom)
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
    if (readFrom.isEmpty()) {
        item.duration = readDuration(localPath).value_or(milliseconds(0)); // throws for an unreadable file
    } else {
        // Still arriving: its header lies at its start, unless it is longer than what came so far.
        try {
            item.duration = readDuration(readFrom).value_or(milliseconds(0));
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
    const QString path = appSupportPath() + QStringLiteral("/default-cover.png");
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
    if (index < 0 || index >= m_order.size()) co_return;
    co_await startAt(index, 1, Pick::Listener);
}

QCoro::Task<QString> MusicPlayerController::ensureLocalPath(int slot, bool asItArrives)
{
    const QueueEntry entry = m_entries.value(slot);
    if (!entry.song) co_return QStringLiteral("it is not in the queue");
    if (!entry.file) co_return QStringLiteral("it has no file to play");
    const bool onDisk = QFileInfo(entry.localPath).isFile();
    if (onDisk && entry.prepared) co_return QString();
    QPointer<MusicPlayerController> self(this);
    if (!onDisk && asItArrives && m_fileSource && playWhileDownloading()) {
        const GrowingFilePtr growing = co_await m_fileSource->whenPlayable(entry.song, entry.file);
        if (!self) co_return QString();
        if (!growing) co_return QStringLiteral("its download failed");
        if (growing->state() != GrowingFile::State::Complete) {
            const MediaItem item =
                co_await buildMediaItem(entry.song, entry.file, entry.localPath, growing->partialPath());
            if (!self) co_return QString();
            if (slot < m_entries.size() && m_entries[slot].song == entry.song) {
                m_entries[slot].mediaItem = item;
                m_entries[slot].growing = growing;
            }
            co_return QString();
        }
        // It arrived whole meanwhile: as any file on disk.
    } else if (!onDisk) {
        bool fetched = false;
        if (m_fileSource) fetched = co_await m_fileSource->ensureOnDisk(entry.song, entry.file);
        if (!self) co_return QString();
        if (!fetched) co_return QStringLiteral("its download failed");
    }
    std::optional<MediaItem> item;
    try {
        item = co_await buildMediaItem(entry.song, entry.file, entry.localPath);
    } catch (const std::exception& e) {
        qCWarning(lcPlayer) << "cannot read" << entry.localPath << ":" << e.what();
    }
    if (!self) co_return QString();
    if (!item) co_return QStringLiteral("its file cannot be read");
    // The queue may have been replaced meanwhile; only the same song's entry takes the item.
    if (slot < m_entries.size() && m_entries[slot].song == entry.song) {
        m_entries[slot].mediaItem = *item;
        m_entries[slot].prepared = true;
    }
    co_return QString();
}

QCoro::Task<> MusicPlayerController::startAt(int index, int step, Pick pick)
{
    const quint64 request = ++m_request;
    m_startingRequest = request;
    m_pauseOnArrival = false; // a new start plays
    dropFollower(); // the voice that still sounds ends where it is; this start takes over
    QPointer<MusicPlayerController> self(this);
    const auto done = [self, request] {
        if (self && self->m_startingRequest == request) self->m_startingRequest = 0;
    };
    for (int tried = 0; tried < m_order.size() && index >= 0 && index < m_order.size(); ++tried) {
        m_startingIndex = index;
        const int slot = m_order[index];
        const SongPtr song = m_entries[slot].song;
        QString reason = co_await ensureLocalPath(slot, true);
        if (!self || request != m_request) co_return;
        if (reason.isEmpty()) {
            bool started = false;
            try {
                co_await startEntry(m_entries[slot], index);
                started = true;
            } catch (const std::exception& e) {
                qCWarning(lcPlayer) << "cannot play" << song->id << ":" << e.what();
            }
            if (!self) co_return;
            if (started || request != m_request) {
                done();
                if (started && request == m_request) {
                    if (m_entries[slot].growing) finishArriving(slot, song); // not awaited
                    syncFollower();
                    // A pause pressed while the song was on its way holds for it.
                    if (std::exchange(m_pauseOnArrival, false)) co_await pause();
                }
                co_return;
            }
            reason = QStringLiteral("its file cannot be played");
        }
        if (tried == 0 && pick == Pick::Listener) {
            Q_EMIT chosenSongFailed(song->title, reason);
            break;
        }
        Q_EMIT skipped(QStringLiteral("Skipped \u201C%1\u201D: %2.").arg(song->title, reason));
        if (step > 0) {
            index = nextIndex(index);
        } else {
            index = index - 1;
            if (index < 0 && m_state->repeatMode == RepeatMode::All) index = int(m_order.size()) - 1;
        }
    }
    done();
    // Nothing further could be started: a voice still sounding goes on, otherwise playback ends.
    if (!m_voice) endOfQueue(m_state->position);
}

QCoro::Task<> MusicPlayerController::finishArriving(int slot, SongPtr song)
{
    QPointer<MusicPlayerController> self(this);
    // Shares the download the start is playing from, then reads the whole file's details.
    co_await ensureLocalPath(slot);
    if (!self || slot >= m_entries.size() || m_entries[slot].song != song) co_return;
    m_entries[slot].growing.reset();
    if (!m_entries[slot].prepared || m_state->currentSong != song) co_return;
    emitState(m_state->copyWith({.mediaItem = m_entries[slot].mediaItem, .queue = queueMediaItems()}));
}

int MusicPlayerController::nextIndex(int index) const
{
    if (index < 0 || m_order.isEmpty()) return -1;
    if (index + 1 < m_order.size()) return index + 1;
    return m_state->repeatMode == RepeatMode::All ? 0 : -1;
}

int MusicPlayerController::followingIndex() const
{
    const int index = m_state->queueIndex;
    return m_state->repeatMode == RepeatMode::One ? index : nextIndex(index);
}

QCoro::Task<> MusicPlayerController::prepareAhead()
{
    const int next = followingIndex();
    if (next >= 0 && next < m_order.size()) {
        const int slot = m_order[next];
        if (m_entries[slot].file && !m_entries[slot].prepared) {
            // The file is fetched while the current song plays.
            QPointer<MusicPlayerController> self(this);
            co_await ensureLocalPath(slot);
            if (!self) co_return;
        }
    }
    syncFollower();
}

void MusicPlayerController::syncFollower()
{
    const int target = followingIndex();
    const bool ready = m_voice && !starting() && target >= 0 && target < m_order.size() &&
        m_entries[m_order[target]].prepared && QFileInfo(m_entries[m_order[target]].localPath).isFile();
    const SongPtr song = ready ? m_entries[m_order[target]].song : SongPtr();
    if (m_followHandle != 0 && m_followIndex == target && m_followSong == song) return;
    dropFollower();
    if (!ready) return;
    m_followHandle = m_engine.queueNext(*m_voice, m_entries[m_order[target]].localPath);
    if (m_followHandle == 0) return;
    m_followIndex = target;
    m_followSong = song;
}

void MusicPlayerController::dropFollower()
{
    if (m_followHandle == 0) return;
    m_engine.clearNext();
    m_followHandle = 0;
    m_followIndex = -1;
    m_followSong.reset();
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
            // A download that finished meanwhile plays as any file on disk.
            if (entry.growing && !QFileInfo(entry.localPath).isFile())
                source = co_await m_engine.loadGrowing(entry.growing);
            else source = co_await m_engine.load(entry.localPath);
        } catch (...) {
            // A load that a newer start replaced is not a failure of anybody's.
            if (self && generation != m_startGeneration) co_return;
            throw;
        }
        if (!self || generation != m_startGeneration) co_return; // a newer start took over
        m_voice = m_engine.play(source);
    }
    enterEntry(entry, index);
}

void MusicPlayerController::enterEntry(const QueueEntry& entry, int index)
{
    emitState(m_state->copyWith({.currentSong = entry.song,
                                 .mediaItem = entry.mediaItem,
                                 .queue = queueMediaItems(),
                                 .queueIndex = index,
                                 .position = milliseconds(0),
                                 .isPlaying = true,
                                 .processingState = ProcessingState::ready}));
    publishActivity(entry);
    fetchArtwork(entry.song); // not awaited: the colours arrive in a later state
    prepareAhead(); // not awaited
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

void MusicPlayerController::clearActivity()
{
    if (m_discord && m_discord->connected()) m_discord->clearActivity();
}

void MusicPlayerController::stopHandleOnly()
{
    dropFollower();
    if (!m_voice) return;
    m_engine.stop(*m_voice);
    m_engine.releaseAllSources();
    m_voice.reset();
}

QCoro::Task<> MusicPlayerController::play()
{
    m_pauseOnArrival = false;
    if (!m_voice && starting()) {
        // The start on its way plays when it arrives.
        emitState(m_state->copyWith({.isPlaying = true}));
        co_return;
    }
    if (!m_voice) {
        if (m_state->queueIndex >= 0) co_await playFromQueueIndex(m_state->queueIndex);
        co_return;
    }
    m_engine.setPause(*m_voice, false);
    emitState(m_state->copyWith({.isPlaying = true, .processingState = ProcessingState::ready}));
}

QCoro::Task<> MusicPlayerController::pause()
{
    if (starting()) {
        // The song on its way arrives paused.
        m_pauseOnArrival = true;
        if (!m_voice) emitState(m_state->copyWith({.isPlaying = false}));
    }
    if (!m_voice) co_return;
    m_engine.setPause(*m_voice, true);
    emitState(m_state->copyWith({.isPlaying = false}));
}

QCoro::Task<> MusicPlayerController::togglePlayPause()
{
    if (m_state->isPlaying) co_await pause();
    else co_await play();
}

int MusicPlayerController::navigationIndex() const
{
    // A start on its way counts as the current entry: two quick nexts go two songs on.
    return starting() ? m_startingIndex : m_state->queueIndex;
}

bool MusicPlayerController::starting() const { return m_startingRequest != 0 && m_startingRequest == m_request; }

QCoro::Task<> MusicPlayerController::next()
{
    const int target = nextIndex(navigationIndex());
    if (target < 0) co_return;
    co_await startAt(target, 1);
}

QCoro::Task<> MusicPlayerController::previous()
{
    const int index = navigationIndex();
    if (index < 0) co_return;
    // After the end of the queue the state keeps the position where the sound ended.
    const milliseconds played = m_voice ? currentPosition() : m_state->position;
    int target = index - 1;
    if (target < 0 && m_state->repeatMode == RepeatMode::All) target = int(m_order.size()) - 1;
    if (played > kRestartThreshold || target < 0) {
        if (m_voice) co_await seek(milliseconds(0));
        else co_await startAt(index, 1);
        co_return;
    }
    co_await startAt(target, -1);
}

QCoro::Task<> MusicPlayerController::stop()
{
    ++m_request;
    stopHandleOnly();
    if (m_state->queueIndex < 0) co_return;
    emitState(
        m_state->copyWith({.position = milliseconds(0), .isPlaying = false, .processingState = ProcessingState::idle}));
    clearActivity();
}

void MusicPlayerController::setShuffle(bool on)
{
    if (m_settingsRepository) m_settingsRepository->setPlayerShuffle(on);
    if (on == m_state->shuffle) return;
    const int index = m_state->queueIndex;
    const int current = index >= 0 && index < m_order.size() ? m_order[index] : -1;
    int newIndex = current;
    if (on) {
        shuffleOrder(current);
        if (current >= 0) newIndex = 0;
    } else {
        // The given order again, from the current song on.
        m_order.clear();
        for (int i = 0; i < m_entries.size(); ++i) m_order.append(i);
    }
    emitState(m_state->copyWith({.queue = queueMediaItems(), .queueIndex = newIndex, .shuffle = on}));
    prepareAhead(); // not awaited
}

void MusicPlayerController::setRepeatMode(RepeatMode mode)
{
    if (m_settingsRepository) m_settingsRepository->setPlayerRepeat(mode);
    if (mode == m_state->repeatMode) return;
    emitState(m_state->copyWith({.repeatMode = mode}));
    prepareAhead(); // not awaited
}

void MusicPlayerController::setVolume(int percent)
{
    percent = std::clamp(percent, 0, 100);
    if (m_settingsRepository) m_settingsRepository->setPlayerVolume(percent);
    if (percent == m_state->volume) return;
    emitState(m_state->copyWith({.volume = percent}));
    applyVolume(milliseconds(0));
}

void MusicPlayerController::applyVolume(milliseconds fade)
{
    m_engine.fadeGlobalVolume(m_state->volume / 100.0 * (m_ducked ? 0.1 : 1.0), fade);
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
    const QString path = file->localPath();
    co_return !path.isEmpty() && QFileInfo(path).isFile();
}

void MusicPlayerController::onVoiceEnded(AudioEngine::Handle voice, microseconds end)
{
    if (!m_voice || *m_voice != voice) return;
    m_voice.reset();
    dropFollower(); // queued too late: mpv had already run out of files
    m_engine.releaseAllSources();
    const milliseconds position = duration_cast<milliseconds>(end);
    const int index = m_state->queueIndex;
    const int target = m_state->repeatMode == RepeatMode::One ? index : nextIndex(index);
    // A start already on its way (a song being fetched) takes over when it is ready.
    if (target < 0 || starting()) {
        endOfQueue(position);
        return;
    }
    startAt(target, 1); // not awaited
}

void MusicPlayerController::onVoiceFollowed(AudioEngine::Handle ended, AudioEngine::Handle next)
{
    if (!m_voice || *m_voice != ended) return; // not this controller's voice
    if (next != m_followHandle) {
        // Not the file this controller queued: its own voice has simply ended.
        m_engine.stop(next);
        const milliseconds length = m_state->mediaItem ? m_state->mediaItem->duration : milliseconds(0);
        onVoiceEnded(ended, duration_cast<microseconds>(length));
        return;
    }
    const int index = m_followIndex;
    const int slot = m_order[index];
    m_followHandle = 0;
    m_followIndex = -1;
    m_followSong.reset();
    m_voice = next;
    enterEntry(m_entries[slot], index);
}

void MusicPlayerController::onVoiceFailed(AudioEngine::Handle voice, const QString& error)
{
    if (!m_voice || *m_voice != voice) return;
    m_voice.reset();
    dropFollower();
    m_engine.releaseAllSources();
    const int index = m_state->queueIndex;
    if (m_state->currentSong) {
        qCWarning(lcPlayer) << "cannot play on" << m_state->currentSong->id << ":" << error;
        Q_EMIT skipped(
            QStringLiteral("Skipped \u201C%1\u201D: its file cannot be played.").arg(m_state->currentSong->title));
    }
    const int target = nextIndex(index);
    if (target < 0 || starting()) {
        endOfQueue(m_state->position);
        return;
    }
    startAt(target, 1); // not awaited
}

void MusicPlayerController::endOfQueue(milliseconds position)
{
    emitState(m_state->copyWith({.position = position, .isPlaying = false}));
    if (!starting()) clearActivity();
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
    for (int slot : m_order) items.append(m_entries[slot].mediaItem);
    return items;
}
