/*
 * Logs in to a Subsonic server by trying API key, token and password in that order, with one
 * signed request per attempt. The first accepted method is packed with the secret into the
 * session's token, which the request rule later unpacks to sign. A second class settles the
 * server's kind and then passes the log-in to the matching implementation.
 */
#include "service/api/auth/subsonic_auth_api.h"

#include "service/api/status/server_probe.h"
#include "service/preferences/settings_repository.h"

using subsonic::Credentials;

// Sends one signed request. A refusal to sign becomes a Failure without anything being sent, so
// login() handles it like an error answered by the server. The signature is added here, which
// makes the request rule leave the query alone.
QCoro::Task<SubsonicAuthApi::Answer> SubsonicAuthApi::attempt(QString method, QString username, Credentials credentials,
                                                              ServerDescription server, QString baseUrl)
{
    auto signature = subsonic::sign(username, credentials, baseUrl);
    if (auto* refusal = std::get_if<QString>(&signature)) {
        subsonic::Failure refused;
        refused.message = *refusal;
        co_return refused;
    }
    HttpQuery query = subsonic::commonParameters(server.apiVersion);
    query.append(std::get<HttpQuery>(signature));
    const HttpResult result = co_await m_http.get(subsonic::methodPath(method), std::move(query));
    co_return subsonic::readAnswer(result);
}

QCoro::Task<Result<LoggedInUser>> SubsonicAuthApi::login(QString username, QString password)
{
    using R = Result<LoggedInUser>;
    const ServerDescription server = m_kinds.current();
    const QString baseUrl = m_kinds.settings().serverURL();
    // The name serves as both id and username. What was typed as the password goes into the token
    // together with the method that worked, so later requests are signed the same way.
    const auto loggedIn = [&](const QString& name, Credentials::Method method) {
        return R::ok(LoggedInUser{name, name, Credentials{method, password}.toToken()});
    };
    // Whether a refused method leaves another one to try.
    const auto refusedMethod = [](const subsonic::Failure& f) {
        return f.code == subsonic::kWrongCredentials || f.code == subsonic::kInvalidApiKey ||
            f.code == subsonic::kMethodNotSupported || f.code == subsonic::kTokenNotSupported || f.code == 43;
    };

    std::optional<subsonic::Failure> last;
    // When the secret may not travel to this address, the key is skipped rather than refused,
    // because token authentication may still work.
    if (server.apiKeyAuthentication && subsonic::maySendSecret(baseUrl)) {
        // (Built before the co_await: GCC 12 mishandles a braced temporary inside one.)
        const Credentials byKey(Credentials::Method::ApiKey, password);
        const Answer answer = co_await attempt(QStringLiteral("tokenInfo"), username, byKey, server, baseUrl);
        if (const auto* ok = std::get_if<nlohmann::json>(&answer)) {
            // The key decides whose session this is: if "ann" was typed and the server answers
            // "bob", the session is bob's. The typed name stays when the answer has no string
            // username.
            QString name = username;
            const auto info = ok->find("tokenInfo");
            if (info != ok->end() && info->is_object() && info->contains("username") && (*info)["username"].is_string())
                name = QString::fromStdString((*info)["username"].get<std::string>());
            co_return loggedIn(name, Credentials::Method::ApiKey);
        }
        last = std::get<subsonic::Failure>(answer);
        // A refused key may simply be an ordinary password, so the next method gets its turn.
        // Other failures, such as a lost connection, end the log-in here.
        if (!refusedMethod(*last)) co_return R::err(last->message);
    }
    if (server.acceptsTokens()) {
        const Credentials byToken(Credentials::Method::Token, password);
        const Answer answer = co_await attempt(QStringLiteral("ping"), username, byToken, server, baseUrl);
        if (std::holds_alternative<nlohmann::json>(answer)) co_return loggedIn(username, Credentials::Method::Token);
        last = std::get<subsonic::Failure>(answer);
        // Only a server that refuses tokens for this user gets the password itself.
        if (last->code != subsonic::kTokenNotSupported && last->code != subsonic::kMethodNotSupported)
            co_return R::err(last->message);
    }
    // Reached when tokens are not accepted or were refused for this user. What remains would send
    // the password itself, so the address is checked before anything is built.
    if (!subsonic::maySendSecret(baseUrl)) co_return R::err(subsonic::secretRefusal(baseUrl));
    const Credentials byPassword(Credentials::Method::Password, password);
    const Answer answer = co_await attempt(QStringLiteral("ping"), username, byPassword, server, baseUrl);
    if (std::holds_alternative<nlohmann::json>(answer)) co_return loggedIn(username, Credentials::Method::Password);
    co_return R::err(std::get<subsonic::Failure>(answer).message);
}

QCoro::Task<Result<LoggedInUser>> AuthApiByKind::login(QString username, QString password)
{
    // m_choice() picks by the kind known at the moment of the call, so this wait has to finish
    // first.
    co_await m_probe.ensureKnown();
    co_return co_await m_choice().login(std::move(username), std::move(password));
}
