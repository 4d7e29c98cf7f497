#pragma once

#include "util/result.h"

#include <QCoroTask>
#include <nlohmann/json.hpp>

class HttpClient;

// The server's description of itself.
class ServerStatusApi {
public:
    explicit ServerStatusApi(HttpClient& http) : m_http(http) { }

    // GET "/api/info": the answer's JSON object, "Network error: " and the client's message
    // when the request fails, or "The server's answer could not be read" when the answer is
    // not a JSON object.
    QCoro::Task<Result<nlohmann::json>> getServerInfo();

private:
    HttpClient& m_http;
};
