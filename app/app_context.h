#pragma once

#include "service/music/song_file_source.h" // owned below
#include "service/storage/app_folders.h" // owned below

#include <QJSEngine>
#include <QString>

#include <functional>
#include <memory>

class AuthAPI;
class CatalogueActions;
class CatalogueRepository;
class LibraryDatabase;
class LyricsCubit;
class LyricsRepository;
class SubsonicCatalogueApi;
class AuthCubit;
class AuthRepository;
class CredentialStore;
class DiscordClient;
class HttpClient;
class Preferences;
class Router;
class ServerStatusApi;
class ServerStatusCubit;
class ShellController;
class SystemColorScheme;
class SettingsRepository;
class SettingsCubit;
class AppAudioHandler;
class ArtworkRepository;
class AudioEngine;
class AudioSession;
class DiscordClient;
class DownloadCubit;
class DownloadRepository;
class DownloadService;
class MediaSession;
class MusicPlayerController;
class MusicPlayerCubit;
class OfflineLibrary;
class PlaylistApi;
class PlaylistRepository;
class PlaylistsApi;
class PlaylistsCubit;
class PlaylistsRepository;
class PositionCubit;
class RequestsCubit;
class RequestsRepository;
class SearchCubit;
class SearchRepository;
class ServerKindStore;
class ServerPaths;
class ServerProbe;
class ServerStorage;
class SessionSource;
class SubsonicStatusApi;
class SongsApi;
class PlayReporter;
class SubsonicPlays;
class ListenBrainzPlays;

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
    // The folders below it, by what they hold.
    std::unique_ptr<AppFolders> appFolders;

    DiscordClient* discordClient = nullptr;
    std::unique_ptr<Preferences> preferences;
    SettingsRepository* settingsRepository = nullptr;
    SettingsCubit* settingsCubit = nullptr;
    HttpClient* httpClient = nullptr;

    // The kind of server kept with the address, and how it is learned.
    ServerKindStore* serverKindStore = nullptr;
    std::unique_ptr<SubsonicStatusApi> subsonicStatusApi;
    std::unique_ptr<ServerProbe> serverProbe;

    // Each feature's API classes for each kind of server; `authApi`, `songsApi`, `playlistsApi`,
    // `playlistApi` and `serverPaths` choose between them by the kind kept with the address.
    std::unique_ptr<AuthAPI> corvaneAuthApi, subsonicAuthApi;
    std::unique_ptr<SongsApi> corvaneSongsApi, subsonicSongsApi;
    std::unique_ptr<PlaylistsApi> corvanePlaylistsApi, subsonicPlaylistsApi;
    std::unique_ptr<PlaylistApi> corvanePlaylistApi, subsonicPlaylistApi;
    std::unique_ptr<ServerPaths> corvanePaths, subsonicPaths, serverPaths;

    std::unique_ptr<CredentialStore> credentialStore;
    std::unique_ptr<AuthAPI> authApi;
    std::unique_ptr<AuthRepository> authRepository;
    AuthCubit* authCubit = nullptr;
    // Where the current server's files lie; follows the address and the session.
    ServerStorage* serverStorage = nullptr;

    std::unique_ptr<ServerStatusApi> serverStatusApi;
    ServerStatusCubit* serverStatusCubit = nullptr;

    // Called (without waiting) whenever the authentication state changes its class: the
    // library is fetched again on every change of the log-in situation.
    std::function<void()> onAuthKindChanged;

    std::unique_ptr<SongsApi> songsApi;
    std::unique_ptr<SearchRepository> searchRepository;
    SearchCubit* searchCubit = nullptr;
    std::unique_ptr<RequestsRepository> requestsRepository;
    RequestsCubit* requestsCubit = nullptr;
    // Who is logged in, for the library and playlist repositories (the session store).
    const SessionSource* session = nullptr;

    // The copy of the library kept for listening without the server (QML: the OfflineLibrary
    // singleton); removed at log-out.
    OfflineLibrary* offlineLibrary = nullptr;
    std::unique_ptr<PlaylistsApi> playlistsApi;
    std::unique_ptr<PlaylistsRepository> playlistsRepository;
    PlaylistsCubit* playlistsCubit = nullptr;
    std::unique_ptr<PlaylistApi> playlistApi;
    PlaylistRepository* playlistRepository = nullptr; // QML: the PlaylistRepository singleton

    // The catalogue of a Subsonic-compatible server, kept in the current server's local library.
    LibraryDatabase* libraryDatabase = nullptr;
    std::unique_ptr<SubsonicCatalogueApi> subsonicCatalogueApi;
    CatalogueRepository* catalogueRepository = nullptr; // QML: the CatalogueRepository singleton
    CatalogueActions* catalogueActions = nullptr;

    // The screens' own objects: the light or dark setting, the routes, the shell's helpers.
    SystemColorScheme* systemColorScheme = nullptr;
    Router* router = nullptr;
    ShellController* shellController = nullptr;

    // Downloads (built after SongsApi).
    DownloadRepository* downloadRepository = nullptr;
    DownloadService* downloadService = nullptr;
    DownloadCubit* downloadCubit = nullptr;

    // Artwork (built after PlaylistRepository).
    ArtworkRepository* artworkRepository = nullptr;

    // Playback.
    AudioEngine* audioEngine = nullptr;
    AudioSession* audioSession = nullptr;
    std::unique_ptr<SongFileSource> songFileSource; // how the player fetches queued songs
    MusicPlayerController* musicPlayerController = nullptr;
    MusicPlayerCubit* musicPlayerCubit = nullptr;
    PositionCubit* positionCubit = nullptr;
    // The lyrics of the song playing (QML: the LyricsCubit singleton).
    std::unique_ptr<LyricsRepository> lyricsRepository;
    LyricsCubit* lyricsCubit = nullptr;
    MediaSession* mediaSession = nullptr;
    AppAudioHandler* audioHandler = nullptr; // kept for the life of the process

    // Plays: what counts, and where it is reported (QML: the SubsonicPlays and
    // ListenBrainzPlays singletons). ListenBrainz has an HTTP client of its own.
    PlayReporter* playReporter = nullptr;
    SubsonicPlays* subsonicPlays = nullptr;
    HttpClient* listenBrainzHttp = nullptr;
    ListenBrainzPlays* listenBrainzPlays = nullptr;
};

// The path of the per-user application-support folder, without a trailing separator.
inline const QString& appSupportPath() { return AppContext::get().appSupportPath; }
