/*
 * Plays a queue of songs through one engine voice and publishes each change as a new state.
 * startAt() gets a song's file, has startEntry() load it, and goes on to a neighbour when it
 * fails; enterEntry() then shows the song, and prepareAhead() readies its follower, which
 * syncFollower() queues in the engine for a gapless change. The coroutines share m_request, by
 * which a newer start or a stop voids an older one, and m_playWhenReady, which carries play and
 * pause across a load. The queue or the controller itself may be gone after a co_await, so ids are
 * looked up again there.
 */
#include "service/music/music_player_controller.h"

#include "app_context.h"
#include "service/api/artwork/artwork_repository.h"
#include "service/discord/discord_client.h"
#include "service/music/audio_tags.h"
#include "service/music/song_file_source.h"
#include "service/preferences/settings_repository.h"
#include "service/storage/server_storage.h"
#include "util/app_error.h"
#include "util/logging.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

using namespace std::chrono;

// The connections last as long as the controller, so each handler first compares the voice with
// m_voice and ignores any other.
MusicPlayerController::MusicPlayerController(AudioEngine& engine, AudioSession& session, const ServerStorage& storage,
                                             QObject* parent)
    : QObject(parent), m_engine(engine), m_sessionService(session), m_storage(storage)
{
    connect(&m_engine, &AudioEngine::voiceEnded, this, &MusicPlayerController::onVoiceEnded);
    connect(&m_engine, &AudioEngine::voiceFollowed, this, &MusicPlayerController::onVoiceFollowed);
    connect(&m_engine, &AudioEngine::voiceFailed, this, &MusicPlayerController::onVoiceFailed);
}

// The application context must already hold the controller; the assertion checks this in debug
// builds only.
MusicPlayerController& MusicPlayerController::instance()
{
    Q_ASSERT(AppContext::get().musicPlayerController);
    return *AppContext::get().musicPlayerController;
}

namespace {
// Nobody awaits this coroutine, so a failure is logged here instead of being lost. Playing a song
// later still goes through the engine's own load, which reports its failure to startAt().
QCoro::Task<> startEngine(QPointer<AudioEngine> engine)
{
    if (!engine) co_return;
    try {
        co_await engine->start();
    } catch (const std::exception& e) {
        qCWarning(lcPlayer) << "the audio engine did not start:" << e.what();
    }
}
} // namespace

void MusicPlayerController::prepareToPlay()
{
    // The flag is set before the start and stays set when it fails, so this early start is tried
    // once.
    if (m_enginePrepared) return;
    m_enginePrepared = true;
    startEngine(&m_engine);
}

// Both repositories are kept by address and must outlive their use here. The restored state is
// assigned without emitState(), so no signal goes out for it.
QCoro::Task<> MusicPlayerController::init(ArtworkRepository& artworkRepository, SettingsRepository& settingsRepository)
{
    m_artworkRepository = &artworkRepository;
    m_settingsRepository = &settingsRepository;
    m_queue = m_queue.withShuffle(settingsRepository.playerShuffle()).withRepeat(settingsRepository.playerRepeat());
    m_state = m_state->copyWith({.shuffle = m_queue.shuffle(),
                                 .repeatMode = m_queue.repeatMode(),
                                 .volume = settingsRepository.playerVolume()});
    applyVolume(milliseconds(0));
    if (!dummySoundEnabled()) ensureSession();
    co_return;
}

bool MusicPlayerController::dummySoundEnabled() const
{
    return m_settingsRepository && m_settingsRepository->dummySoundEnabled();
}

// Configures the session on first use. m_session being set afterwards is what keeps the handlers
// from being connected a second time, which would run them twice per signal.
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
    // A QCoro task runs at once when called, and pause() has no suspension point, so it is
    // complete before this handler returns, without being awaited.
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

// Makes the song a queue of its own. When it is not on disk and cannot be played as it arrives,
// reading its file throws here, before the old queue is touched.
QCoro::Task<> MusicPlayerController::playSong(SongPtr song)
{
    if (!song || song->songFiles.isEmpty()) throw AppError(QStringLiteral("The song has no file"));
    const QueueEntry plain = plainEntry(song);
    // Not on disk: it starts as its download arrives. A file on disk is read before anything
    // changes, so one that cannot be read leaves the player as it was.
    std::optional<MediaItem> item;
    if (QFileInfo(plain.localPath).isFile() || !playWhileDownloading() || !m_fileSource)
        item = buildMediaItem(song, plain.file, plain.localPath); // throws for an unreadable file
    replaceQueue({song}, 0);
    const Id id = m_queue.given(0);
    // An entry marked as prepared passes ensureLocalPath() without its file being read a second
    // time.
    if (item) {
        m_entries[id].mediaItem = *item;
        m_entries[id].prepared = true;
    }
    co_await startAt(id, 1, Pick::Listener);
}

// The index counts in the order of `songs`, not in a shuffled play order, hence given(). An index
// out of range leaves the present queue alone.
QCoro::Task<> MusicPlayerController::playQueue(QList<SongPtr> songs, int index, Pick pick)
{
    if (index < 0 || index >= songs.size()) co_return;
    replaceQueue(songs, index);
    co_await startAt(m_queue.given(index), 1, pick);
}

QCoro::Task<> MusicPlayerController::enqueue(QList<SongPtr> songs, bool next)
{
    if (songs.isEmpty()) co_return;
    if (m_queue.isEmpty()) {
        co_await playQueue(std::move(songs), 0);
        co_return;
    }
    PlayQueue queue = m_queue.withInserted(songs, next);
    // Known entries are left as they are, so their durations, covers and running downloads survive
    // the insertion.
    for (const PlayQueue::Entry& e : queue.inOrder())
        if (!m_entries.contains(e.id)) m_entries.insert(e.id, plainEntry(e.song));
    setQueue(std::move(queue));
    emitState(m_state->copyWith({.queue = queueMediaItems(), .queueIndex = m_queue.positionOf(m_queue.current())}));
    // The insertion may have put a song whose file has not been fetched yet right after the
    // current one.
    prepareAhead(); // not awaited
}

// m_entries is refilled before setQueue(), because syncFollower() and releaseTransfers() look up
// the new queue's ids in it.
void MusicPlayerController::replaceQueue(const QList<SongPtr>& songs, int first)
{
    PlayQueue queue = PlayQueue::of(songs, m_queue, first);
    m_entries.clear();
    for (const PlayQueue::Entry& e : queue.inOrder()) m_entries.insert(e.id, plainEntry(e.song));
    // The voice still sounding goes on until the new start takes over.
    setQueue(std::move(queue));
}

// The file queued in the engine and the downloads to keep both follow from the queue, so they are
// brought in line whenever it is replaced. syncFollower() and dropFollower() assign m_queue
// directly: they change only its following mark, and coming back through here would recurse.
void MusicPlayerController::setQueue(PlayQueue queue)
{
    m_queue = std::move(queue);
    syncFollower();
    releaseTransfers();
}

// Brings the cover of the entry that has just started into the state, without holding up playback.
QCoro::Task<> MusicPlayerController::fetchArtwork(Id id)
{
    if (!m_artworkRepository) co_return;
    const SongPtr song = m_queue.songOf(id);
    if (!song) co_return;
    QPointer<MusicPlayerController> self(this);
    const Result<ArtworkData> result = co_await m_artworkRepository->getArtworkData(song->albumId, ArtQuality::hq);
    // A cover that arrives after another entry started belongs to nobody.
    if (!self || m_queue.current() != id) co_return;
    // A failed fetch is published as empty artwork, so the previous song's cover does not stay in
    // the state.
    const ArtworkData data = result.isOk() ? result.value() : ArtworkData::empty();
    ControllerState::Changes changes;
    changes.artworkData = data;
    // The media item shows the cover from now on (it started with the default art).
    const auto it = m_entries.find(id);
    // When coverUri() had already found this very file, the item and the queue list need no
    // rebuilding.
    if (data.hqFile && it != m_entries.end() && it->mediaItem.artUri != QUrl::fromLocalFile(*data.hqFile)) {
        it->mediaItem.artUri = QUrl::fromLocalFile(*data.hqFile);
        changes.mediaItem = it->mediaItem;
        changes.queue = queueMediaItems();
    }
    emitState(m_state->copyWith(changes));
}

// Builds an entry from the song's data alone, without reading the file, so that a long queue can
// be filled quickly. `song` must not be null. A song without files gets no file and an empty path,
// which ensureLocalPath() later turns down.
MusicPlayerController::QueueEntry MusicPlayerController::plainEntry(SongPtr song) const
{
    QueueEntry entry;
    entry.song = song;
    if (!song->songFiles.isEmpty()) {
        entry.file = song->songFiles.first();
        entry.localPath = m_storage.songFilePath(*entry.file);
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

// `readFrom` names the partial file of a running download and serves only to read the duration;
// the item's extras carry `localPath`, where the whole file will lie. A duration of zero means
// that it is unknown.
MediaItem MusicPlayerController::buildMediaItem(SongPtr song, RemoteFilePtr file, QString localPath,
                                                QString readFrom) const
{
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
    item.artUri = coverUri(song);
    item.playable = true;
    item.extras = {{QStringLiteral("songId"), song->id},
                   {QStringLiteral("fileId"), file->id},
                   {QStringLiteral("localPath"), localPath}};
    return item;
}

// Looks in the repository's cache, then on disk, then falls back to the default cover. Nothing is
// downloaded here, so an item can be built without waiting.
QUrl MusicPlayerController::coverUri(const SongPtr& song) const
{
    if (m_artworkRepository) {
        if (const auto known = m_artworkRepository->cached(song->albumId); known && known->hqFile)
            return QUrl::fromLocalFile(*known->hqFile);
        const QString onDisk = m_artworkRepository->getAbsolutePath(song->albumId, ArtQuality::hq);
        if (!onDisk.isEmpty() && QFileInfo(onDisk).isFile()) return QUrl::fromLocalFile(onDisk);
    }
    return getArtUriFromAsset(); // until the cover arrives (fetchArtwork)
}

// The default cover is copied out of the program's resources because the item needs a file URL.
// The copy is made when the file is absent; a failed copy is logged and the URL is returned all
// the same.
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
    const Id id = m_queue.at(index);
    if (!id) co_return;
    co_await startAt(id, 1, Pick::Listener);
}

// Gets the entry's file ready and fills in its media item. An empty result means success;
// otherwise it is a clause that fits after "Skipped ...:". It is also empty when the controller
// was destroyed meanwhile, so callers check that before they use it. With `asItArrives`, a partly
// downloaded file may be enough.
QCoro::Task<QString> MusicPlayerController::ensureLocalPath(Id id, bool asItArrives)
{
    // A copy, because m_entries can be changed or cleared during the waits below; results are
    // written back only after finding the id again.
    const QueueEntry entry = m_entries.value(id);
    if (!entry.song) co_return QStringLiteral("it is not in the queue");
    if (!entry.file) co_return QStringLiteral("it has no file to play");
    const bool onDisk = QFileInfo(entry.localPath).isFile();
    if (onDisk && entry.prepared) co_return QString();
    QPointer<MusicPlayerController> self(this);
    if (!onDisk && asItArrives && m_fileSource && playWhileDownloading()) {
        // Noted before the wait, so that releaseTransfers() can give the download up if the queue
        // moves on in the meantime.
        m_fetches.insert(entry.file->id, entry.file);
        const GrowingFilePtr growing = co_await m_fileSource->whenPlayable(entry.song, entry.file);
        if (!self) co_return QString();
        if (!growing) co_return QStringLiteral("its download failed");
        if (growing->state() != GrowingFile::State::Complete) {
            const MediaItem item = buildMediaItem(entry.song, entry.file, entry.localPath, growing->partialPath());
            // (The queue may have been replaced meanwhile: then the entry is gone.)
            if (const auto it = m_entries.find(id); it != m_entries.end()) {
                // `prepared` stays false for a file still arriving: finishArriving() then reads it
                // again when it is whole, and syncFollower() does not queue it.
                it->mediaItem = item;
                it->growing = growing;
            }
            co_return QString();
        }
        // It arrived whole meanwhile: as any file on disk.
    } else if (!onDisk) {
        bool fetched = false;
        // Without a file source nothing can be fetched, and the entry fails as a download would.
        if (m_fileSource) {
            m_fetches.insert(entry.file->id, entry.file);
            fetched = co_await m_fileSource->ensureOnDisk(entry.song, entry.file);
        }
        if (!self) co_return QString();
        if (!fetched) co_return QStringLiteral("its download failed");
    }
    std::optional<MediaItem> item;
    try {
        item = buildMediaItem(entry.song, entry.file, entry.localPath);
    } catch (const std::exception& e) {
        qCWarning(lcPlayer) << "cannot read" << entry.localPath << ":" << e.what();
    }
    if (!item) co_return QStringLiteral("its file cannot be read");
    if (const auto it = m_entries.find(id); it != m_entries.end()) {
        it->mediaItem = *item;
        it->prepared = true;
    }
    co_return QString();
}

// Starts the entry, or the nearest one in the direction of `step` that can be played. With A, B, C
// in play order and B failing, step 1 tries C and step -1 tries A. A song the listener picked is
// the exception: if it fails on the first try, chosenSongFailed is emitted and no other song is
// put in its place.
QCoro::Task<> MusicPlayerController::startAt(Id id, int step, Pick pick)
{
    // Each wait below compares this number with m_request. If they differ, a newer start or a stop
    // owns the queue's starting mark, and this one leaves without touching it.
    const quint64 request = ++m_request;
    m_playWhenReady = true; // a new start plays
    QPointer<MusicPlayerController> self(this);
    // At most one try per entry: with three songs that all fail, the loop ends after the third,
    // even if the neighbours lead round in a circle.
    for (int tried = 0; id && tried < m_queue.size(); ++tried) {
        // With a start marked, syncFollower() takes the queued file back, so the engine cannot run
        // on into it while this song is being fetched.
        setQueue(m_queue.withStarting(id)); // the voice still sounding ends where it is
        const SongPtr song = m_queue.songOf(id);
        QString reason = co_await ensureLocalPath(id, true);
        if (!self || request != m_request) co_return; // a newer command took over
        bool noEngine = false; // no song can play: the next ones are not tried
        if (reason.isEmpty()) {
            bool started = false;
            try {
                // startEntry() returns false only when a newer request took over, which the check
                // below catches; real failures arrive as exceptions.
                started = co_await startEntry(id, request);
            } catch (const AudioEngineUnavailable& e) {
                qCWarning(lcPlayer) << "no audio engine:" << e.what();
                reason = QString::fromStdString(e.what());
                noEngine = true;
            } catch (const std::exception& e) {
                qCWarning(lcPlayer) << "cannot play" << song->id << ":" << e.what();
            }
            if (!self || request != m_request) co_return;
            if (started) {
                if (m_entries.value(id).growing) finishArriving(id); // not awaited
                co_return;
            }
            if (reason.isEmpty()) reason = QStringLiteral("its file cannot be played");
        }
        if (noEngine || (tried == 0 && pick == Pick::Listener)) {
            Q_EMIT chosenSongFailed(song->title, reason);
            break;
        }
        Q_EMIT skipped(QStringLiteral("Skipped \u201C%1\u201D: %2.").arg(song->title, reason));
        id = step > 0 ? m_queue.after(id) : m_queue.before(id);
    }
    // Clearing the mark also lets syncFollower() queue a follower again for a voice that still
    // sounds.
    setQueue(m_queue.withStarting(0));
    // Nothing further could be started: a voice still sounding goes on, otherwise playback ends.
    if (!m_voice) endOfQueue(m_state->position);
}

// Completes an entry that began to play from a partial file, once its download has ended.
QCoro::Task<> MusicPlayerController::finishArriving(Id id)
{
    QPointer<MusicPlayerController> self(this);
    // Shares the download the start is playing from, then reads the whole file's details.
    co_await ensureLocalPath(id);
    if (!self) co_return;
    const auto it = m_entries.find(id);
    if (it == m_entries.end()) co_return;
    it->growing.reset();
    // An entry that is no longer current keeps its new details in m_entries, but the state and the
    // activity belong to another song by now.
    if (!it->prepared || m_queue.current() != id) co_return;
    emitState(m_state->copyWith({.mediaItem = it->mediaItem, .queue = queueMediaItems()}));
    // The length read from the part that had arrived may have been short or unknown.
    if (m_voice && m_voiceFileId == it->file->id) publishActivity(*it, m_activityStartMs);
}

// Fetches the follower's file if needed and queues it in the engine. A failure is not reported
// here: the entry stays unprepared and unqueued, and onVoiceEnded() tries it again through
// startAt(), which reports it.
QCoro::Task<> MusicPlayerController::prepareAhead()
{
    const Id next = m_queue.follower();
    const auto it = m_entries.constFind(next);
    if (it != m_entries.constEnd() && it->file && !it->prepared) {
        // The file is fetched while the current song plays.
        QPointer<MusicPlayerController> self(this);
        co_await ensureLocalPath(next);
        if (!self) co_return;
    }
    // Asks the queue anew, since the follower may have changed during the fetch.
    syncFollower();
}

// Makes the file queued in the engine match the queue's follower. One is queued only behind a
// sounding voice, with no other start on its way, and when its file is whole and on disk.
void MusicPlayerController::syncFollower()
{
    const Id target = m_queue.follower();
    const auto it = m_entries.constFind(target);
    const bool ready = m_voice && !m_queue.starting() && it != m_entries.constEnd() && it->prepared &&
        QFileInfo(it->localPath).isFile();
    // The right file is already queued; taking it back would throw away what the engine has opened
    // ahead.
    if (ready && m_followHandle != 0 && m_queue.following() == target) return;
    dropFollower();
    if (!ready) return;
    // A handle of 0 means that nothing was queued. The song then starts through onVoiceEnded(),
    // with a pause in between.
    m_followHandle = m_engine.queueNext(*m_voice, it->localPath);
    if (m_followHandle != 0) m_queue = m_queue.withFollowing(target);
}

void MusicPlayerController::dropFollower()
{
    if (m_followHandle != 0) m_engine.clearNext();
    m_followHandle = 0;
    m_queue = m_queue.withFollowing(0);
}

// Gives up downloads that no longer serve the voice, the current entry, the one on its way or the
// follower. The comparison is by file id, so two entries with the same file share one download.
// m_fetches also keeps finished downloads until they are not wanted any more.
void MusicPlayerController::releaseTransfers()
{
    if (!m_fileSource || m_fetches.isEmpty()) return;
    QSet<QString> wanted;
    if (!m_voiceFileId.isEmpty()) wanted.insert(m_voiceFileId);
    for (const Id id : {m_queue.current(), m_queue.starting(), m_queue.follower()}) {
        const auto it = m_entries.constFind(id);
        if (it != m_entries.constEnd() && it->file) wanted.insert(it->file->id);
    }
    for (auto it = m_fetches.begin(); it != m_fetches.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        const RemoteFilePtr file = it.value();
        it = m_fetches.erase(it);
        m_fileSource->release(file);
    }
}

// Loads and plays the entry. Returns false when a newer request took over during the load and
// throws when the file cannot be played. With the dummy sound enabled the engine is left out and
// the entry is only shown.
QCoro::Task<bool> MusicPlayerController::startEntry(Id id, quint64 request)
{
    const QueueEntry entry = m_entries.value(id);
    // Comes before the load, because it releases all of the engine's sources and would release the
    // new one too.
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
            // A load that a newer command replaced is not a failure of anybody's.
            if (self && request != m_request) co_return false;
            throw;
        }
        if (!self || request != m_request) co_return false; // loaded, and left silent
        m_voice = m_engine.play(source);
        m_voiceFileId = entry.file->id;
        // A pause pressed while the song was on its way holds for it.
        if (!m_playWhenReady) m_engine.setPause(*m_voice, true);
    }
    enterEntry(id);
    co_return true;
}

// Makes the entry current and returns the changes that show it; the caller adds the playing state
// and emits them. The queue is replaced first, since the item list and the index are read from it.
ControllerState::Changes MusicPlayerController::showEntry(Id id)
{
    setQueue(m_queue.withCurrent(id));
    const QueueEntry entry = m_entries.value(id);
    return {.currentSong = entry.song,
            .mediaItem = entry.mediaItem,
            .queue = queueMediaItems(),
            .queueIndex = m_queue.positionOf(id),
            .position = milliseconds(0)};
}

// The common end of a start and of a gapless change. `starts` rises only here, while `jumps` also
// rises on a seek.
void MusicPlayerController::enterEntry(Id id)
{
    ControllerState::Changes changes = showEntry(id);
    changes.isPlaying = m_playWhenReady || dummySoundEnabled();
    changes.processingState = ProcessingState::ready;
    changes.jumps = m_state->jumps + 1;
    changes.starts = m_state->starts + 1;
    emitState(m_state->copyWith(changes));
    const QueueEntry entry = m_entries.value(id);
    m_activityStartMs = QDateTime::currentMSecsSinceEpoch();
    publishActivity(entry, m_activityStartMs);
    fetchArtwork(id); // not awaited: the cover and its colours arrive in a later state
    prepareAhead(); // not awaited
}

// Does nothing unless Discord is connected and the setting is on. With a start of 10000 ms and a
// duration of 200000 ms the end is 210000 ms. finishArriving() passes the same start again, so
// only the end moves.
void MusicPlayerController::publishActivity(const QueueEntry& entry, qint64 startMs)
{
    if (!m_discord || !m_discord->connected()) return;
    if (!m_settingsRepository || !m_settingsRepository->discordRPCEnabled()) return;
    DiscordActivity activity;
    activity.type = DiscordActivity::Type::Listening;
    activity.details = entry.song->title;
    activity.largeImage = m_artworkRepository ? m_artworkRepository->fullApiURL(entry.song->albumId) : QString();
    activity.largeText = entry.song->artist + QStringLiteral(" \u2013 ") + entry.song->title;
    activity.startMs = startMs;
    activity.endMs = startMs + entry.mediaItem.duration.count(); // the start when no duration is known
    activity.buttons = {{QStringLiteral("\u266C Play on CorvaneApp"), QStringLiteral(CORVANE_WEB_PAGE)}};
    m_discord->setActivity(std::move(activity)); // not awaited; its failures stay in the client
}

void MusicPlayerController::clearActivity()
{
    if (m_discord && m_discord->connected()) m_discord->clearActivity();
}

// Ends the sound but leaves the state and the queue's current entry alone. The follower is taken
// back first, so that no queued file is left to play on. Clearing m_voiceFileId lets
// releaseTransfers() drop the song's download.
void MusicPlayerController::stopHandleOnly()
{
    dropFollower();
    m_voiceFileId.clear();
    if (!m_voice) return;
    m_engine.stop(*m_voice);
    m_engine.releaseAllSources();
    m_voice.reset();
}

QCoro::Task<> MusicPlayerController::play()
{
    m_playWhenReady = true;
    if (!m_voice && m_queue.starting()) {
        // The start on its way plays when it arrives.
        emitState(m_state->copyWith({.isPlaying = true}));
        co_return;
    }
    // After a stop or the end of the queue the current entry has no voice, so it is started anew
    // from its beginning.
    if (!m_voice) {
        if (m_queue.current()) co_await startAt(m_queue.current(), 1, Pick::Listener);
        co_return;
    }
    m_engine.setPause(*m_voice, false);
    emitState(m_state->copyWith({.isPlaying = true, .processingState = ProcessingState::ready}));
}

QCoro::Task<> MusicPlayerController::pause()
{
    // Also the start on its way arrives paused.
    m_playWhenReady = false;
    if (m_voice) m_engine.setPause(*m_voice, true);
    if (m_voice || m_queue.starting()) emitState(m_state->copyWith({.isPlaying = false}));
    co_return;
}

QCoro::Task<> MusicPlayerController::togglePlayPause()
{
    if (m_state->isPlaying) co_await pause();
    else co_await play();
}

QCoro::Task<> MusicPlayerController::next()
{
    // A start on its way counts as the current entry: two quick nexts go two songs on.
    const Id target = m_queue.after(m_queue.anchor());
    if (!target) co_return;
    co_await startAt(target, 1);
}

// Goes back one entry, or restarts the current one when it has played longer than the threshold or
// has nothing before it. Exactly at the threshold it still goes back.
QCoro::Task<> MusicPlayerController::previous()
{
    const Id anchor = m_queue.anchor();
    if (!anchor) co_return;
    // A song on its way has not played yet. After the end of the queue the state keeps the
    // position where the sound ended.
    const milliseconds played = m_queue.starting() ? milliseconds(0) : m_voice ? currentPosition() : m_state->position;
    const Id target = m_queue.before(anchor);
    if (played > kRestartThreshold || !target) {
        // A sounding voice only needs to be rewound; a song on its way or already ended has to be
        // started again.
        if (m_voice && !m_queue.starting()) co_await seek(milliseconds(0));
        else co_await startAt(anchor, 1);
        co_return;
    }
    // Step -1 makes an unplayable song be skipped backwards. Going forwards would lead back to the
    // song just left.
    co_await startAt(target, -1);
}

// Ends the sound and any start on its way, but keeps the queue, so that play() can take it up
// again.
QCoro::Task<> MusicPlayerController::stop()
{
    ++m_request; // a start on its way gives way
    const Id starting = m_queue.starting();
    stopHandleOnly();
    if (starting) {
        // The entry that was on its way becomes the current one, stopped: play starts it.
        ControllerState::Changes changes = showEntry(starting);
        changes.isPlaying = false;
        changes.processingState = ProcessingState::idle;
        emitState(m_state->copyWith(changes));
        clearActivity();
        co_return;
    }
    // The other branch reaches this through setQueue(); here the queue does not change, so the
    // ended voice's download is given up directly.
    releaseTransfers();
    // No entry has been shown yet, so there is no position to reset.
    if (m_state->queueIndex < 0) co_return;
    emitState(
        m_state->copyWith({.position = milliseconds(0), .isPlaying = false, .processingState = ProcessingState::idle}));
    clearActivity();
}

// The setting is saved even when the queue already has this order. A changed order can change the
// follower, so the queued file is renewed and the new follower prepared.
void MusicPlayerController::setShuffle(bool on)
{
    if (m_settingsRepository) m_settingsRepository->setPlayerShuffle(on);
    if (on == m_queue.shuffle()) return;
    // The current song (or the one on its way) heads the shuffled order; off: the given order.
    setQueue(m_queue.withShuffle(on));
    emitState(m_state->copyWith(
        {.queue = queueMediaItems(), .queueIndex = m_queue.positionOf(m_queue.current()), .shuffle = on}));
    prepareAhead(); // not awaited
}

// The repeat mode helps decide what follows the current song, so the file already queued may have
// to be replaced.
void MusicPlayerController::setRepeatMode(RepeatMode mode)
{
    if (m_settingsRepository) m_settingsRepository->setPlayerRepeat(mode);
    if (mode == m_queue.repeatMode()) return;
    setQueue(m_queue.withRepeat(mode));
    emitState(m_state->copyWith({.repeatMode = mode}));
    prepareAhead(); // not awaited
}

void MusicPlayerController::setVolume(int percent)
{
    // Values outside the range are cut off: 130 becomes 100 and -5 becomes 0.
    percent = std::clamp(percent, 0, 100);
    if (m_settingsRepository) m_settingsRepository->setPlayerVolume(percent);
    if (percent == m_state->volume) return;
    emitState(m_state->copyWith({.volume = percent}));
    // Comes after emitState(), because applyVolume() reads the level from m_state.
    applyVolume(milliseconds(0));
}

// Turns percent into the engine's scale: 80 gives 0.8, or 0.08 while ducked.
void MusicPlayerController::applyVolume(milliseconds fade)
{
    m_engine.fadeGlobalVolume(m_state->volume / 100.0 * (m_ducked ? 0.1 : 1.0), fade);
}

// Ignored without a live voice. The state takes the requested position at once, without waiting
// for the engine to land there.
QCoro::Task<> MusicPlayerController::seek(milliseconds position)
{
    if (!m_voice || !m_engine.isValidVoice(*m_voice)) co_return;
    m_engine.seek(*m_voice, duration_cast<microseconds>(position));
    emitState(m_state->copyWith({.position = position, .jumps = m_state->jumps + 1}));
}

milliseconds MusicPlayerController::currentPosition() const
{
    if (!m_voice) return milliseconds(0);
    return duration_cast<milliseconds>(m_engine.position(*m_voice)); // truncates toward zero
}

QCoro::Task<bool> MusicPlayerController::isFileAvailableLocally(RemoteFilePtr file) const
{
    if (!file) co_return false;
    const QString path = m_storage.songFilePath(*file);
    co_return !path.isEmpty() && QFileInfo(path).isFile();
}

// A natural end with no file queued behind it, for instance because the follower was still being
// fetched. startAt() then picks that song up, and it begins after a pause.
void MusicPlayerController::onVoiceEnded(AudioEngine::Handle voice, microseconds end)
{
    if (!m_voice || *m_voice != voice) return;
    m_voice.reset();
    dropFollower(); // queued too late: mpv had already run out of files
    m_voiceFileId.clear();
    m_engine.releaseAllSources();
    const milliseconds position = duration_cast<milliseconds>(end);
    const Id target = m_queue.follower();
    // A start already on its way (a song being fetched) takes over when it is ready.
    if (!target || m_queue.starting()) {
        endOfQueue(position);
        return;
    }
    startAt(target, 1); // not awaited
}

// The engine has already moved on into the queued file, so only the controller's own records have
// to catch up.
void MusicPlayerController::onVoiceFollowed(AudioEngine::Handle ended, AudioEngine::Handle next)
{
    if (!m_voice || *m_voice != ended) return; // not this controller's voice
    const Id following = m_queue.following();
    // A file can be taken back just as the engine enters it. Its handle then no longer matches
    // m_followHandle, and it must not become the current voice.
    if (next != m_followHandle || !following) {
        // Not the file this controller queued (it was taken back meanwhile): its own voice has
        // simply ended.
        m_engine.stop(next);
        // This signal carries no end position, so the song's length stands in for it.
        const milliseconds length = m_state->mediaItem ? m_state->mediaItem->duration : milliseconds(0);
        onVoiceEnded(ended, duration_cast<microseconds>(length));
        return;
    }
    // Cleared before enterEntry(), whose syncFollower() would otherwise take the playing entry for
    // one still queued.
    m_followHandle = 0;
    m_voice = next;
    m_voiceFileId = m_entries.value(following).file->id;
    enterEntry(following);
}

// The voice broke off with an error: the song is reported as skipped and the next one in the queue
// starts.
void MusicPlayerController::onVoiceFailed(AudioEngine::Handle voice, const QString& error)
{
    if (!m_voice || *m_voice != voice) return;
    m_voice.reset();
    dropFollower();
    m_voiceFileId.clear();
    m_engine.releaseAllSources();
    if (m_state->currentSong) {
        qCWarning(lcPlayer) << "cannot play on" << m_state->currentSong->id << ":" << error;
        Q_EMIT skipped(
            QStringLiteral("Skipped \u201C%1\u201D: its file cannot be played.").arg(m_state->currentSong->title));
    }
    // Uses after(), as startAt() does when it skips; follower() names what comes after a natural
    // end.
    const Id target = m_queue.after(m_queue.current());
    if (!target || m_queue.starting()) {
        endOfQueue(m_state->position);
        return;
    }
    startAt(target, 1); // not awaited
}

// Keeps the current song and the position where the sound ended; previous() and play() build on
// both. With a start on its way the activity stays, as the new song will replace it.
void MusicPlayerController::endOfQueue(milliseconds position)
{
    emitState(m_state->copyWith({.position = position, .isPlaying = false}));
    if (!m_queue.starting()) clearActivity();
}

// m_state changes at once, so code after the call reads the new values, while the signal waits for
// the event loop. Listeners therefore do not run in the middle of a change, and each emission
// carries its own state. Calls still waiting are dropped when the controller is destroyed.
void MusicPlayerController::emitState(ControllerStatePtr state)
{
    m_state = state;
    QMetaObject::invokeMethod(
        this, [this, state] { Q_EMIT stateEmitted(state); }, Qt::QueuedConnection);
}

// Lists the items in play order, the same order that the state's queueIndex counts in.
QList<MediaItem> MusicPlayerController::queueMediaItems() const
{
    QList<MediaItem> items;
    for (const PlayQueue::Entry& e : m_queue.inOrder()) items.append(m_entries.value(e.id).mediaItem);
    return items;
}
