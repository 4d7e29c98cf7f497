#include "service/api/auth/auth_repository.h"

#include "service/api/auth/auth_api.h"
#include "service/api/auth/credential_store.h"
#include "service/preferences/preferences.h"
#include "util/logging.h"
#include "util/shared_flight.h"

#include <QScopeGuard>

namespace {
const QString kRecordKey = QString::fromLatin1(AuthRepository::kLoggedInUser);
const QString kTokenKey = QString::fromLatin1(AuthRepository::kTokenEntry);

// The record as a JSON object, or none when it is not one.
std::optional<nlohmann::json> parseRecord(const QString& text)
{
    auto json = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    return json;
}
} // namespace

AuthRepository::AuthRepository(AuthAPI& api, Preferences& prefs, CredentialStore& credentials)
    : m_api(api), m_prefs(prefs), m_credentials(credentials)
{
}

// Requests still held for the session's read go on (and fail) now, not never.
AuthRepository::~AuthRepository()
{
    if (m_loading) m_loading->abandon();
}

QCoro::Task<> AuthRepository::sessionLoaded()
{
    const std::shared_ptr<FlightLatch> latch = m_loading; // stays alive while we wait
    if (latch) co_await latch->wait();
}

std::optional<QString> AuthRepository::recordText() const
{
    if (m_sessionRecord) return m_sessionRecord;
    return m_prefs.getString(kRecordKey);
}

bool AuthRepository::isLoggedIn() const { return m_sessionRecord.has_value() || m_prefs.contains(kRecordKey); }

std::optional<LoggedInUser> AuthRepository::loggedInUser() const
{
    const std::optional<QString> text = recordText();
    if (!text || text->isEmpty()) return std::nullopt;
    const auto record = parseRecord(*text);
    if (!record) return std::nullopt;
    try {
        LoggedInUser user = LoggedInUser::fromJson(*record);
        if (m_token) user.token = *m_token; // else the record's own "token" member, or empty
        return user;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt; // a member of the wrong type: as unreadable as broken JSON
    }
}

QCoro::Task<> AuthRepository::loadSession()
{
    m_token.reset();
    if (!m_prefs.contains(kRecordKey)) co_return; // nobody is logged in: the store is not touched
    const auto latch = std::make_shared<FlightLatch>();
    m_loading = latch;
    // Released however this ends, so that no request waits for ever.
    const auto release = qScopeGuard([latch] { latch->release(); });
    const CredentialStore::Outcome read = co_await m_credentials.read(kTokenKey);
    switch (read.status) {
    case CredentialStore::Status::Ok: m_token = read.secret; co_return;
    case CredentialStore::Status::Unavailable:
        qCWarning(lcAuth).noquote() << QStringLiteral("The secret store cannot be reached (%1); the stored "
                                                      "session has no token until it can be read")
                                           .arg(read.reason);
        co_return;
    case CredentialStore::Status::NotFound: break;
    }

    // No entry. A record from before the secret store keeps its token in the clear: move it.
    const std::optional<QString> text = m_prefs.getString(kRecordKey);
    const auto record = text ? parseRecord(*text) : std::nullopt;
    if (!record || !record->contains("token") || !(*record)["token"].is_string()) co_return;
    LoggedInUser user;
    try {
        user = LoggedInUser::fromJson(*record);
    } catch (const nlohmann::json::exception&) {
        co_return;
    }
    const CredentialStore::Outcome moved = co_await m_credentials.write(kTokenKey, user.token);
    if (moved.status != CredentialStore::Status::Ok) co_return;
    m_token = user.token;
    co_await m_prefs.setString(kRecordKey, user.recordText());
    qCInfo(lcAuth) << "moved the session token from the preferences file into the secret store";
}

QCoro::Task<Result<LoggedInUser>> AuthRepository::login(QString username, QString password)
{
    co_await sessionLoaded(); // the stored session's read must not overwrite this one
    Result<LoggedInUser> result = co_await m_api.login(std::move(username), std::move(password));
    if (result.isError()) co_return result;
    const LoggedInUser& user = result.value();

    const CredentialStore::Outcome stored = co_await m_credentials.write(kTokenKey, user.token);
    m_token = user.token;
    if (stored.status == CredentialStore::Status::Ok) {
        m_sessionRecord.reset();
        const bool written = co_await m_prefs.setString(kRecordKey, user.recordText());
        if (!written) qCWarning(lcAuth) << "the session record could not be written to the preferences file";
        co_return result;
    }

    // The token must not be kept in the clear: this session lasts until the program ends.
    qCWarning(lcAuth).noquote() << QStringLiteral("The secret store cannot be reached (%1); you are logged in "
                                                  "until the program ends and will have to log in again next time")
                                       .arg(stored.reason);
    m_sessionRecord = user.recordText();
    if (m_prefs.contains(kRecordKey)) co_await m_prefs.remove(kRecordKey);
    co_return result;
}

QCoro::Task<> AuthRepository::logout()
{
    co_await sessionLoaded(); // the stored session's read must not bring the token back
    const bool sessionOnly = m_sessionRecord.has_value();
    m_sessionRecord.reset();
    if (m_prefs.contains(kRecordKey)) co_await m_prefs.remove(kRecordKey);
    m_token.reset();
    // A session kept in memory only never reached the secret store, which could not be reached
    // then: asking it again would only wait for the time limit.
    if (sessionOnly) co_return;
    const CredentialStore::Outcome removed = co_await m_credentials.remove(kTokenKey);
    if (removed.status == CredentialStore::Status::Unavailable)
        qCWarning(lcAuth).noquote()
            << QStringLiteral("The session token could not be removed from the secret store (%1)").arg(removed.reason);
}
