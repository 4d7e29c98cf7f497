#pragma once

#include "model/user.h"
#include "util/result.h"

#include <QCoroTask>

class HttpClient;

// The log-in endpoint of the server.
class AuthAPI {
public:
    explicit AuthAPI(HttpClient& http) : m_http(http) { }

    // POST "/api/users/login" with {"username", "password"}, both unchanged. A 401 is
    // "Invalid username or password", any other failure "Network error: " and the client's
    // message, and a success whose body is not an object with the three string members
    // "The server's answer could not be read".
    QCoro::Task<Result<LoggedInUser>> login(QString username, QString password);

private:
    HttpClient& m_http;
};
