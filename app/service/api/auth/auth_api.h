#pragma once

#include "model/user.h"
#include "util/result.h"

#include <QCoroTask>

class HttpClient;

// The log-in endpoint of Corvane's own kind of server; the base of every kind's log-in.
class AuthAPI {
public:
    explicit AuthAPI(HttpClient& http) : m_http(http) { }
    virtual ~AuthAPI() = default;

    // POST "/api/users/login" with {"username", "password"}, both unchanged. A 401 is
    // "Invalid username or password", any other failure "Network error: " and the client's
    // message, and a success whose body is not an object with the three string members
    // "The server's answer could not be read".
    virtual QCoro::Task<Result<LoggedInUser>> login(QString username, QString password);

protected:
    HttpClient& m_http;
};
