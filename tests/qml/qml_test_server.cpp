/*
 * Lets QML tests script an HTTP server and look at what the client sent. The reply functions each
 * build one canned answer and register it in m_server under a method and path, so a route has to
 * be set up before the client asks for it. The query functions read the request log that m_server
 * keeps, and reset() empties routes and log together so that one test does not see another's.
 */
#include "qml_test_server.h"

#include "tagged_audio.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

void QmlTestServer::reply(const QString& method, const QString& path, int status, const QString& body, int delayMs)
{
    TestHttpServer::Reply r = TestHttpServer::Reply::json(body.toUtf8(), status);
    r.delayMs = delayMs;
    m_server.route(method.toUtf8(), path, r);
}

// Returns false and registers nothing when the fixture cannot be opened, so the caller should
// check the result.
bool QmlTestServer::replyFixture(const QString& method, const QString& path, const QString& fixture, int delayMs)
{
    QFile file(QStringLiteral(CORVANE_FIXTURES_DIR "/") + fixture);
    if (!file.open(QIODevice::ReadOnly)) return false;
    TestHttpServer::Reply r;
    r.body = file.readAll();
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
    r.delayMs = delayMs;
    m_server.route(method.toUtf8(), path, r);
    return true;
}

bool QmlTestServer::replyFixtureWithLyrics(const QString& method, const QString& path, const QString& fixture,
                                           const QString& lyrics)
{
    // The lyrics are written into a temporary copy, which leaves the shared fixture untouched. The
    // route gets the bytes and not the file, so the folder may vanish on return.
    QTemporaryDir dir;
    const QString copy = dir.filePath(fixture);
    QFile file(copy);
    // The order counts: copy, then tag, then open, so that readAll() sees the tagged file. The
    // first failure skips the rest.
    if (!copyFixture(fixture, copy) || !setVorbisComments(copy, {{QStringLiteral("LYRICS"), lyrics}}) ||
        !file.open(QIODevice::ReadOnly))
        return false;
    TestHttpServer::Reply r;
    r.body = file.readAll();
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
    m_server.route(method.toUtf8(), path, r);
    return true;
}

// Prepares a body of `bytes` bytes and sets the stall point at `sentBytes`, for tests of a
// transfer that hangs midway.
void QmlTestServer::replyStalled(const QString& method, const QString& path, int bytes, int sentBytes)
{
    TestHttpServer::Reply r;
    r.body = QByteArray(bytes, 'x');
    r.stallAfter = sentBytes;
    m_server.route(method.toUtf8(), path, r);
}

void QmlTestServer::neverAnswer(const QString& method, const QString& path)
{
    TestHttpServer::Reply r;
    r.neverAnswer = true;
    m_server.route(method.toUtf8(), path, r);
}

int QmlTestServer::countWhere(const std::function<bool(const QString&)>& matches) const
{
    const auto& requests = m_server.requests();
    return int(std::count_if(requests.cbegin(), requests.cend(), [&](const auto& r) { return matches(r.path); }));
}

// Searches from the newest request backwards, so repeated calls to one path yield the latest. Null
// when the path was not requested.
const TestHttpServer::Request* QmlTestServer::lastTo(const QString& path) const
{
    const auto& requests = m_server.requests();
    for (auto it = requests.crbegin(); it != requests.crend(); ++it)
        if (it->path == path) return &*it;
    return nullptr;
}

int QmlTestServer::requestCount(const QString& path) const
{
    return countWhere([&](const QString& p) { return p == path; });
}

// A plain text prefix, not a path segment: "/api/songs" also counts "/api/songs/search".
int QmlTestServer::requestCountUnder(const QString& prefix) const
{
    return countWhere([&](const QString& p) { return p.startsWith(prefix); });
}

// Empty both when no request came and when it had no body; requestCount() tells the two apart.
QString QmlTestServer::lastBody(const QString& path) const
{
    const auto* request = lastTo(path);
    return request ? QString::fromUtf8(request->body) : QString();
}

QString QmlTestServer::lastMethod(const QString& path) const
{
    const auto* request = lastTo(path);
    return request ? QString::fromLatin1(request->method) : QString();
}

void QmlTestServer::reset()
{
    m_server.clearRoutes();
    m_server.clearRequests();
}
