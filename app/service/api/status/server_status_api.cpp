/*
 * Fetches the server's description of itself and picks out the fields the screens need. The two
 * steps fail differently: getServerInfo() turns its failures into an error result, while
 * readInfo() throws, so its callers need a catch. readInfo() expects the JSON object that
 * getServerInfo() has already checked for.
 */
#include "service/api/status/server_status_api.h"

#include "service/api/request_failure.h"
#include "service/http/http_client.h"
#include "util/logging.h"

QCoro::Task<Result<nlohmann::json>> ServerStatusApi::getServerInfo()
{
    const HttpResult result = co_await m_http.get(QStringLiteral("/api/info"));
    // The unreachable flag travels with the error because ServerProbe uses it to decide whether
    // asking for the other kind is worthwhile.
    if (!result.ok())
        co_return Result<nlohmann::json>::err(requestFailure(
            QStringLiteral("Network error: ") + result.error().messageOrNull(), result.error().unreachable));
    try {
        nlohmann::json info = parseJsonBody(result.response().body);
        if (info.is_object()) co_return Result<nlohmann::json>::ok(std::move(info));
        qCWarning(lcHttp) << "the server information is not a JSON object";
    } catch (const std::exception& e) {
        qCWarning(lcHttp) << "the server information is not JSON:" << e.what();
    }
    co_return Result<nlohmann::json>::err(QStringLiteral("The server's answer could not be read"));
}

namespace {
// Missing and null both give none; a value of another type makes get() throw.
std::optional<QString> optionalText(const nlohmann::json& info, const char* key)
{
    const auto it = info.find(key);
    if (it == info.end() || it->is_null()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}
} // namespace

ServerStatusFields ServerStatusApi::readInfo(const nlohmann::json& info)
{
    ServerStatusFields fields;
    fields.version = optionalText(info, "version");
    // at() throws when the member is missing, which makes the announcement the one required field.
    fields.requestMailAnnouncement = QString::fromStdString(info.at("request_mail_announcement").get<std::string>());
    const auto categories = info.find("request_mail_categories");
    if (categories != info.end() && !categories->is_null()) {
        // get_ref() throws unless the value is an array; a plain loop would also accept an object
        // and walk its values.
        for (const auto& category : categories->get_ref<const nlohmann::json::array_t&>())
            fields.requestMailCategories.append(QString::fromStdString(category.get<std::string>()));
    }
    return fields;
}
