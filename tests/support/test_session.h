#pragma once

#include "service/api/session_source.h"
#include "service/http/http_client.h"
#include "test_http_server.h"

#include <memory>

// A session the test sets by hand: the logged-in user's id, or none.
class TestSession : public SessionSource {
public:
    std::optional<QString> userId;
    std::optional<QString> loggedInUserId() const override { return userId; }
};

// What a test of a server client needs: a fresh loopback server, the HTTP client addressed to
// it, and a session of user "u1".
struct LoopbackSession {
    std::unique_ptr<TestHttpServer> server;
    std::unique_ptr<HttpClient> http;
    TestSession session;

    bool start()
    {
        server = std::make_unique<TestHttpServer>();
        http = std::make_unique<HttpClient>();
        session.userId = QStringLiteral("u1");
        return server->start() && http->setBaseUrl(server->baseUrl());
    }
    void stop()
    {
        http.reset();
        server.reset();
    }
};
