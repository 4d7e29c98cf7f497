/*
 * Trades a user name and password for a LoggedInUser with one POST, and turns a failed request or
 * unreadable answer into an error text.
 */
#include "service/api/auth/auth_api.h"

#include "service/http/http_client.h"
#include "util/logging.h"

QCoro::Task<Result<LoggedInUser>> AuthAPI::login(QString username, QString password)
{
    nlohmann::ordered_json body;
    body["username"] = username.toStdString();
    body["password"] = password.toStdString();
    const HttpResult result = co_await m_http.post(QStringLiteral("/api/users/login"), std::move(body));
    if (!result.ok()) {
        // A 401 gets its own text without the client's message; other failures keep that message
        // after "Network error: ".
        if (result.error().status == 401)
            co_return Result<LoggedInUser>::err(QStringLiteral("Invalid username or password"));
        co_return Result<LoggedInUser>::err(QStringLiteral("Network error: ") + result.error().messageOrNull());
    }

    // Stays empty when parsing throws, so the check after the try block handles that case together
    // with an answer lacking the needed fields.
    std::optional<LoggedInUser> user;
    try {
        user = LoggedInUser::fromLoginAnswer(parseJsonBody(result.response().body));
    } catch (const std::exception&) {
        // Not JSON. The parser's message quotes the body, which may hold a token: not logged.
    }
    if (!user) {
        qCWarning(lcAuth) << "the log-in answer is not an object with a string id, username and token";
        co_return Result<LoggedInUser>::err(QStringLiteral("The server's answer could not be read"));
    }
    co_return Result<LoggedInUser>::ok(std::move(*user));
}
