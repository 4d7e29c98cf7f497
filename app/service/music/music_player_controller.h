#pragma once

#include "model/song.h"
#include "service/api/artwork/artwork_repository.h"
#include "service/discord/discord_client.h"
#include "service/preferences/settings_repository.h"
#include "service/music/audio_engine.h"
#include "service/music/audio_session.h"
#include "service/music/controller_state.h"
#include "service/music/play_queue.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <optional>

class ServerStorage;
class SongFileSource;

// The one object that plays sound. It holds the engine's current voice, the queue and the
// current ControllerState, and publishes every new state through `stateEmitted`, always in a
// later event of the UI thread. Starting a song also publishes a Discord "listening" activity
// and fetches the song's cover, which (with its colours) arrives in a later state: nothing but
// the sound file is waited for before the sound starts.
//
// Commands take effect in the order given. A start that waits (for its file, for the engine)
// gives way to any newer command that starts or stops a song; play and pause given meanwhile
// decide whether it arrives playing. The queue's state is one PlayQueue value, whose entries
// are named by id, so no place in the playing order is kept across a wait.
//
// The queue is a snapshot of the songs it was given: a later edit of their playlist does not
// change it. When a song's sound ends the next entry starts by itself (the same one with
// repeat one, the first after the last with repeat all); after the last one the voice is
// released and a state with `isPlaying` false and the position at the end is emitted. While a
// song plays, the next entry's file is fetched when it is not on disk yet and its details are
// prepared, then handed to the engine, which plays on into it without a gap. An entry that
// cannot be had (no file, a failed download, a file that does not load or play) is skipped
// with `skipped` naming it.
class MusicPlayerController : public QObject {
    Q_OBJECT
public:
    // Previous restarts the current song when more than this much of it has played.
    static constexpr std::chrono::milliseconds kRestartThreshold{3000};

    // `storage` says where the current server's song files lie; a queue's songs are looked for
    // where they lay when they were queued.
    MusicPlayerController(AudioEngine& engine, AudioSession& session, const ServerStorage& storage,
                          QObject* parent = nullptr);

    // The instance built at start-up.
    static MusicPlayerController& instance();

    // Stores both repositories, reads the stored shuffle, repeat and volume and applies the
    // volume; prepares the audio session unless dummy sound is on.
    QCoro::Task<> init(ArtworkRepository& artworkRepository, SettingsRepository& settingsRepository);
    // The client that receives the "listening" activity; none: no activity is published.
    void setDiscordClient(DiscordClient* client) { m_discord = client; }
    // Where queued songs' files come from when they are not on disk; none: such songs are skipped.
    void setFileSource(SongFileSource* source) { m_fileSource = source; }
    // Starts the audio engine in the background, once: its library and codecs are tens of MiB,
    // loaded only when a song is within reach (a list of songs on screen), so that a client
    // left on its library costs no more than it shows, and a later tap finds the engine ready.
    // Playing starts the engine anyway; a failure here is logged and playing tries again.
    void prepareToPlay();

    // The song becomes the whole queue and starts. Throws, leaving everything as it was, when
    // the song has no file or its file on disk cannot be read; a file that then does not load
    // is told with `chosenSongFailed`.
    QCoro::Task<> playSong(SongPtr song);
    // How the first entry of a start was picked. A song the listener picked that cannot be had
    // is reported with `chosenSongFailed` and nothing else starts in its place; otherwise it is
    // skipped like any queued song. When the audio engine cannot run at all, the song is
    // reported with `chosenSongFailed` however it was picked, with the engine's own words.
    enum class Pick { Queue, Listener };

    // The songs become the queue, in this order, and the one at `index` starts (with shuffle
    // on, it comes first and the others follow in a random order).
    QCoro::Task<> playQueue(QList<SongPtr> songs, int index, Pick pick = Pick::Queue);
    // The songs join the queue, right after the song playing now (`next`) or at its end; into an
    // empty queue they come as a new queue that starts.
    QCoro::Task<> enqueue(QList<SongPtr> songs, bool next);
    // Starts the entry at this place of the queue (in playing order), picked by the listener.
    QCoro::Task<> playFromQueueIndex(int index);
    QCoro::Task<> next();
    // Restarts the current song when more than kRestartThreshold has played, else goes to the
    // previous entry.
    QCoro::Task<> previous();
    // Resumes the held voice, or starts the current entry again when none is held.
    QCoro::Task<> play();
    QCoro::Task<> pause();
    QCoro::Task<> togglePlayPause();
    // Ends the voice; the current entry stays and `play` starts it again.
    QCoro::Task<> stop();
    QCoro::Task<> seek(std::chrono::milliseconds position);
    void setShuffle(bool on);
    void setRepeatMode(RepeatMode mode);
    // 0 to 100, applied at once; an interruption's ducking lowers the sound relative to it.
    void setVolume(int percent);
    // The engine's position of the held voice, truncated to whole milliseconds; zero without one.
    std::chrono::milliseconds currentPosition() const;
    QCoro::Task<bool> isFileAvailableLocally(RemoteFilePtr file) const;

    const ControllerStatePtr& state() const { return m_state; }
    bool holdsVoice() const { return m_voice.has_value(); }
    std::optional<AudioEngine::Handle> voice() const { return m_voice; }

Q_SIGNALS:
    // Every new state, delivered in a later event than the change that made it.
    void stateEmitted(ControllerStatePtr state);
    // A queued song was passed over; the message names it and says why.
    void skipped(QString message);
    // The song the listener picked could not be started; the reason reads after its title
    // ("its file cannot be read").
    void chosenSongFailed(QString title, QString reason);

private:
    // What the player knows of an entry's file besides its song.
    struct QueueEntry {
        SongPtr song;
        RemoteFilePtr file; // null: the song has no file
        QString localPath;
        MediaItem mediaItem;
        bool prepared = false; // the media item holds the whole file's duration
        GrowingFilePtr growing; // the file's download, when the entry starts before it is all here
    };
    using Id = PlayQueue::Id;

    AudioSession& ensureSession();
    void handleInterruptions(AudioSession& session);
    QueueEntry plainEntry(SongPtr song) const;
    // The songs become the queue (entries with no details yet).
    void replaceQueue(const QList<SongPtr>& songs, int first);
    // `readFrom`: a file still arriving to read the duration from, as far as it can be (none:
    // the whole file at `localPath`, which must be readable: throws otherwise). The cover is the
    // one on disk or in memory, else the default art; it never waits for the server.
    MediaItem buildMediaItem(SongPtr song, RemoteFilePtr file, QString localPath, QString readFrom = {}) const;
    QUrl coverUri(const SongPtr& song) const;
    QUrl getArtUriFromAsset() const;
    // Makes sure the entry's file is on disk and its media item complete; the reason it
    // cannot be, or an empty text.
    // `asItArrives`: with "play while downloading" on, a file not on disk is ready as soon as
    // it can start playing (the entry's `growing`).
    QCoro::Task<QString> ensureLocalPath(Id id, bool asItArrives = false);
    // Once the file of an entry started as it arrived is whole: its full details.
    QCoro::Task<> finishArriving(Id id);
    bool playWhileDownloading() const;
    // Loads and plays the entry unless a newer command than `request` came meanwhile; false
    // when it gave way. Throws when the file does not load.
    QCoro::Task<bool> startEntry(Id id, quint64 request);
    // Starts the entry, passing over entries that cannot be had in the direction `step`;
    // gives up when a newer command came in meanwhile.
    QCoro::Task<> startAt(Id id, int step, Pick pick = Pick::Queue);
    // Fetches and prepares the following entry, then queues it in the engine.
    QCoro::Task<> prepareAhead();
    // The queue takes its new value: a file handed to the engine to follow that no longer
    // follows is taken back at once, and transfers nobody waits for any more are released.
    void setQueue(PlayQueue queue);
    // Queues the following entry's file in the engine to play on without a gap, once it is
    // ready; replaces a queued file that no longer follows.
    void syncFollower();
    void dropFollower();
    // Tells the file source which fetches the player no longer needs.
    void releaseTransfers();
    // Makes the entry the current one; the changes that show it, at its start.
    ControllerState::Changes showEntry(Id id);
    // Publishes the entry as the one playing, with its activity and cover.
    void enterEntry(Id id);
    void stopHandleOnly();
    void publishActivity(const QueueEntry& entry, qint64 startMs);
    void clearActivity();
    QCoro::Task<> fetchArtwork(Id id);
    void onVoiceEnded(AudioEngine::Handle voice, std::chrono::microseconds end);
    void onVoiceFollowed(AudioEngine::Handle ended, AudioEngine::Handle next);
    void onVoiceFailed(AudioEngine::Handle voice, const QString& error);
    void endOfQueue(std::chrono::milliseconds position);
    void applyVolume(std::chrono::milliseconds fade);
    void emitState(ControllerStatePtr state);
    // The published queue, in playing order.
    QList<MediaItem> queueMediaItems() const;
    bool dummySoundEnabled() const;

    AudioEngine& m_engine;
    AudioSession& m_sessionService;
    const ServerStorage& m_storage;
    AudioSession* m_session = nullptr; // set up on first use
    QPointer<ArtworkRepository> m_artworkRepository;
    QPointer<SettingsRepository> m_settingsRepository;
    QPointer<DiscordClient> m_discord;
    SongFileSource* m_fileSource = nullptr;
    ControllerStatePtr m_state = ControllerState::initial();
    PlayQueue m_queue;
    QHash<Id, QueueEntry> m_entries; // the details of the queue's entries
    std::optional<AudioEngine::Handle> m_voice;
    QString m_voiceFileId; // the file the voice plays
    QHash<QString, RemoteFilePtr> m_fetches; // files asked of the file source, by id
    AudioEngine::Handle m_followHandle = 0; // the file queued in the engine to follow; 0 when none
    // Every command that starts or stops a song takes the next number; a start that finds a
    // newer number after a wait gives way to it.
    quint64 m_request = 0;
    bool m_enginePrepared = false; // prepareToPlay() has run
    bool m_playWhenReady = true; // the last of play and pause, for the start on its way
    qint64 m_activityStartMs = 0; // when the current entry's activity began
    bool m_ducked = false;
};
