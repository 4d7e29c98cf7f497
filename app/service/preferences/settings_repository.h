/*
 * Translates between typed settings and the text and booleans that Preferences stores under fixed
 * keys. A getter supplies the default when its key is missing; a setter hands on the store's task,
 * which gives false when the file could not be written. Enums are saved as lower-case words and
 * the volume as decimal text, so each such getter and its setter must agree on the spelling.
 * Nothing is cached here and no signal is sent: whoever shows a value has to follow changes
 * itself.
 */
#pragma once

#include "service/music/repeat_mode.h"
#include "service/music/volume_levelling.h"
#include "service/preferences/preferences.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

// Reads and writes the four settings, and the player's shuffle, repeat and volume. Readings come from the store's in-memory copy at the
// moment of the call; the session record ("logged_in_user") belongs to the auth repository.
class SettingsRepository : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built once at start-up")
public:
    // These names are what the user's file holds. Renaming one leaves the saved value unread, and
    // its getter falls back to the default.
    static constexpr const char* kServerUrl = "server_url";
    static constexpr const char* kHasAcceptedEula = "has_accepted_eula";
    static constexpr const char* kDiscordRpcEnabled = "discord_rpc_enabled";
    static constexpr const char* kDummySoundEnabled = "dummy_sound_enabled";
    // A tap on a song not on disk plays it while it downloads (off: the tap only downloads).
    static constexpr const char* kPlayWhileDownloading = "play_while_downloading";
    static constexpr const char* kLoggedInUser = "logged_in_user";
    static constexpr const char* kPlayerShuffle = "player_shuffle";
    static constexpr const char* kPlayerRepeat = "player_repeat"; // "off", "all" or "one"
    static constexpr const char* kPlayerVolume = "player_volume"; // percent, 0 to 100
    // The Browse page last chosen: "albums", "artists", "genres" or "favourites".
    static constexpr const char* kBrowseSection = "browse_section";
    // Whether the full player shows the song's lyrics.
    static constexpr const char* kLyricsShown = "lyrics_shown";
    static constexpr const char* kVolumeLevelling = "volume_levelling"; // "off", "song" or "album"

    // The store is kept by reference and must outlive this object.
    explicit SettingsRepository(Preferences& prefs, QObject* parent = nullptr) : QObject(parent), m_prefs(prefs) { }

    Preferences& prefs() const { return m_prefs; }

    QString serverURL() const { return m_prefs.getString(QLatin1String(kServerUrl)).value_or(QString()); }
    bool hasAcceptedEula() const { return m_prefs.getBool(QLatin1String(kHasAcceptedEula)).value_or(false); }
    // On until switched off: the one boolean here whose default is true, as in SettingsState.
    bool discordRPCEnabled() const { return m_prefs.getBool(QLatin1String(kDiscordRpcEnabled)).value_or(true); }
    bool dummySoundEnabled() const { return m_prefs.getBool(QLatin1String(kDummySoundEnabled)).value_or(false); }
    bool playWhileDownloading() const { return m_prefs.getBool(QLatin1String(kPlayWhileDownloading)).value_or(false); }

    bool playerShuffle() const { return m_prefs.getBool(QLatin1String(kPlayerShuffle)).value_or(false); }
    // The match is exact: "all" gives All, while "ALL", an unknown word or a missing key gives
    // Off.
    RepeatMode playerRepeat() const
    {
        const QString v = m_prefs.getString(QLatin1String(kPlayerRepeat)).value_or(QString());
        if (v == QLatin1String("all")) return RepeatMode::All;
        if (v == QLatin1String("one")) return RepeatMode::One;
        return RepeatMode::Off;
    }
    int playerVolume() const
    {
        bool ok = false;
        // A missing key or text that is no whole number gives full volume; a number is brought
        // into range. So "150" reads as 100, "-5" as 0 and "abc" as 100, while a saved "0" stays
        // 0.
        const int v = m_prefs.getString(QLatin1String(kPlayerVolume)).value_or(QString()).toInt(&ok);
        return ok ? qBound(0, v, 100) : 100;
    }

    VolumeLevelling volumeLevelling() const
    {
        const QString v = m_prefs.getString(QLatin1String(kVolumeLevelling)).value_or(QString());
        if (v == QLatin1String("song")) return VolumeLevelling::BySong;
        if (v == QLatin1String("album")) return VolumeLevelling::ByAlbum;
        return VolumeLevelling::Off;
    }
    QCoro::Task<bool> setVolumeLevelling(VolumeLevelling levelling)
    {
        // Writes the words volumeLevelling() looks for. A value added to the enum would be saved
        // as "off" until both methods name it.
        const char* text = levelling == VolumeLevelling::BySong ? "song"
            : levelling == VolumeLevelling::ByAlbum             ? "album"
                                                                : "off";
        // The strings built for this call live until the statement ends, which is long enough
        // because setString() has finished with them when it returns its task.
        return m_prefs.setString(QLatin1String(kVolumeLevelling), QLatin1String(text));
    }

    bool lyricsShown() const { return m_prefs.getBool(QLatin1String(kLyricsShown)).value_or(false); }
    QCoro::Task<bool> setLyricsShown(bool v) { return m_prefs.setBool(QLatin1String(kLyricsShown), v); }

    QString browseSection() const
    {
        // Saved text is returned as it stands; "albums" replaces a missing key, not a saved empty
        // string.
        return m_prefs.getString(QLatin1String(kBrowseSection)).value_or(QStringLiteral("albums"));
    }
    QCoro::Task<bool> setBrowseSection(QString section)
    {
        return m_prefs.setString(QLatin1String(kBrowseSection), section);
    }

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

    QCoro::Task<bool> setPlayerShuffle(bool v) { return m_prefs.setBool(QLatin1String(kPlayerShuffle), v); }
    QCoro::Task<bool> setPlayerRepeat(RepeatMode mode)
    {
        // Must stay in step with playerRepeat(): a mode not named here is saved as "off" and read
        // back as Off.
        const char* text = mode == RepeatMode::All ? "all" : mode == RepeatMode::One ? "one" : "off";
        return m_prefs.setString(QLatin1String(kPlayerRepeat), QLatin1String(text));
    }
    QCoro::Task<bool> setPlayerVolume(int percent)
    {
        // Limited on writing as well as on reading, so 130 is saved as "100". It is stored as text
        // because playerVolume() parses text.
        return m_prefs.setString(QLatin1String(kPlayerVolume), QString::number(qBound(0, percent, 100)));
    }

private:
    Preferences& m_prefs;
};
