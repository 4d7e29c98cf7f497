/*
 * Carries one snapshot of the settings. copyWith() builds the next snapshot from a set of optional
 * changes and leaves this one as it was; toVariant() turns a snapshot into a map keyed by field
 * name.
 */
#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The settings the screens show, as stored.
struct SettingsState {
    static constexpr const char* kind = "SettingsState";

    // These defaults equal what SettingsRepository returns for missing keys.
    QString serverURL;
    bool hasAcceptedEula = false;
    bool discordRPCEnabled = true;
    bool dummySoundEnabled = false;
    bool playWhileDownloading = false;

    struct Changes {
        std::optional<bool> discordRPCEnabled;
        std::optional<bool> dummySoundEnabled;
        std::optional<bool> hasAcceptedEula;
        std::optional<QString> serverURL;
        std::optional<bool> playWhileDownloading;
    };
    SettingsState copyWith(const Changes& c) const
    {
        // A given value wins even when it is false: {.hasAcceptedEula = false} over true gives
        // false. The values go in by position, in the order of SettingsState's fields, which
        // differs from the order in Changes.
        return SettingsState{c.serverURL.value_or(serverURL), c.hasAcceptedEula.value_or(hasAcceptedEula),
                             c.discordRPCEnabled.value_or(discordRPCEnabled),
                             c.dummySoundEnabled.value_or(dummySoundEnabled),
                             c.playWhileDownloading.value_or(playWhileDownloading)};
    }

    QVariantMap toVariant() const
    {
        return {{QStringLiteral("serverURL"), serverURL},
                {QStringLiteral("hasAcceptedEula"), hasAcceptedEula},
                {QStringLiteral("discordRPCEnabled"), discordRPCEnabled},
                {QStringLiteral("dummySoundEnabled"), dummySoundEnabled},
                {QStringLiteral("playWhileDownloading"), playWhileDownloading}};
    }
};
