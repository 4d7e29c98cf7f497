#pragma once

#include "util/result.h"

#include <QCoroTask>

class HttpClient;

// Music requests to the server's administrator.
class RequestsRepository {
public:
    explicit RequestsRepository(HttpClient& http) : m_http(http) { }

    // POST /api/mails with {"category", "message"}, the message exactly as typed. An answer
    // outside 2xx fails with the "message" member of its JSON body when it has one, otherwise
    // with "Failed to submit request"; anything else with "An unexpected error occurred".
    QCoro::Task<Result<void>> submitMailRequest(QString message, QString category);

private:
    HttpClient& m_http;
};
