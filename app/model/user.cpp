/*
 * Converts the session between JSON, record text and a QML map. Only toJson writes the token out.
 * A log-in answer passes a strict check first and is then read by the lenient fromJson.
 */
#include "model/user.h"

namespace {
QString optionalText(const nlohmann::json& map, const char* key)
{
    const auto it = map.find(key);
    // find gives end() on a value that isn't an object, so such input reads as empty texts.
    if (it == map.end() || it->is_null()) return {};
    return QString::fromStdString(it->get<std::string>());
}
} // namespace

nlohmann::ordered_json LoggedInUser::toJson() const
{
    nlohmann::ordered_json json;
    json["id"] = id.toStdString();
    json["username"] = username.toStdString();
    json["token"] = token.toStdString();
    return json;
}

LoggedInUser LoggedInUser::fromJson(const nlohmann::json& map)
{
    return LoggedInUser{optionalText(map, "id"), optionalText(map, "username"), optionalText(map, "token")};
}

QString LoggedInUser::recordText() const
{
    nlohmann::ordered_json record;
    record["id"] = id.toStdString();
    record["username"] = username.toStdString();
    return QString::fromStdString(record.dump());
}

std::optional<LoggedInUser> LoggedInUser::fromLoginAnswer(const nlohmann::json& answer)
{
    if (!answer.is_object()) return std::nullopt;
    for (const char* key : {"id", "username", "token"}) {
        const auto it = answer.find(key);
        if (it == answer.end() || !it->is_string()) return std::nullopt;
    }
    // All three members are known to be strings here, so fromJson can't throw a type error; empty
    // strings still pass.
    return fromJson(answer);
}

QVariantMap LoggedInUser::toVariant() const
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("username"), username}};
}
