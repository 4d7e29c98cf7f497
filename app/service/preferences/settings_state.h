#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The four settings, as stored.
struct SettingsState {
    static constexpr const char* kind = "SettingsState";

    QString serverURL;
    bool hasAcceptedEula = false;
    bool discordRPCEnabled = true;
    bool dummySoundEnabled = false;

    struct Changes {
        std::optional<bool> discordRPCEnabled;
        std::optional<bool> dummySoundEnabled;
        std::optional<bool> hasAcceptedEula;
        std::optional<QString> serverURL;
    };
    SettingsState copyWith(const Changes& c) const
    {
        return SettingsState{c.serverURL.value_or(serverURL), c.hasAcceptedEula.value_or(hasAcceptedEula),
                             c.discordRPCEnabled.value_or(discordRPCEnabled),
                             c.dummySoundEnabled.value_or(dummySoundEnabled)};
    }

    QVariantMap toVariant() const
    {
        return {{QStringLiteral("serverURL"), serverURL},
                {QStringLiteral("hasAcceptedEula"), hasAcceptedEula},
                {QStringLiteral("discordRPCEnabled"), discordRPCEnabled},
                {QStringLiteral("dummySoundEnabled"), dummySoundEnabled}};
    }
};
