#pragma once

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
class MusicPlayerCubit : public Cubit<PlayerState> {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit MusicPlayerCubit(MusicPlayerController& controller, QObject* parent = nullptr);
    static MusicPlayerCubit* create(QQmlEngine*, QJSEngine*);

    const ControllerStatePtr& controllerState() const { return state().controllerState; }
    MusicPlayerController& controller() const { return m_controller; }

    QCoro::Task<> playSongTask(SongPtr song) { return m_controller.playSong(std::move(song)); }
    QCoro::Task<> togglePlayPauseTask() { return m_controller.togglePlayPause(); }
    QCoro::Task<> seekTask(std::chrono::milliseconds position) { return m_controller.seek(position); }
    QCoro::Task<bool> isFileAvailableLocallyTask(RemoteFilePtr file)
    {
        return m_controller.isFileAvailableLocally(std::move(file));
    }

    // Resolves to true once the song plays, false when it could not be started (the reason
    // goes to the console, and to playFailed).
    Q_INVOKABLE QCoro::QmlTask playSong(const SongHandle& song);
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

private:
    QCoro::Task<bool> playSongForScreens(SongPtr song);

    MusicPlayerController& m_controller;
};
