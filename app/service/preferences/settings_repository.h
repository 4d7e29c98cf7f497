#pragma once

#include "service/preferences/preferences.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

// Reads and writes the settings. Readings come from the store's in-memory copy at the
// moment of the call; the session record ("logged_in_user") belongs to the auth repository.
class SettingsRepository : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built once at start-up")
public:
    static constexpr const char* kServerUrl = "server_url";
    static constexpr const char* kHasAcceptedEula = "has_accepted_eula";
    static constexpr const char* kDiscordRpcEnabled = "discord_rpc_enabled";
    static constexpr const char* kDummySoundEnabled = "dummy_sound_enabled";
    static constexpr const char* kLoggedInUser = "logged_in_user";
    static constexpr const char* kPlayWhileDownloading = "play_while_downloading";

    explicit SettingsRepository(Preferences& prefs, QObject* parent = nullptr) : QObject(parent), m_prefs(prefs) { }

    Preferences& prefs() const { return m_prefs; }

    QString serverURL() const { return m_prefs.getString(QLatin1String(kServerUrl)).value_or(QString()); }
    bool hasAcceptedEula() const { return m_prefs.getBool(QLatin1String(kHasAcceptedEula)).value_or(false); }
    bool discordRPCEnabled() const { return m_prefs.getBool(QLatin1String(kDiscordRpcEnabled)).value_or(true); }
    bool dummySoundEnabled() const { return m_prefs.getBool(QLatin1String(kDummySoundEnabled)).value_or(false); }
    bool playWhileDownloading() const { return m_prefs.getBool(QLatin1String(kPlayWhileDownloading)).value_or(false); }

    QCoro::Task<bool> setServerURL(QString serverURL)
    {
        return m_prefs.setString(QLatin1String(kServerUrl), serverURL);
    }
    QCoro::Task<bool> setHasAcceptedEula(bool v) { return m_prefs.setBool(QLatin1String(kHasAcceptedEula), v); }
    QCoro::Task<bool> setDiscordRPCEnabled(bool v) { return m_prefs.setBool(QLatin1String(kDiscordRpcEnabled), v); }
    QCoro::Task<bool> setDummySoundEnabled(bool v) { return m_prefs.setBool(QLatin1String(kDummySoundEnabled), v); }
    QCoro::Task<bool> setPlayWhileDownloading(bool v)
    {
        return m_prefs.setBool(QLatin1String(kPlayWhileDownloading), v);
    }

private:
    Preferences& m_prefs;
};
