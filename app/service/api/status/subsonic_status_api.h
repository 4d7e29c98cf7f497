#pragma once

#include "service/api/status/server_kind.h"
#include "util/result.h"

#include <QCoroTask>

class HttpClient;

// What a Subsonic-compatible server says of itself, without logging in: "ping" answers every
// request with the server's API version (an error too, for want of credentials), and an
// OpenSubsonic server adds its name and version and lists its extensions.
class SubsonicStatusApi {
public:
    explicit SubsonicStatusApi(HttpClient& http) : m_http(http) { }

    // Ok with the description when the address answers as a Subsonic server; Error with
    // "Network error: ..." or "Not a Subsonic server" otherwise.
    QCoro::Task<Result<ServerDescription>> describe();

private:
    HttpClient& m_http;
};
