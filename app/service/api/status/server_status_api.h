#pragma once

#include "service/api/status/server_status_state.h"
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

    // The fields of an answer: "version" (optional text), "request_mail_announcement" (text)
    // and "request_mail_categories" (optional list of texts). Throws nlohmann::json::exception
    // when a member has the wrong type or the announcement is missing.
    static ServerStatusFields readInfo(const nlohmann::json& info);

private:
    HttpClient& m_http;
};
