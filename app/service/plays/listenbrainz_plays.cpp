/*
 * Submits plays to a ListenBrainz server and looks after the token that authorises them. A token
 * comes in through load, from the secret store, or through useToken, once the server has confirmed
 * it; both then call resume and flush. Now-playing notes and finished plays share submit, and
 * sendPlays translates the server's answer into an Outcome. m_command numbers the token commands,
 * so a load or useToken whose wait ends after a newer command stops there.
 */
#include "service/plays/listenbrainz_plays.h"

#include "app_context.h"
#include "service/api/auth/credential_store.h"
#include "service/api/subsonic/subsonic_protocol.h"
#include "service/http/http_client.h"
#include "service/preferences/preferences.h"
#include "util/logging.h"

#include <QPointer>

using namespace std::chrono;

namespace {
const QString kRefused = QStringLiteral("ListenBrainz refused the token");

// Trailing slashes go because the callers append paths that begin with one.
QString trimmedAddress(QString address)
{
    address = address.trimmed();
    while (address.endsWith(QLatin1Char('/'))) address.chop(1);
    return address;
}

// The service's own words in an answer ({"code", "error"} or {"message"}), if any.
QString serviceWords(const QByteArray& body)
{
    // A body that is not JSON ends in the empty catch and yields an empty string, so callers can
    // use this on any answer. When both keys hold text, "error" wins.
    try {
        const nlohmann::json json = parseJsonBody(body);
        for (const char* key : {"error", "message"}) {
            const auto it = json.find(key);
            if (it != json.end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
        }
    } catch (const std::exception&) {
    }
    return {};
}

std::optional<milliseconds> resetIn(const QList<QPair<QByteArray, QByteArray>>& headers)
{
    bool ok = false;
    // A missing header becomes an empty text, which fails to parse and gives no value, as a
    // negative number does. "2.5" gives 2500 ms, and "7200" is cut to an hour, 3600000 ms.
    const double seconds = headerValue(headers, "X-RateLimit-Reset-In").value_or(QByteArray()).trimmed().toDouble(&ok);
    if (!ok || seconds < 0) return std::nullopt;
    return milliseconds(qint64(std::min(seconds, 3600.0) * 1000));
}
} // namespace

ListenBrainzPlays::ListenBrainzPlays(HttpClient& http, CredentialStore& secrets, Preferences& prefs,
                                     PendingPlays::Location location, Delays delays, QObject* parent)
    : PlayDestination(std::move(location), delays, parent), m_http(http), m_secrets(secrets), m_prefs(prefs)
{
}

ListenBrainzPlays* ListenBrainzPlays::create(QQmlEngine*, QJSEngine*)
{
    return AppContext::provide(AppContext::get().listenBrainzPlays);
}

QString ListenBrainzPlays::userName() const { return m_prefs.getString(QLatin1String(kUserName)).value_or(QString()); }

QString ListenBrainzPlays::address() const
{
    // An empty preference counts as none and gives the default address.
    const QString kept = m_prefs.getString(QLatin1String(kAddress)).value_or(QString());
    return kept.isEmpty() ? QString::fromLatin1(kDefaultAddress) : kept;
}

void ListenBrainzPlays::setStatus(Status status, const QString& message)
{
    m_status = status;
    m_message = message;
    Q_EMIT statusChanged();
    Q_EMIT changed();
}

QCoro::Task<> ListenBrainzPlays::load()
{
    // A token is only ever kept with the user name it was checked for: without one there is
    // nothing to read, and the secret store is not asked at start-up for nothing.
    if (userName().isEmpty()) co_return;
    // Taking a new number makes any earlier command that is still waiting give up when it resumes.
    const quint64 command = ++m_command;
    QPointer<ListenBrainzPlays> self(this);
    const CredentialStore::Outcome kept = co_await m_secrets.read(QString::fromLatin1(kTokenKey));
    // self is tested first, because m_command is a member and may be read only while the object
    // lives.
    if (!self || command != m_command) co_return;
    if (kept.status != CredentialStore::Status::Ok || kept.secret.isEmpty()) {
        // Only an unavailable store is worth a warning; other outcomes without a secret end
        // quietly, with the status untouched.
        if (kept.status == CredentialStore::Status::Unavailable)
            qCWarning(lcPlays) << "the ListenBrainz token could not be read:" << kept.reason;
        co_return;
    }
    m_token = kept.secret;
    setStatus(Status::On);
    resume();
    flush();
}

QCoro::Task<> ListenBrainzPlays::useToken(QString token, QString address)
{
    const quint64 command = ++m_command;
    token = token.trimmed();
    address = trimmedAddress(address.isEmpty() ? QString::fromLatin1(kDefaultAddress) : address);
    if (token.isEmpty()) co_return;
    if (!HttpClient::isAcceptableBaseUrl(address) || address.isEmpty()) {
        setStatus(settled(), QStringLiteral("\"%1\" is not a server address").arg(address));
        co_return;
    }
    // This check and the one above come before the request, so the token does not leave the
    // program for an address that fails either of them.
    if (!subsonic::maySendSecret(address)) {
        setStatus(settled(), QStringLiteral("The token is sent only over HTTPS (or to this computer)"));
        co_return;
    }
    setStatus(Status::Checking);
    QPointer<ListenBrainzPlays> self(this);
    // (Built first: a braced list inside a co_await expression does not compile with g++ 12.)
    const HttpClient::Headers headers{{"Authorization", "Token " + token.toUtf8()}};
    const QString checkAt = address + QStringLiteral("/1/validate-token");
    const HttpResult result = co_await m_http.send("GET", checkAt, {}, std::nullopt, headers);
    if (!self || command != m_command) co_return;
    // A token that is not taken leaves a kept one as it was.
    const Status refusedOr = m_token.isEmpty() ? Status::Refused : settled();
    if (!result.ok()) {
        const HttpError& e = result.error();
        // Only a 401 is a verdict on the token. Any other error means that the check itself
        // failed, so it does not count as a refusal.
        if (e.status == 401) setStatus(refusedOr, kRefused);
        else setStatus(settled(), QStringLiteral("ListenBrainz could not check the token: ") + e.messageOrNull());
        co_return;
    }
    bool valid = false;
    QString user;
    QString words;
    try {
        const nlohmann::json json = parseJsonBody(result.response().body);
        // value() throws when the answer is not an object or "valid" is not a boolean, and the
        // catch below then reports an unreadable answer.
        valid = json.value("valid", false) == true;
        if (json.contains("user_name") && json["user_name"].is_string())
            user = QString::fromStdString(json["user_name"].get<std::string>());
        words = serviceWords(result.response().body);
    } catch (const std::exception&) {
        setStatus(settled(), QStringLiteral("The answer of ListenBrainz could not be read"));
        co_return;
    }
    // A token can also be refused in a successful HTTP answer, with "valid" false or absent.
    if (!valid) {
        setStatus(refusedOr, words.isEmpty() ? kRefused : kRefused + QStringLiteral(": ") + words);
        co_return;
    }
    const CredentialStore::Outcome stored = co_await m_secrets.write(QString::fromLatin1(kTokenKey), token);
    if (!self || command != m_command) co_return;
    // The token is taken into use whatever the store answered; the outcome of the write decides
    // only the message shown below.
    m_token = token;
    m_refused = false;
    // address() reads this back, so plays go to the same server that checked the token.
    m_prefs.setString(QLatin1String(kAddress), address);
    m_prefs.setString(QLatin1String(kUserName), user);
    const QString unkept =
        QStringLiteral("The token could not be kept in the secret store; it is used until the program closes");
    setStatus(Status::On, stored.status == CredentialStore::Status::Ok ? QString() : unkept);
    resume();
    flush();
}

QCoro::Task<> ListenBrainzPlays::forget()
{
    // The token in memory, the user name and the status are cleared before the wait, so submit no
    // longer sees the token while the store works. With the user name gone, load does not ask the
    // store at the next start, even if the removal fails. The address is kept.
    ++m_command;
    m_token.clear();
    m_refused = false;
    m_prefs.remove(QLatin1String(kUserName));
    setStatus(Status::Off);
    QPointer<ListenBrainzPlays> self(this);
    const CredentialStore::Outcome removed = co_await m_secrets.remove(QString::fromLatin1(kTokenKey));
    if (self && removed.status == CredentialStore::Status::Unavailable)
        qCWarning(lcPlays) << "the ListenBrainz token could not be removed from the secret store:" << removed.reason;
}

nlohmann::ordered_json ListenBrainzPlays::listensBody(const QString& listenType, const QList<Play>& plays)
{
    nlohmann::ordered_json payload = nlohmann::ordered_json::array();
    for (const Play& play : plays) {
        nlohmann::ordered_json info;
        // A duration of zero or less counts as unknown and is left out.
        if (play.duration > 0ms) info["duration_ms"] = play.duration.count();
        info["media_player"] = "Corvane";
        info["submission_client"] = "Corvane";
        info["submission_client_version"] = CORVANE_APP_VERSION;
        nlohmann::ordered_json track;
        track["artist_name"] = play.artist.toStdString();
        track["track_name"] = play.title.toStdString();
        if (!play.album.isEmpty()) track["release_name"] = play.album.toStdString();
        track["additional_info"] = std::move(info);
        nlohmann::ordered_json listen;
        // A song still playing has no listening time to report. For the other types milliseconds
        // become whole seconds, rounded down: 1700000000999 gives 1700000000.
        if (listenType != QLatin1String("playing_now")) listen["listened_at"] = play.startedAtMs / 1000;
        listen["track_metadata"] = std::move(track);
        payload.push_back(std::move(listen));
    }
    // Each inner list is a pair headed by a string, which makes the JSON library build an object
    // here and not an array.
    return {{"listen_type", listenType.toStdString()}, {"payload", std::move(payload)}};
}

QCoro::Task<HttpResult> ListenBrainzPlays::submit(const QString& listenType, const QList<Play>& plays)
{
    // The body and the header are built at the call, so a request carries the token held at that
    // moment even if it changes while the answer is awaited.
    return m_http.send("POST", address() + QStringLiteral("/1/submit-listens"), {}, listensBody(listenType, plays),
                       {{"Authorization", "Token " + m_token.toUtf8()}});
}

QCoro::Task<> ListenBrainzPlays::sendNowPlaying(Play play)
{
    const QList<Play> one{play};
    const QString type = QStringLiteral("playing_now");
    const HttpResult result = co_await submit(type, one);
    // A lost now-playing note is only logged; unlike a play it is not reported back for another
    // attempt.
    if (!result.ok())
        qCDebug(lcPlays) << "ListenBrainz was not told of a song playing:" << result.error().messageOrNull();
}

QCoro::Task<PlayDestination::Outcome> ListenBrainzPlays::sendPlays(QList<Play> plays)
{
    QPointer<ListenBrainzPlays> self(this);
    const HttpResult result =
        co_await submit(plays.size() == 1 ? QStringLiteral("single") : QStringLiteral("import"), plays);
    Outcome out;
    // When the object is gone, the untouched default outcome is returned before any member is
    // used.
    if (!self) co_return out;
    if (result.ok()) {
        out.taken = int(plays.size());
        // A missing header counts as "1", so there is no pause. At "0" the quota is used up: the
        // plays were taken, but the next batch waits until the reset, or 10 seconds when that time
        // cannot be read.
        if (headerValue(result.response().headers, "X-RateLimit-Remaining").value_or("1").trimmed() == "0")
            out.wait = resetIn(result.response().headers).value_or(seconds(10));
        co_return out;
    }
    const HttpError& e = result.error();
    // Without an HTTP status this is 0, which is grouped with the server errors below as no
    // answer.
    const int status = e.status.value_or(0);
    if (status == 401) {
        out.error = kRefused;
        // Sending more with the same token would meet the same refusal.
        out.stop = true;
        m_refused = true; // the pending plays stay until a new token is given
        setStatus(Status::Refused, kRefused);
        co_return out;
    }
    if (status == 429) {
        out.error = QStringLiteral("ListenBrainz asked to wait before more plays are sent");
        out.wait = resetIn(e.headers).value_or(seconds(10));
        co_return out;
    }
    if (status == 400) {
        // A 400 does not say which play was bad, so the first is sent alone and the outcome covers
        // only that one. If plays A, B, C fail because of B, A goes alone and is taken. The call
        // nests once at most, since a list of one takes the path below.
        if (plays.size() > 1) co_return co_await sendPlays(plays.mid(0, 1)); // which one it was
        qCWarning(lcPlays) << "ListenBrainz refused the play of" << plays.first().songId << "at"
                           << plays.first().startedAtMs << ":" << serviceWords(e.body) << "; it is dropped";
        // Counted as refused and not as an error, so one play that the server will not accept is
        // given up instead of being tried again.
        out.refused = 1;
        co_return out;
    }
    out.error = QStringLiteral("ListenBrainz did not take the plays: ") + e.messageOrNull();
    if (status == 0 || status >= 500) out.error = QStringLiteral("ListenBrainz did not answer: ") + e.messageOrNull();
    // The reset time matters only when the quota is used up; otherwise the outcome keeps its
    // default wait.
    if (const auto wait = resetIn(e.headers); wait && headerValue(e.headers, "X-RateLimit-Remaining") == "0")
        out.wait = wait;
    co_return out;
}
