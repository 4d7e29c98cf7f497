#include "service/api/status/subsonic_status_api.h"

#include "service/api/request_failure.h"
#include "service/api/subsonic/subsonic_protocol.h"
#include "service/http/http_client.h"
#include "util/logging.h"

namespace {
// The "subsonic-response" object of an answer, ok or failed; none when there is no such thing.
std::optional<nlohmann::json> envelopeOf(const HttpResult& result)
{
    const QByteArray& body = result.ok() ? result.response().body : result.error().body;
    try {
        const nlohmann::json document = parseJsonBody(body);
        if (!document.is_object()) return std::nullopt;
        const auto it = document.find("subsonic-response");
        if (it == document.end() || !it->is_object()) return std::nullopt;
        return *it;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString textOf(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}
} // namespace

QCoro::Task<Result<ServerDescription>> SubsonicStatusApi::describe()
{
    using R = Result<ServerDescription>;
    const HttpResult ping =
        co_await m_http.get(subsonic::methodPath(QStringLiteral("ping")), subsonic::commonParameters(QString()));
    const std::optional<nlohmann::json> envelope = envelopeOf(ping);
    if (!envelope || textOf(*envelope, "version").isEmpty()) {
        if (!ping.ok() && !ping.error().status)
            co_return R::err(requestFailure(QStringLiteral("Network error: ") + ping.error().messageOrNull(),
                                            ping.error().unreachable));
        co_return R::err(QStringLiteral("Not a Subsonic server"));
    }

    ServerDescription d;
    d.kind = ServerKind::Subsonic;
    d.apiVersion = textOf(*envelope, "version");
    const auto open = envelope->find("openSubsonic");
    d.openSubsonic = open != envelope->end() && open->is_boolean() && open->get<bool>();
    if (!d.openSubsonic) co_return R::ok(std::move(d));

    d.type = textOf(*envelope, "type");
    d.serverVersion = textOf(*envelope, "serverVersion");
    const HttpResult listed = co_await m_http.get(subsonic::methodPath(QStringLiteral("getOpenSubsonicExtensions")),
                                                  subsonic::commonParameters(d.apiVersion));
    const auto answer = subsonic::readAnswer(listed);
    if (const auto* extensions = std::get_if<nlohmann::json>(&answer)) {
        const auto list = extensions->find("openSubsonicExtensions");
        if (list != extensions->end() && list->is_array())
            for (const auto& extension : *list)
                if (extension.is_object() && textOf(extension, "name") == QLatin1String("apiKeyAuthentication"))
                    d.apiKeyAuthentication = true;
    } else {
        qCWarning(lcHttp) << "the OpenSubsonic extensions could not be read:"
                          << std::get<subsonic::Failure>(answer).message;
    }
    co_return R::ok(std::move(d));
}
