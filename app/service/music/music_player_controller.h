#pragma once

#include "model/song.h"
#include "service/api/artwork/artwork_repository.h"
#include "service/discord/discord_client.h"
#include "service/preferences/settings_repository.h"
#include "service/music/audio_engine.h"
#include "service/music/audio_session.h"
#include "service/music/controller_state.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <optional>

class SongFileSource;

// The one object that plays sound. It holds the engine's current voice, the queue and the
// current ControllerState, and publishes every new state through `stateEmitted`, always in a
// later event of the UI thread. Starting a song also publishes a Discord "listening" activity
// and fetches the song's cover, whose colours arrive in a later state.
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

    MusicPlayerController(AudioEngine& engine, AudioSession& session, QObject* parent = nullptr);

    // The instance built at start-up.
    static MusicPlayerController& instance();

    // Stores both repositories, reads the stored shuffle, repeat and volume and applies the
    // volume; prepares the audio session unless dummy sound is on.
    QCoro::Task<> init(ArtworkRepository& artworkRepository, SettingsRepository& settingsRepository);
    // The client that receives the "listening" activity; none: no activity is published.
    void setDiscordClient(DiscordClient* client) { m_discord = client; }
    // Where queued songs' files come from when they are not on disk; none: such songs are skipped.
    void setFileSource(SongFileSource* source) { m_fileSource = source; }

    // The song becomes the whole queue and starts. Throws when the song's file cannot be read
    // or loaded; a failed load leaves the previous state published (the previous voice is
    // already stopped).
    QCoro::Task<> playSong(SongPtr song);
    // How the first entry of a start was picked. A song the listener picked that cannot be had
    // is reported with `chosenSongFailed` and nothing else starts in its place; otherwise it is
    // skipped like any queued song.
    enum class Pick { Queue, Listener };

    // The songs become the queue, in this order, and the one at `index` starts (with shuffle
    // on, it comes first and the others follow in a random order).
    QCoro::Task<> playQueue(QList<SongPtr> songs, int index, Pick pick = Pick::Queue);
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
    struct QueueEntry {
        SongPtr song;
        RemoteFilePtr file; // null: the song has no file
        QString localPath;
        MediaItem mediaItem;
        bool prepared = false; // the media item holds the file's duration and the cover
        GrowingFilePtr growing; // the file's download, when the entry starts before it is all here
    };

    AudioSession& ensureSession();
    void handleInterruptions(AudioSession& session);
    QCoro::Task<QueueEntry> buildQueueEntry(SongPtr song);
    static QueueEntry plainEntry(SongPtr song);
    // `readFrom`: a file still arriving to read the duration from, as far as it can be (none:
    // the whole file at `localPath`, which must be readable).
    QCoro::Task<MediaItem> buildMediaItem(SongPtr song, RemoteFilePtr file, QString localPath, QString readFrom = {});
    QUrl getArtUriFromAsset() const;
    // Makes sure the entry's file is on disk and its media item complete; the reason it
    // cannot be, or an empty text.
    // `asItArrives`: with "play while downloading" on, a file not on disk is ready as soon as
    // it can start playing (the entry's `growing`).
    QCoro::Task<QString> ensureLocalPath(int slot, bool asItArrives = false);
    // Once the file of an entry started as it arrived is whole: its full details.
    QCoro::Task<> finishArriving(int slot, SongPtr song);
    bool playWhileDownloading() const;
    QCoro::Task<> startEntry(QueueEntry entry, int index);
    // Starts the entry at `index`, passing over entries that cannot be had in the direction
    // `step`; gives up when a newer request came in meanwhile.
    QCoro::Task<> startAt(int index, int step, Pick pick = Pick::Queue);
    // The entry that follows the current one when its sound ends, or -1.
    int followingIndex() const;
    // Fetches and prepares the following entry, then queues it in the engine.
    QCoro::Task<> prepareAhead();
    // Queues the following entry's file in the engine to play on without a gap, once it is
    // ready; replaces a queued file that no longer follows.
    void syncFollower();
    void dropFollower();
    // Publishes the entry as the one playing, with its activity and cover.
    void enterEntry(const QueueEntry& entry, int index);
    // A random playing order with the entry `first` (when not -1) at its head.
    void shuffleOrder(int first);
    void stopHandleOnly();
    void publishActivity(const QueueEntry& entry);
    void clearActivity();
    QCoro::Task<> fetchArtwork(SongPtr song);
    void onVoiceEnded(AudioEngine::Handle voice, std::chrono::microseconds end);
    void onVoiceFollowed(AudioEngine::Handle ended, AudioEngine::Handle next);
    void onVoiceFailed(AudioEngine::Handle voice, const QString& error);
    void endOfQueue(std::chrono::milliseconds position);
    void applyVolume(std::chrono::milliseconds fade);
    void emitState(ControllerStatePtr state);
    QList<MediaItem> queueMediaItems() const;
    // The place after `index` in playing order, or -1 at the end (repeat all wraps around).
    int nextIndex(int index) const;
    // Whether the newest request to start an entry is still on its way.
    bool starting() const;
    // The entry next and previous count from: the one being started, else the current one.
    int navigationIndex() const;
    bool dummySoundEnabled() const;

    AudioEngine& m_engine;
    AudioSession& m_sessionService;
    AudioSession* m_session = nullptr; // set up on first use
    QPointer<ArtworkRepository> m_artworkRepository;
    QPointer<SettingsRepository> m_settingsRepository;
    QPointer<DiscordClient> m_discord;
    SongFileSource* m_fileSource = nullptr;
    ControllerStatePtr m_state = ControllerState::initial();
    QList<QueueEntry> m_entries; // the songs in the order they were given
    QList<int> m_order; // playing order: indices into m_entries
    std::optional<AudioEngine::Handle> m_voice;
    AudioEngine::Handle m_followHandle = 0; // the file queued in the engine to follow; 0 when none
    int m_followIndex = -1; // its place in the playing order
    SongPtr m_followSong;
    quint64 m_startGeneration = 0; // the newest start wins; an older one gives up its voice
    quint64 m_request = 0; // the newest request to start an entry wins
    bool m_pauseOnArrival = false; // pause pressed while a start was on its way
    quint64 m_startingRequest = 0; // the request being started; 0 when none
    int m_startingIndex = -1; // the entry that request is starting
    bool m_ducked = false;
};
