/*
 * Keeps what was learned about a server as one JSON text in the preferences, together with the
 * address it was learned from, and compares dotted version texts. What keep() writes, known()
 * gives back only while the address in the settings equals the stored one, so a changed address
 * leaves the old entry in place but without effect. Both methods must use the same member names.
 */
#include "service/api/status/server_kind.h"

#include "service/preferences/settings_repository.h"

#include <QStringList>

#include <nlohmann/json.hpp>

namespace {
const QString kKey = QString::fromLatin1(ServerKindStore::kServerKind);

// A missing member or one that is not a string gives an empty text instead of an exception, so
// known() can read an incomplete entry.
QString text(const nlohmann::json& json, const char* key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}
bool flag(const nlohmann::json& json, const char* key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_boolean() && it->get<bool>();
}
} // namespace

QString ServerDescription::versionText() const
{
    const QString api = QStringLiteral("Subsonic API ") + apiVersion;
    if (type.isEmpty()) return api;
    const QString name = serverVersion.isEmpty() ? type : type + QLatin1Char(' ') + serverVersion;
    return name + QStringLiteral(", ") + api;
}

// "1.9.0" is refused because 9 is less than 13 as a number. An empty version counts as 0 and is
// refused too.
bool ServerDescription::acceptsTokens() const { return compareVersions(apiVersion, QStringLiteral("1.13.0")) >= 0; }

int compareVersions(const QString& a, const QString& b)
{
    const QStringList x = a.split(QLatin1Char('.')), y = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        // For "1.16.1" against "1.16" the third step compares 1 with 0 and the result is 1. A part
        // that is not a number also counts as 0.
        const int p = i < x.size() ? x[i].toInt() : 0, q = i < y.size() ? y[i].toInt() : 0;
        if (p != q) return p < q ? -1 : 1;
    }
    return 0;
}

ServerKindStore::ServerKindStore(SettingsRepository& settings, QObject* parent) : QObject(parent), m_settings(settings)
{
}

std::optional<ServerDescription> ServerKindStore::known() const
{
    const std::optional<QString> stored = m_settings.prefs().getString(kKey);
    if (!stored) return std::nullopt;
    // With exceptions turned off, malformed text gives a discarded value, which the is_object()
    // test below rejects.
    const auto json = nlohmann::json::parse(stored->toStdString(), nullptr, false);
    if (!json.is_object() || text(json, "url") != m_settings.serverURL()) return std::nullopt;
    ServerDescription d;
    // Anything but "subsonic", a missing member included, reads as Corvane's kind.
    d.kind = text(json, "kind") == QLatin1String("subsonic") ? ServerKind::Subsonic : ServerKind::Corvane;
    d.apiVersion = text(json, "api_version");
    d.openSubsonic = flag(json, "open_subsonic");
    d.apiKeyAuthentication = flag(json, "api_key");
    d.songLyrics = flag(json, "song_lyrics");
    d.type = text(json, "type");
    d.serverVersion = text(json, "server_version");
    return d;
}

QCoro::Task<> ServerKindStore::keep(QString url, ServerDescription description)
{
    nlohmann::ordered_json json;
    json["url"] = url.toStdString();
    json["kind"] = description.kind == ServerKind::Subsonic ? "subsonic" : "corvane";
    json["api_version"] = description.apiVersion.toStdString();
    json["open_subsonic"] = description.openSubsonic;
    json["api_key"] = description.apiKeyAuthentication;
    json["song_lyrics"] = description.songLyrics;
    json["type"] = description.type.toStdString();
    json["server_version"] = description.serverVersion.toStdString();
    co_await m_settings.prefs().setString(kKey, QString::fromStdString(json.dump()));
    emit changed(); // also when unchanged: the address may have changed since the last one was kept
}
