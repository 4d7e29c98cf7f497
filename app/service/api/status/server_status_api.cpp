#include "service/api/status/server_status_api.h"

#include "service/http/http_client.h"
#include "util/logging.h"

QCoro::Task<Result<nlohmann::json>> ServerStatusApi::getServerInfo()
{
    const HttpResult result = co_await m_http.get(QStringLiteral("/api/info"));
    if (!result.ok())
        co_return Result<nlohmann::json>::err(QStringLiteral("Network error: ") + result.error().messageOrNull());
    try {
        nlohmann::json info = parseJsonBody(result.response().body);
        if (info.is_object()) co_return Result<nlohmann::json>::ok(std::move(info));
        qCWarning(lcHttp) << "the server information is not a JSON object";
    } catch (const std::exception& e) {
        qCWarning(lcHttp) << "the server information is not JSON:" << e.what();
    }
    co_return Result<nlohmann::json>::err(QStringLiteral("The server's answer could not be read"));
}
