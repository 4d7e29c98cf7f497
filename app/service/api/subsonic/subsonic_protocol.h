#pragma once

#include "service/api/status/server_kind.h"
#include "service/http/http_client.h"
#include "util/result.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <variant>

// The Subsonic REST API as the client speaks it: requests under "/rest/", answered with a JSON
// "subsonic-response" envelope whose "status" is "ok" or "failed" (with an error code).
namespace subsonic {

inline constexpr const char* kClientName = "CorvaneApp";
// The newest API version the client knows; it asks for no newer one than the server has.
inline constexpr const char* kNewestApi = "1.16.1";

// How a logged-in user's requests are signed. Kept in the secret store as the session's token,
// as "<method>:<secret>"; the secret is the API key or the password.
struct Credentials {
    enum class Method { ApiKey, Token, Password };
    Method method = Method::Token;
    QString secret;

    Credentials() = default;
    Credentials(Method m, QString s) : method(m), secret(std::move(s)) { }

    QString toToken() const;
    static std::optional<Credentials> fromToken(const QString& token);
};

// The path of an API method: "/rest/<method>.view".
QString methodPath(const QString& method);

// What every request carries besides its own parameters: "v" (the protocol version, the
// server's own when it is older than the client's), "c" and "f=json".
HttpQuery commonParameters(const QString& serverApiVersion);

// True when a secret may travel in a request address to `baseUrl`: over HTTPS, or to this
// computer (a loopback address). A password or an API key is sent nowhere else.
bool maySendSecret(const QString& baseUrl);
// Why a request that would carry the password or API key was not sent.
QString secretRefusal(const QString& baseUrl);

// The signature of one request: "u" with "t" (md5 of password and a fresh random salt) and
// "s"; or "u" with "p=enc:<hex>"; or "apiKey". A text instead of parameters when the method
// may not be used with this address (the password or key would travel in the clear).
std::variant<HttpQuery, QString> sign(const QString& username, const Credentials& credentials, const QString& baseUrl);
// True when the query already carries a signature (the log-in signs its own requests).
bool isSigned(const HttpQuery& query);

// The text of a Subsonic error code for the user, with the server's own words where they add
// something.
QString errorMessage(int code, const QString& serverMessage);
inline constexpr int kWrongCredentials = 40;
inline constexpr int kTokenNotSupported = 41;
inline constexpr int kMethodNotSupported = 42;
inline constexpr int kInvalidApiKey = 44;

// A failed answer: the error code (absent when the answer was not a Subsonic answer at all)
// and the message for the user.
struct Failure {
    std::optional<int> code;
    QString message;
    bool unreachable = false; // the request did not reach the server (HttpError::unreachable)
};
// Reads a request's outcome: the "subsonic-response" object when its status is "ok";
// otherwise the HTTP client's failure ("Network error: ..."), the error code's message, or
// "The server's answer could not be read".
std::variant<nlohmann::json, Failure> readAnswer(const HttpResult& result);

// A Subsonic id as text: ids are strings or numbers depending on the server.
QString idText(const nlohmann::json& value);

// What the answer to an unsigned "ping" says of the server: its API version, and with
// OpenSubsonic its name and version. Read from the envelope whether its status is ok or failed
// (a server refuses a ping without credentials); none when the answer is no Subsonic envelope
// with a version.
std::optional<ServerDescription> readPing(const HttpResult& result);
// Whether the content of a getOpenSubsonicExtensions answer lists the extension `name`.
bool announces(const nlohmann::json& content, const char* name);

} // namespace subsonic

namespace subsonic {
// One API method with its parameters, sent through the shared client (which signs it) with the
// common parameters for the kept server's API version; the answer read by readAnswer.
QCoro::Task<std::variant<nlohmann::json, Failure>> call(HttpClient& http, const ServerKindStore& kinds, QString method,
                                                        HttpQuery parameters = {});
// The path of a file request (download, cover art): the method's path with its parameters and
// the common ones in the query; the shared client adds the signature.
QString filePath(const ServerKindStore& kinds, const QString& method, const HttpQuery& parameters);
} // namespace subsonic
