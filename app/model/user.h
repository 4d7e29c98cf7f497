#pragma once

#include <QString>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <optional>

// The session of the user who is logged in: the user's id and name on the server and the
// bearer token for the "Authorization" header.
struct LoggedInUser {
    QString id;
    QString username;
    QString token;

    // {"id", "username", "token"} in this order.
    nlohmann::ordered_json toJson() const;
    // Reads each member as an optional text: missing or null gives the empty text. A member of
    // another type throws nlohmann::json::type_error.
    static LoggedInUser fromJson(const nlohmann::json& map);

    // The stored record: the JSON form without its token, {"id", "username"} in this order.
    // The token lives in the secret store only.
    QString recordText() const;

    // The log-in answer: an object whose "id", "username" and "token" are all strings.
    // None for anything else.
    static std::optional<LoggedInUser> fromLoginAnswer(const nlohmann::json& answer);

    // What screens may read. The token stays on the C++ side.
    QVariantMap toVariant() const;
};
