/*
 * Finds out whether an address speaks the Subsonic protocol and what it offers, in up to two
 * requests. The ping decides the kind and gives the version; only a server that announces
 * OpenSubsonic is then asked for its extensions, which fill in the two feature flags.
 */
#include "service/api/status/subsonic_status_api.h"

#include "service/api/request_failure.h"
#include "service/api/subsonic/subsonic_protocol.h"
#include "service/http/http_client.h"
#include "util/logging.h"

QCoro::Task<Result<ServerDescription>> SubsonicStatusApi::describe()
{
    using R = Result<ServerDescription>;
    // The API version is not known yet, so the common parameters get an empty one; the second
    // request passes the version learned here.
    const HttpResult ping =
        co_await m_http.get(subsonic::methodPath(QStringLiteral("ping")), subsonic::commonParameters(QString()));
    std::optional<ServerDescription> described = subsonic::readPing(ping);
    if (!described) {
        // A failure without an HTTP status is reported as a network error. With a status,
        // something did answer, only not as a Subsonic server.
        if (!ping.ok() && !ping.error().status)
            co_return R::err(requestFailure(QStringLiteral("Network error: ") + ping.error().messageOrNull(),
                                            ping.error().unreachable));
        co_return R::err(QStringLiteral("Not a Subsonic server"));
    }
    ServerDescription d = std::move(*described);
    if (!d.openSubsonic) co_return R::ok(std::move(d));

    const HttpResult listed = co_await m_http.get(subsonic::methodPath(QStringLiteral("getOpenSubsonicExtensions")),
                                                  subsonic::commonParameters(d.apiVersion));
    const auto answer = subsonic::readAnswer(listed);
    // A failed listing is logged and leaves both flags false. The ping has already identified the
    // server, so the description is still returned as Ok.
    if (const auto* extensions = std::get_if<nlohmann::json>(&answer)) {
        d.apiKeyAuthentication = subsonic::announces(*extensions, "apiKeyAuthentication");
        d.songLyrics = subsonic::announces(*extensions, "songLyrics");
    } else {
        qCWarning(lcHttp) << "the OpenSubsonic extensions could not be read:"
                          << std::get<subsonic::Failure>(answer).message;
    }
    co_return R::ok(std::move(d));
}
