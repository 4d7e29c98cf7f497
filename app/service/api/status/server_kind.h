#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

class SettingsRepository;

// The kinds of home server the client talks to: Corvane's own, and servers that speak the
// Subsonic REST API (Navidrome, Gonic, Airsonic, Ampache, Supysonic, ...).
enum class ServerKind { Corvane, Subsonic };

// What the client learned about a server when it asked what the server is.
struct ServerDescription {
    ServerKind kind = ServerKind::Corvane;
    QString apiVersion; // Subsonic: the REST API version the server reports ("1.16.1")
    bool openSubsonic = false; // the server announces the OpenSubsonic extensions
    bool apiKeyAuthentication = false; // OpenSubsonic "apiKeyAuthentication"
    bool songLyrics = false; // OpenSubsonic "songLyrics": getLyricsBySongId
    QString type; // OpenSubsonic: the server's name ("navidrome"), when announced
    QString serverVersion; // OpenSubsonic: the server's own version, when announced

    // For the Server version row: "navidrome 0.53.3, Subsonic API 1.16.1", or
    // "Subsonic API 1.10.2" without the OpenSubsonic name.
    QString versionText() const;
    // Subsonic: whether the server takes token authentication (API 1.13 and later).
    bool acceptsTokens() const;
};

// Where the kind of the server is kept: with the address it belongs to, in the preferences
// store under "server_kind". A kind kept for another address does not count; an address whose
// kind was never learned is taken for Corvane's own kind (what every address was before).
class ServerKindStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServerKind = "server_kind";

    explicit ServerKindStore(SettingsRepository& settings, QObject* parent = nullptr);

    // The description kept for the current address, if any.
    std::optional<ServerDescription> known() const;
    // The current address's description, Corvane's own kind when none is kept.
    ServerDescription current() const { return known().value_or(ServerDescription{}); }
    ServerKind kind() const { return current().kind; }

    // Keeps the description with `url`, then emits `changed`.
    QCoro::Task<> keep(QString url, ServerDescription description);

    const SettingsRepository& settings() const { return m_settings; }

signals:
    void changed();

private:
    SettingsRepository& m_settings;
};

// Compares two dotted version texts number by number ("1.9" < "1.10.2"); a missing part is 0.
int compareVersions(const QString& a, const QString& b);
