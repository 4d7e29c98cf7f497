#pragma once

#include "model/user.h"
#include "service/api/session_source.h"
#include "util/result.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

class AuthAPI;
class FlightLatch;
class CredentialStore;
class Preferences;

// The stored session. The record under "logged_in_user" holds the user's id and name; the
// token lives in the secret store, with a copy in memory so that the request rule can read it
// before every request without waiting. `loadSession()` fills that copy at start-up, while the
// first frame is drawn; requests wait for it through `sessionLoaded()`.
class AuthRepository : public SessionSource {
public:
    static constexpr const char* kLoggedInUser = "logged_in_user";
    static constexpr const char* kTokenEntry = "session-token";

    AuthRepository(AuthAPI& api, Preferences& prefs, CredentialStore& credentials);
    ~AuthRepository() override;

    // Reads the token of a stored session from the secret store. Started once at start-up;
    // whatever needs the token waits for `sessionLoaded()`. A stored record that still carries
    // its own "token" member (written before the secret store was used) has it moved into the
    // secret store.
    QCoro::Task<> loadSession();
    // Completes once the session's token has been read (or could not be): at once when no
    // read is under way.
    QCoro::Task<> sessionLoaded();

    // True when a session record is stored, whatever it holds (or when this run's log-in
    // could only keep its session in memory).
    bool isLoggedIn() const;
    // The session, read from the record at each call; none when nobody is logged in or the
    // record cannot be read.
    std::optional<LoggedInUser> loggedInUser() const;
    std::optional<QString> loggedInUserId() const override
    {
        const auto user = loggedInUser();
        return user ? std::optional<QString>(user->id) : std::nullopt;
    }

    // Logs in and stores the session: the token in the secret store, then the record. When the
    // secret store cannot be reached the session lasts for this run only and no record is
    // written, so the next start is logged out.
    QCoro::Task<Result<LoggedInUser>> login(QString username, QString password);
    // Forgets the session: the record first (the next request carries no token), then the token.
    QCoro::Task<> logout();

private:
    std::optional<QString> recordText() const;

    AuthAPI& m_api;
    Preferences& m_prefs;
    CredentialStore& m_credentials;
    std::optional<QString> m_token; // the secret store's entry, as last read or written
    std::optional<QString> m_sessionRecord; // this run's record when it could not be stored
    std::shared_ptr<FlightLatch> m_loading; // while loadSession reads the secret store
};
