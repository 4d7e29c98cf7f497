/*
 * Posts a music request as JSON and turns a failed answer into a text for the user, preferring the
 * server's own message.
 */
#include "service/api/requests/requests_repository.h"

#include "model/record_json.h"
#include "service/http/http_client.h"

namespace {

QString failureMessage(const HttpError& error)
{
    const QString fallback = QStringLiteral("Failed to submit request");
    // Without a status the fallback is used and no body is parsed.
    if (!error.status) return fallback;
    try {
        const nlohmann::json body = parseJsonBody(error.body);
        if (!body.is_object()) return fallback;
        const auto it = body.find("message");
        if (it == body.end() || it->is_null()) return fallback;
        // A message that is not a string is shown as its JSON text: {"message": 42} gives "42".
        return it->is_string() ? record_json::toQString(it->get<std::string>()) : record_json::toQString(it->dump());
    } catch (const std::exception&) {
        return fallback; // an error page that is not JSON
    }
}

} // namespace

QCoro::Task<Result<void>> RequestsRepository::submitMailRequest(QString message, QString category)
{
    try {
        // ordered_json keeps insertion order, so "category" is written before "message"; the plain
        // json type would sort the keys.
        nlohmann::ordered_json body;
        body["category"] = category.toStdString();
        body["message"] = message.toStdString();
        const HttpResult result = co_await m_http.post(QString::fromLatin1("/api/mails"), std::move(body));
        if (!result.ok()) co_return Result<void>::err(failureMessage(result.error()));
        co_return Result<void>::ok();
    } catch (const std::exception&) {
        co_return Result<void>::err(QString::fromLatin1("An unexpected error occurred"));
    }
}
