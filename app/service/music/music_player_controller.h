#pragma once

#include "model/song.h"
#include "service/api/artwork/artwork_repository.h"
#include "service/discord/discord_client.h"
#include "service/preferences/settings_repository.h"
#include "service/music/audio_engine.h"
#include "service/music/audio_session.h"
#include "service/music/controller_state.h"
#include "service/storage/app_folders.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <optional>

// The one object that plays sound. It holds the engine's current voice, the queue (one song:
// the one last started) and the current ControllerState, and publishes every new state through
// `stateEmitted`, always in a later event of the UI thread. Starting a song also publishes a
// Discord "listening" activity and fetches the song's cover, whose colours arrive in a later
// state.
//
// When a song's sound ends the voice is released and a state with `isPlaying` false and the
// position at the end is emitted; `play` then starts the song again.
class MusicPlayerController : public QObject {
    Q_OBJECT
public:
    MusicPlayerController(AudioEngine& engine, AudioSession& session, const AppFolders& folders,
                          QObject* parent = nullptr);

    // The instance built at start-up.
    static MusicPlayerController& instance();

    // Stores both repositories; prepares the audio session unless dummy sound is on.
    QCoro::Task<> init(ArtworkRepository& artworkRepository, SettingsRepository& settingsRepository);
    // The client that receives the "listening" activity; none: no activity is published.
    void setDiscordClient(DiscordClient* client) { m_discord = client; }

    // The song becomes the whole queue and starts. Throws when the song's file cannot be read
    // or loaded; a failed load leaves the previous state published (the previous voice is
    // already stopped).
    QCoro::Task<> playSong(SongPtr song);
    // The same for a song whose file is still downloading into `growingPath`: the sound starts
    // from what has arrived and waits for the rest. Later starts play the finished file.
    QCoro::Task<> playSongWhileDownloading(SongPtr song, QString growingPath);
    QCoro::Task<> playFromQueueIndex(int index);
    // Resumes the held voice, or starts the current entry again when none is held.
    QCoro::Task<> play();
    QCoro::Task<> pause();
    QCoro::Task<> togglePlayPause();
    QCoro::Task<> seek(std::chrono::milliseconds position);
    // The engine's position of the held voice, truncated to whole milliseconds; zero without one.
    std::chrono::milliseconds currentPosition() const;
    QCoro::Task<bool> isFileAvailableLocally(RemoteFilePtr file) const;

    const ControllerStatePtr& state() const { return m_state; }
    bool holdsVoice() const { return m_voice.has_value(); }
    std::optional<AudioEngine::Handle> voice() const { return m_voice; }

Q_SIGNALS:
    // Every new state, delivered in a later event than the change that made it.
    void stateEmitted(ControllerStatePtr state);

private:
    struct QueueEntry {
        SongPtr song;
        RemoteFilePtr file;
        QString localPath;
        QString growingPath; // the download in progress, until the first start
        MediaItem mediaItem;
    };

    AudioSession& ensureSession();
    void handleInterruptions(AudioSession& session);
    QCoro::Task<QueueEntry> buildQueueEntry(SongPtr song, QString growingPath = {});
    // `tagsPath`: where to read the duration when not from `localPath` (a download in progress).
    QCoro::Task<MediaItem> buildMediaItem(SongPtr song, RemoteFilePtr file, QString localPath, QString tagsPath = {});
    QUrl getArtUriFromAsset() const;
    QueueEntry ensureLocalPath(QueueEntry entry) const { return entry; }
    QCoro::Task<> startEntry(QueueEntry entry, int index);
    QCoro::Task<AudioEngine::Handle> loadEntry(QueueEntry entry);
    void stopHandleOnly();
    void publishActivity(const QueueEntry& entry);
    QCoro::Task<> fetchArtwork(SongPtr song);
    void onVoiceEnded(AudioEngine::Handle voice, std::chrono::microseconds end);
    void emitState(ControllerStatePtr state);
    QList<MediaItem> queueMediaItems() const;
    bool dummySoundEnabled() const;

    AudioEngine& m_engine;
    AudioSession& m_sessionService;
    const AppFolders& m_folders;
    AudioSession* m_session = nullptr; // set up on first use
    QPointer<ArtworkRepository> m_artworkRepository;
    QPointer<SettingsRepository> m_settingsRepository;
    QPointer<DiscordClient> m_discord;
    ControllerStatePtr m_state = ControllerState::initial();
    QList<QueueEntry> m_queue;
    std::optional<AudioEngine::Handle> m_voice;
    quint64 m_startGeneration = 0; // the newest start wins; an older one gives up its voice
};
