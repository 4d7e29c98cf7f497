#pragma once

#include <QJSEngine>
#include <QString>

#include <memory>

class HttpClient;
class Preferences;
class SettingsRepository;
class SettingsCubit;
class DownloadRepository;
class DownloadCubit;
class ArtworkRepository;
class AudioEngine;
class AudioSession;
class MusicPlayerController;
class MusicPlayerCubit;
class PositionCubit;
class MediaSession;
class AppAudioHandler;
class DiscordClient;

// The long-lived objects of the program, built once by the start-up sequence in a fixed order
// and never rebuilt. QML reaches the state holders through their singleton `create()`, which
// hands out the instance held here; nothing else creates long-lived objects.
struct AppContext {
    static AppContext& get();

    // Hands a long-lived object to QML without giving QML its ownership.
    template <typename T>
    static T* provide(T* object)
    {
        if (object) QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
        return object;
    }

    QString appSupportPath;

    std::unique_ptr<Preferences> preferences;
    SettingsRepository* settingsRepository = nullptr;
    SettingsCubit* settingsCubit = nullptr;
    HttpClient* httpClient = nullptr;

    // Downloads (built after SongsApi).
    DownloadRepository* downloadRepository = nullptr;
    DownloadCubit* downloadCubit = nullptr;

    // Artwork (built after PlaylistRepository).
    ArtworkRepository* artworkRepository = nullptr;

    // Playback.
    DiscordClient* discordClient = nullptr; // the rich-presence client initialised at start-up
    AudioEngine* audioEngine = nullptr;
    AudioSession* audioSession = nullptr;
    MusicPlayerController* musicPlayerController = nullptr;
    MusicPlayerCubit* musicPlayerCubit = nullptr;
    PositionCubit* positionCubit = nullptr;
    MediaSession* mediaSession = nullptr;
    AppAudioHandler* audioHandler = nullptr; // kept for the life of the process
};

// The path of the per-user application-support folder, without a trailing separator.
inline const QString& appSupportPath() { return AppContext::get().appSupportPath; }
