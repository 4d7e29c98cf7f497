/*
 * Builds the pieces of a Subsonic request and reads what comes back. A kept token becomes
 * Credentials through fromToken, and sign turns those into u/t/s, u/p or apiKey parameters, after
 * checking the address for the two forms that carry the secret itself. call adds the common
 * parameters, sends through the HttpClient it is given and hands the outcome to readAnswer, which
 * yields either the envelope or a Failure. readPing reads the same envelope but ignores its
 * status. Nothing is stored here: the server's API version is taken from ServerKindStore at each
 * call.
 */
#include "service/api/subsonic/subsonic_protocol.h"

#include "service/api/status/server_kind.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QUrl>

namespace subsonic {

namespace {
const QString kUnreadable = QStringLiteral("The server's answer could not be read");
const QString kXml = QStringLiteral("The server answered in XML instead of JSON, which this client does not read");

// Whether a body that is not JSON is a Subsonic answer in XML (a server that ignores "f=json").
bool isXmlAnswer(const QByteArray& body)
{
    // Only the first 512 bytes are searched, since the root element stands near the start of a
    // document; a large body is not scanned whole.
    const QByteArray start = body.left(512).trimmed();
    return start.startsWith('<') && start.contains("subsonic-response");
}

// The "subsonic-response" object of a body, whatever its status; none when there is no such
// object.
std::optional<nlohmann::json> envelopeOf(const QByteArray& body)
{
    // A parse error ends as none, just like a document without the object, so callers have one
    // case to test. The object is moved out because document is a local about to go; a copy would
    // duplicate the whole answer.
    try {
        nlohmann::json document = parseJsonBody(body);
        if (!document.is_object()) return std::nullopt;
        const auto it = document.find("subsonic-response");
        if (it == document.end() || !it->is_object()) return std::nullopt;
        return std::move(*it);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QString randomSalt()
{
    // bounded(16) gives 0 to 15, so the index stays on the sixteen digits and does not reach the
    // terminating zero. Sixteen digits of four bits make a salt of 64 random bits.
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

// Splits at the first colon, so a secret may hold colons itself: "password:a:b" gives Password and
// "a:b". No colon, or another method name, gives none. The names must match those toToken writes,
// or a kept session could not be read back.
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
    // The server's version counts only when it is known and lower: 1.13.0 is sent as 1.13.0, while
    // 1.17.0 or an empty version gives 1.16.1.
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

// The text alternative means the request must not go out, so a caller has to test which
// alternative it holds before using the parameters. A token signature differs at each call because
// of its salt.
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
        // The server repeats this hash from the password it knows and the "s" parameter, so the
        // secret must come before the salt, both as UTF-8, with the digest written in hex.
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
        // The hex of the UTF-8 bytes: "abc" goes out as "enc:616263". This encodes the password
        // without hiding it, hence the address check first.
        query.append(
            {QStringLiteral("p"), QStringLiteral("enc:") + QString::fromLatin1(credentials.secret.toUtf8().toHex())});
        return query;
    }
    return query;
}

// Looks for the keys sign writes: "u" stands in both the token and the password form, "apiKey" in
// the third. A new form in sign needs its key here too.
bool isSigned(const HttpQuery& query)
{
    for (const auto& [key, value] : query)
        if (key == QLatin1String("u") || key == QLatin1String("apiKey")) return true;
    return false;
}

// For wrong credentials and an invalid key the fixed text returns at once and the server's words
// are dropped. Otherwise they follow a colon: code 70 with "No such album" gives "The server does
// not have what was asked for: No such album".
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
    // An HTTP error can still carry a Subsonic envelope in its body, so both outcomes are searched
    // for one. An HTTP failure whose envelope holds error code 40 then reads as a wrong password
    // and not as a network error.
    const QByteArray& body = result.ok() ? result.response().body : result.error().body;
    const std::optional<nlohmann::json> found = envelopeOf(body);
    if (!found) {
        if (!result.ok())
            return Failure{std::nullopt, QStringLiteral("Network error: ") + result.error().messageOrNull(),
                           result.error().unreachable};
        return Failure{std::nullopt, isXmlAnswer(body) ? kXml : kUnreadable};
    }
    const nlohmann::json& envelope = *found;
    const auto status = envelope.find("status");
    // An "ok" envelope counts only when the HTTP request succeeded too; otherwise the HTTP failure
    // is reported.
    if (status != envelope.end() && status->is_string() && status->get<std::string>() == "ok") {
        if (result.ok()) return envelope;
        return Failure{std::nullopt, QStringLiteral("Network error: ") + result.error().messageOrNull(),
                       result.error().unreachable};
    }
    const auto error = envelope.find("error");
    if (error == envelope.end() || !error->is_object()) {
        if (status != envelope.end() && status->is_string() && status->get<std::string>() == "failed")
            return Failure{std::nullopt, QStringLiteral("The server refused the request without saying why")};
        return Failure{std::nullopt, kUnreadable};
    }
    const auto code = error->find("code");
    // A missing or non-integer code becomes 0, which errorMessage words through its default
    // branch.
    const int number = code != error->end() && code->is_number_integer() ? code->get<int>() : 0;
    const auto message = error->find("message");
    const QString said = message != error->end() && message->is_string()
        ? QString::fromStdString(message->get<std::string>())
        : QString();
    return Failure{number, errorMessage(number, said)};
}

namespace {
// A member that is missing or not text reads as empty instead of throwing, so an odd field in a
// ping does not spoil the rest of the description.
QString textOf(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}
} // namespace

std::optional<ServerDescription> readPing(const HttpResult& result)
{
    const std::optional<nlohmann::json> found = envelopeOf(result.ok() ? result.response().body : result.error().body);
    if (!found) return std::nullopt;
    const nlohmann::json& envelope = *found;
    ServerDescription d;
    d.kind = ServerKind::Subsonic;
    d.apiVersion = textOf(envelope, "version");
    if (d.apiVersion.isEmpty()) return std::nullopt;
    const auto open = envelope.find("openSubsonic");
    d.openSubsonic = open != envelope.end() && open->is_boolean() && open->get<bool>();
    if (d.openSubsonic) {
        d.type = textOf(envelope, "type");
        d.serverVersion = textOf(envelope, "serverVersion");
    }
    return d;
}

// The name must match exactly, case included. Entries that are not objects are passed over, and a
// missing list counts as not announced.
bool announces(const nlohmann::json& content, const char* name)
{
    const auto list = content.find("openSubsonicExtensions");
    if (list == content.end() || !list->is_array()) return false;
    for (const auto& extension : *list)
        if (extension.is_object() && textOf(extension, "name") == QLatin1String(name)) return true;
    return false;
}

// The number 42 becomes "42". A fraction, a boolean or null throws, so a caller that allows an
// absent id has to test for null first.
QString idText(const nlohmann::json& value)
{
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    // (Written as JSON writes it: a number above the signed 64-bit range stays as it was sent.)
    if (value.is_number_integer()) return QString::fromStdString(value.dump());
    throw std::runtime_error("an id is neither text nor a whole number");
}

} // namespace subsonic

namespace subsonic {

// method and parameters are taken by value because the coroutine keeps its own copies while it
// waits; http is a reference and must live until the answer is in.
QCoro::Task<std::variant<nlohmann::json, Failure>> call(HttpClient& http, const ServerKindStore& kinds, QString method,
                                                        HttpQuery parameters)
{
    HttpQuery query = commonParameters(kinds.current().apiVersion);
    query.append(parameters);
    const HttpResult result = co_await http.get(methodPath(method), std::move(query));
    co_return readAnswer(result);
}

// Sends nothing. The method's own parameters come first and the common ones after them, the other
// way round from call.
QString filePath(const ServerKindStore& kinds, const QString& method, const HttpQuery& parameters)
{
    HttpQuery query = parameters;
    query.append(commonParameters(kinds.current().apiVersion));
    return HttpClient::resolveAddress(methodPath(method), QString(), query);
}

} // namespace subsonic
