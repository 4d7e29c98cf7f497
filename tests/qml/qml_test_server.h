#pragma once

#include "test_http_server.h"

#include <QObject>
#include <QString>

#include <functional>

// The test HTTP server as QML tests see it (the context property `testServer`): the program's
// HTTP client is addressed to it, and a test scripts its answers by method and path.
class QmlTestServer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString baseUrl READ baseUrl CONSTANT)
public:
    explicit QmlTestServer(TestHttpServer& server, QObject* parent = nullptr) : QObject(parent), m_server(server) { }

    QString baseUrl() const { return m_server.baseUrl(); }

    // Answers `method path` with this status and JSON body from now on (after `delayMs`).
    Q_INVOKABLE void reply(const QString& method, const QString& path, int status, const QString& body,
                           int delayMs = 0);
    // Answers `method path` with the bytes of a file of the tests' fixtures folder ("tone.wav"),
    // after `delayMs`. Returns false when there is no such file.
    Q_INVOKABLE bool replyFixture(const QString& method, const QString& path, const QString& fixture, int delayMs = 0);
    // The same with a FLAC fixture that carries `lyrics` in its "LYRICS" Vorbis comment.
    Q_INVOKABLE bool replyFixtureWithLyrics(const QString& method, const QString& path, const QString& fixture,
                                            const QString& lyrics);
    // Answers `method path` with `bytes` bytes of which only the first `sentBytes` ever come
    // (the transfer then hangs, its progress known).
    Q_INVOKABLE void replyStalled(const QString& method, const QString& path, int bytes, int sentBytes);
    // Answers `method path` never (the request hangs).
    Q_INVOKABLE void neverAnswer(const QString& method, const QString& path);
    // How many requests reached `path` (any method), and the body of the last one.
    Q_INVOKABLE int requestCount(const QString& path) const;
    Q_INVOKABLE QString lastBody(const QString& path) const;
    // How many requests reached a path that starts with `prefix`, and the method of the last
    // request to `path` (empty when none came).
    Q_INVOKABLE int requestCountUnder(const QString& prefix) const;
    Q_INVOKABLE QString lastMethod(const QString& path) const;
    // false: the server goes away (requests are refused); true: it comes back at its address.
    Q_INVOKABLE bool setReachable(bool reachable) { return m_server.setReachable(reachable); }
    // Forgets the scripted answers and the requests seen.
    Q_INVOKABLE void reset();

private:
    int countWhere(const std::function<bool(const QString&)>& matches) const;
    const TestHttpServer::Request* lastTo(const QString& path) const;

    TestHttpServer& m_server;
};
