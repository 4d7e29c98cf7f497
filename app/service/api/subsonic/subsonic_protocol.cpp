#include "service/api/subsonic/subsonic_protocol.h"

#include "service/api/status/server_kind.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QUrl>

namespace subsonic {

namespace {
const QString kUnreadable = QStringLiteral("The server's answer could not be read");

QString randomSalt()
{
    static const char digits[] = "0123456789abcdef";
    QString salt;
    for (int i = 0; i < 16; ++i) salt += QLatin1Char(digits[QRandomGenerator::system()->bounded(16)]);
    return salt;
}
} // namespace

QString Credentials::toToken() const
{
    const char* name = method == Method::ApiKey ? "apikey:" : method == Method::Token ? "token:" : "password:";
    return QString::fromLatin1(name) + secret;
}

std::optional<Credentials> Credentials::fromToken(const QString& token)
{
    const qsizetype colon = token.indexOf(QLatin1Char(':'));
    if (colon < 0) return std::nullopt;
    const QString name = token.left(colon);
    Credentials c;
    c.secret = token.mid(colon + 1);
    if (name == QLatin1String("apikey")) c.method = Method::ApiKey;
    else if (name == QLatin1String("token")) c.method = Method::Token;
    else if (name == QLatin1String("password")) c.method = Method::Password;
    else return std::nullopt;
    return c;
}

QString methodPath(const QString& method) { return QStringLiteral("/rest/") + method + QStringLiteral(".view"); }

HttpQuery commonParameters(const QString& serverApiVersion)
{
    const QString newest = QString::fromLatin1(kNewestApi);
    const bool older = !serverApiVersion.isEmpty() && compareVersions(serverApiVersion, newest) < 0;
    HttpQuery query;
    query.append({QStringLiteral("v"), older ? serverApiVersion : newest});
    query.append({QStringLiteral("c"), QString::fromLatin1(kClientName)});
    query.append({QStringLiteral("f"), QStringLiteral("json")});
    return query;
}

bool maySendSecret(const QString& baseUrl)
{
    const QUrl url(baseUrl);
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) return true;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString secretRefusal(const QString& baseUrl)
{
    return QStringLiteral("This server takes the password itself in every request, and %1 is neither an https:// "
                          "address nor this computer: the password would travel unprotected, so nothing was sent. "
                          "Use the server's https:// address.")
        .arg(QUrl(baseUrl).host());
}

std::variant<HttpQuery, QString> sign(const QString& username, const Credentials& credentials, const QString& baseUrl)
{
    HttpQuery query;
    switch (credentials.method) {
    case Credentials::Method::ApiKey:
        if (!maySendSecret(baseUrl)) return secretRefusal(baseUrl);
        query.append({QStringLiteral("apiKey"), credentials.secret});
        return query;
    case Credentials::Method::Token: {
        const QString salt = randomSalt();
        const QByteArray token =
            QCryptographicHash::hash((credentials.secret + salt).toUtf8(), QCryptographicHash::Md5).toHex();
        query.append({QStringLiteral("u"), username});
        query.append({QStringLiteral("t"), QString::fromLatin1(token)});
        query.append({QStringLiteral("s"), salt});
        return query;
    }
    case Credentials::Method::Password:
        if (!maySendSecret(baseUrl)) return secretRefusal(baseUrl);
        query.append({QStringLiteral("u"), username});
        query.append(
            {QStringLiteral("p"), QStringLiteral("enc:") + QString::fromLatin1(credentials.secret.toUtf8().toHex())});
        return query;
    }
    return query;
}

bool isSigned(const HttpQuery& query)
{
    for (const auto& [key, value] : query)
        if (key == QLatin1String("u") || key == QLatin1String("apiKey")) return true;
    return false;
}

QString errorMessage(int code, const QString& serverMessage)
{
    QString text;
    switch (code) {
    case 10: text = QStringLiteral("The server is missing a parameter it needs"); break;
    case 20: text = QStringLiteral("The server needs a newer client"); break;
    case 30: text = QStringLiteral("The server is too old for this request"); break;
    case kWrongCredentials: return QStringLiteral("Invalid username or password");
    case kTokenNotSupported: text = QStringLiteral("The server does not accept a token log-in for this user"); break;
    case kMethodNotSupported: text = QStringLiteral("The server does not accept this way of logging in"); break;
    case 43: text = QStringLiteral("The server got more than one way of logging in"); break;
    case kInvalidApiKey: return QStringLiteral("Invalid API key");
    case 50: text = QStringLiteral("Your account on the server is not allowed to do this"); break;
    case 60: text = QStringLiteral("The server's trial period is over"); break;
    case 70: text = QStringLiteral("The server does not have what was asked for"); break;
    default: text = QStringLiteral("The server reported an error (code %1)").arg(code); break;
    }
    return serverMessage.isEmpty() ? text : text + QStringLiteral(": ") + serverMessage;
}

std::variant<nlohmann::json, Failure> readAnswer(const HttpResult& result)
{
    const QByteArray& body = result.ok() ? result.response().body : result.error().body;
    nlohmann::json envelope;
    try {
        const nlohmann::json document = parseJsonBody(body);
        if (document.is_object() && document.contains("subsonic-response") && document["subsonic-response"].is_object())
            envelope = document["subsonic-response"];
    } catch (const std::exception&) {
    }
    if (!envelope.is_object()) {
        if (!result.ok())
            return Failure{std::nullopt, QStringLiteral("Network error: ") + result.error().messageOrNull(),
                           result.error().unreachable};
        return Failure{std::nullopt, kUnreadable};
    }
    const auto status = envelope.find("status");
    if (status != envelope.end() && status->is_string() && status->get<std::string>() == "ok") {
        if (result.ok()) return envelope;
        return Failure{std::nullopt, QStringLiteral("Network error: ") + result.error().messageOrNull(),
                       result.error().unreachable};
    }
    const auto error = envelope.find("error");
    if (error == envelope.end() || !error->is_object()) return Failure{std::nullopt, kUnreadable};
    const auto code = error->find("code");
    const int number = code != error->end() && code->is_number_integer() ? code->get<int>() : 0;
    const auto message = error->find("message");
    const QString said = message != error->end() && message->is_string()
        ? QString::fromStdString(message->get<std::string>())
        : QString();
    return Failure{number, errorMessage(number, said)};
}

QString idText(const nlohmann::json& value)
{
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer()) return QString::number(value.get<long long>());
    throw std::runtime_error("an id is neither text nor a whole number");
}

} // namespace subsonic

namespace subsonic {

QCoro::Task<std::variant<nlohmann::json, Failure>> call(HttpClient& http, const ServerKindStore& kinds, QString method,
                                                        HttpQuery parameters)
{
    HttpQuery query = commonParameters(kinds.current().apiVersion);
    query.append(parameters);
    const HttpResult result = co_await http.get(methodPath(method), std::move(query));
    co_return readAnswer(result);
}

QString filePath(const ServerKindStore& kinds, const QString& method, const HttpQuery& parameters)
{
    HttpQuery query = parameters;
    query.append(commonParameters(kinds.current().apiVersion));
    return HttpClient::resolveAddress(methodPath(method), QString(), query);
}

} // namespace subsonic
