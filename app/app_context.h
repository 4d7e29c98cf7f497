#pragma once

#include <QJSEngine>
#include <QString>

#include <memory>

class DiscordClient;
class HttpClient;
class Preferences;
class Router;
class ShellController;
class SystemColorScheme;
class SettingsRepository;
class SettingsCubit;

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

    // The screens' own objects: the light or dark setting, the routes, the shell's helpers.
    SystemColorScheme* systemColorScheme = nullptr;
    Router* router = nullptr;
    ShellController* shellController = nullptr;
};

// The path of the per-user application-support folder, without a trailing separator.
inline const QString& appSupportPath() { return AppContext::get().appSupportPath; }
