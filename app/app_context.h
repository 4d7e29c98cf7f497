#pragma once

#include <QJSEngine>
#include <QString>

#include <functional>
#include <memory>

class AuthAPI;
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
class SongsApi;
class SearchRepository;
class SearchCubit;
class RequestsRepository;
class RequestsCubit;
class SessionSource;
class PlaylistsApi;
class PlaylistsRepository;
class PlaylistsCubit;
class PlaylistApi;
class PlaylistRepository;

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

    DiscordClient* discordClient = nullptr;
    std::unique_ptr<Preferences> preferences;
    SettingsRepository* settingsRepository = nullptr;
    SettingsCubit* settingsCubit = nullptr;
    HttpClient* httpClient = nullptr;

    std::unique_ptr<CredentialStore> credentialStore;
    std::unique_ptr<AuthAPI> authApi;
    std::unique_ptr<AuthRepository> authRepository;
    AuthCubit* authCubit = nullptr;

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

    std::unique_ptr<PlaylistsApi> playlistsApi;
    std::unique_ptr<PlaylistsRepository> playlistsRepository;
    PlaylistsCubit* playlistsCubit = nullptr;
    std::unique_ptr<PlaylistApi> playlistApi;
    PlaylistRepository* playlistRepository = nullptr; // QML: the PlaylistRepository singleton

    // The screens' own objects: the light or dark setting, the routes, the shell's helpers.
    SystemColorScheme* systemColorScheme = nullptr;
    Router* router = nullptr;
    ShellController* shellController = nullptr;
};

// The path of the per-user application-support folder, without a trailing separator.
inline const QString& appSupportPath() { return AppContext::get().appSupportPath; }
