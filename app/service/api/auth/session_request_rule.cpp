/*
 * Prepares a request just before it is sent: the base address first, then a signature in the query
 * or a bearer header, depending on the server's kind. The returned rule holds references to the
 * settings and the session, so both must outlive it.
 */
#include "service/api/auth/session_request_rule.h"

#include "service/api/auth/auth_repository.h"
#include "service/api/status/server_kind.h"
#include "service/api/subsonic/subsonic_protocol.h"
#include "service/preferences/settings_repository.h"

namespace {
bool signSubsonic(RequestOptions& options, const AuthRepository& auth)
{
    // Only the API's own requests carry a signature, and the log-in signs its own.
    if (!options.path.startsWith(QLatin1String("/rest/")) || subsonic::isSigned(options.query)) return true;
    if (!auth.isLoggedIn()) return true;
    const std::optional<LoggedInUser> user = auth.loggedInUser();
    // isLoggedIn() only looks for a record, so a stored but unreadable one gets this far and stops
    // the request.
    if (!user) return false;
    // The token holds what SubsonicAuthApi packed with toToken(); one that does not parse as such
    // came from elsewhere and cannot sign here.
    const auto credentials = subsonic::Credentials::fromToken(user->token);
    if (!credentials) {
        options.refusal = QStringLiteral("The stored session does not belong to this server; log in again");
        return false;
    }
    auto signature = subsonic::sign(user->username, *credentials, options.baseUrl);
    if (auto* refusal = std::get_if<QString>(&signature)) {
        options.refusal = *refusal;
        return false;
    }
    options.query.append(std::get<HttpQuery>(signature));
    return true;
}
} // namespace

HttpClient::RequestRule sessionRequestRule(const SettingsRepository& settings, const AuthRepository& auth,
                                           const ServerKindStore* kinds)
{
    return [&settings, &auth, kinds](RequestOptions& options) {
        // Must come first: signSubsonic() hands this address to subsonic::sign().
        options.baseUrl = settings.serverURL();
        if (kinds && kinds->kind() == ServerKind::Subsonic) return signSubsonic(options, auth);
        if (auth.isLoggedIn()) {
            const std::optional<LoggedInUser> user = auth.loggedInUser();
            if (!user) return false;
            options.setHeader("Authorization", "Bearer " + user->token.toUtf8());
        }
        return true;
    };
}
