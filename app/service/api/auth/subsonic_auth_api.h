#pragma once

#include "service/api/auth/auth_api.h"
#include "service/api/server_kind_choice.h"
#include "service/api/subsonic/subsonic_protocol.h"

class ServerProbe;

// Log-in to a Subsonic-compatible server, with the strongest method it offers: an OpenSubsonic
// API key (typed in place of the password) where the server announces them; token
// authentication from API 1.13; the password itself otherwise. The password and the API key
// travel only over HTTPS or to this computer; anywhere else the log-in is refused and nothing
// is sent. The session's token is what signs later requests (subsonic::Credentials).
class SubsonicAuthApi : public AuthAPI {
public:
    SubsonicAuthApi(HttpClient& http, const ServerKindStore& kinds) : AuthAPI(http), m_kinds(kinds) { }

    QCoro::Task<Result<LoggedInUser>> login(QString username, QString password) override;

private:
    using Answer = std::variant<nlohmann::json, subsonic::Failure>;
    QCoro::Task<Answer> attempt(QString method, QString username, subsonic::Credentials credentials,
                                ServerDescription server, QString baseUrl);

    const ServerKindStore& m_kinds;
};

// The log-in of the kind kept with the address, learning the kind first when it is not known.
class AuthApiByKind : public AuthAPI {
public:
    AuthApiByKind(HttpClient& http, ServerProbe& probe, ServerKindChoice<AuthAPI> choice)
        : AuthAPI(http), m_probe(probe), m_choice(choice)
    {
    }

    QCoro::Task<Result<LoggedInUser>> login(QString username, QString password) override;

private:
    ServerProbe& m_probe;
    ServerKindChoice<AuthAPI> m_choice;
};
