#pragma once

#include "model/record_refs.h"
#include "model/song_handle.h"
#include "service/music/music_player_controller.h"
#include "util/cubit.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

// The player's state as the screens see it: the controller's last ControllerState.
struct PlayerState {
    static constexpr const char* kind = "ControllerState";
    ControllerStatePtr controllerState;

    // {currentSong: {id, title, artist, albumTitle, albumId} or null, song: SongHandle,
    //  mediaItem, duration (ms), position (ms, at the last start or seek), isPlaying,
    //  queueIndex, processingState ("idle"/"ready"), artwork: {hqFile, lqFile (file URLs),
    //  dominantColor, lightMutedColor, contrastColor}}
    QVariantMap toVariant() const;
};

// Mirrors every state of the player controller and is the screens' only way to ask it for
// anything. Songs and files come back from QML as the handles that the screens were given.
// The queue and the listener's choices reach QML as typed properties; `queue` changes (with
// `queueChanged`) only when the list itself does, so a list view of it keeps its place.
class MusicPlayerCubit : public Cubit<PlayerState> {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // [{id, title, album, artist, duration (ms), artUri, playable, extras}], in playing order.
    Q_PROPERTY(QVariantList queue READ queue NOTIFY queueChanged)
    Q_PROPERTY(int queueIndex READ queueIndex NOTIFY stateChanged)
    Q_PROPERTY(QString currentSongId READ currentSongId NOTIFY stateChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY stateChanged)
    Q_PROPERTY(bool shuffle READ shuffle NOTIFY stateChanged)
    Q_PROPERTY(RepeatModes::RepeatMode repeatMode READ repeatMode NOTIFY stateChanged)
    Q_PROPERTY(int volume READ volume NOTIFY stateChanged)
    Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY stateChanged)
    Q_PROPERTY(bool canGoPrevious READ canGoPrevious NOTIFY stateChanged)
public:
    explicit MusicPlayerCubit(MusicPlayerController& controller, QObject* parent = nullptr);
    static MusicPlayerCubit* create(QQmlEngine*, QJSEngine*);

    const ControllerStatePtr& controllerState() const { return state().controllerState; }
    MusicPlayerController& controller() const { return m_controller; }

    QVariantList queue() const;
    int queueIndex() const { return controllerState()->queueIndex; }
    QString currentSongId() const
    {
        return controllerState()->currentSong ? controllerState()->currentSong->id : QString();
    }
    bool isPlaying() const { return controllerState()->isPlaying; }
    bool shuffle() const { return controllerState()->shuffle; }
    RepeatMode repeatMode() const { return controllerState()->repeatMode; }
    int volume() const { return controllerState()->volume; }
    bool canGoNext() const { return controllerState()->canGoNext(); }
    bool canGoPrevious() const { return controllerState()->canGoPrevious(); }

    QCoro::Task<> playSongTask(SongPtr song) { return m_controller.playSong(std::move(song)); }
    QCoro::Task<> togglePlayPauseTask() { return m_controller.togglePlayPause(); }
    QCoro::Task<> seekTask(std::chrono::milliseconds position) { return m_controller.seek(position); }
    QCoro::Task<bool> isFileAvailableLocallyTask(RemoteFilePtr file)
    {
        return m_controller.isFileAvailableLocally(std::move(file));
    }

    // Resolves to true once the song plays, false when it could not be started (the reason
    // goes to the console, and to playFailed).
    // A list of songs is on screen: the engine gets ready for a tap (see
    // MusicPlayerController::prepareToPlay).
    Q_INVOKABLE void prepareToPlay() { m_controller.prepareToPlay(); }
    Q_INVOKABLE QCoro::QmlTask playSong(const SongHandle& song);
    // The playlist's songs become the queue, in its order, and the one at `index` (the song the
    // listener picked) starts; when it cannot, playFailed says so and nothing else starts.
    Q_INVOKABLE QCoro::QmlTask playQueue(const PlaylistRef& playlist, int index);
    // The same from the first song in order, or from a random one with shuffle on.
    Q_INVOKABLE QCoro::QmlTask playAll(const PlaylistRef& playlist, bool shuffled);
    // The song, or every song of the playlist (an album's), right after the song playing now
    // (`next`: "Play next") or at the end of the queue ("Add to queue").
    Q_INVOKABLE QCoro::QmlTask enqueueSong(const SongHandle& song, bool next)
    {
        return m_controller.enqueue(song.song ? QList<SongPtr>{song.song} : QList<SongPtr>(), next);
    }
    Q_INVOKABLE QCoro::QmlTask enqueueAll(const PlaylistRef& playlist, bool next)
    {
        return m_controller.enqueue(playlist.valid() ? playlist.playlist()->songs : QList<SongPtr>(), next);
    }
    Q_INVOKABLE QCoro::QmlTask playFromQueueIndex(int index) { return m_controller.playFromQueueIndex(index); }
    Q_INVOKABLE QCoro::QmlTask next() { return m_controller.next(); }
    Q_INVOKABLE QCoro::QmlTask previous() { return m_controller.previous(); }
    Q_INVOKABLE void setShuffle(bool on) { m_controller.setShuffle(on); }
    Q_INVOKABLE void setRepeatMode(RepeatModes::RepeatMode mode) { m_controller.setRepeatMode(mode); }
    // Off, then all, then one, then off again.
    Q_INVOKABLE void cycleRepeatMode();
    Q_INVOKABLE void setVolume(int percent) { m_controller.setVolume(percent); }
    Q_INVOKABLE QCoro::QmlTask togglePlayPause() { return togglePlayPauseTask(); }
    Q_INVOKABLE QCoro::QmlTask seek(qint64 positionMs) { return seekTask(std::chrono::milliseconds(positionMs)); }
    // Resolves to whether the file lies on disk.
    Q_INVOKABLE QCoro::QmlTask isFileAvailableLocally(const RemoteFileHandle& file)
    {
        return isFileAvailableLocallyTask(file.file);
    }

Q_SIGNALS:
    // A song that a screen asked for could not be started: "Could not play "<title>": " and
    // the reason.
    void playFailed(const QString& message);
    void queueChanged();
    // A queued song was passed over; the text names it, for a transient message.
    void skipped(QString message);

private:
    QCoro::Task<bool> playSongForScreens(SongPtr song);
    QCoro::Task<> startQueue(const PlaylistRef& playlist, int index, MusicPlayerController::Pick pick);
    void onControllerState(ControllerStatePtr state);

    MusicPlayerController& m_controller;
};
