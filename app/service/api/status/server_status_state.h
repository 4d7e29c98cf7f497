#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <variant>

// What every server information state carries: empty except in `ServerStatusLoaded`.
struct ServerStatusFields {
    std::optional<QString> version;
    std::optional<QString> requestMailAnnouncement;
    QStringList requestMailCategories;

    QVariantMap toVariant() const
    {
        return {{QStringLiteral("version"), version ? QVariant(*version) : QVariant()},
                {QStringLiteral("requestMailAnnouncement"),
                 requestMailAnnouncement ? QVariant(*requestMailAnnouncement) : QVariant()},
                {QStringLiteral("requestMailCategories"), requestMailCategories}};
    }
};

struct ServerStatusInitial : ServerStatusFields {
    static constexpr const char* kind = "ServerStatusInitial";
};
struct ServerStatusLoading : ServerStatusFields {
    static constexpr const char* kind = "ServerStatusLoading";
};
struct ServerStatusLoaded : ServerStatusFields {
    static constexpr const char* kind = "ServerStatusLoaded";
};
// The fetch failed or its answer could not be read; the reason is not kept.
struct ServerStatusError : ServerStatusFields {
    static constexpr const char* kind = "ServerStatusError";
};

using ServerStatusState = std::variant<ServerStatusInitial, ServerStatusLoading, ServerStatusLoaded, ServerStatusError>;
