#include "qml_test_server.h"

void QmlTestServer::reply(const QString& method, const QString& path, int status, const QString& body, int delayMs)
{
    TestHttpServer::Reply r = TestHttpServer::Reply::json(body.toUtf8(), status);
    r.delayMs = delayMs;
    m_server.route(method.toUtf8(), path, r);
}

void QmlTestServer::neverAnswer(const QString& method, const QString& path)
{
    TestHttpServer::Reply r;
    r.neverAnswer = true;
    m_server.route(method.toUtf8(), path, r);
}

int QmlTestServer::requestCount(const QString& path) const
{
    int count = 0;
    for (const auto& request : m_server.requests())
        if (request.path == path) ++count;
    return count;
}

QString QmlTestServer::lastBody(const QString& path) const
{
    const auto& requests = m_server.requests();
    for (auto it = requests.crbegin(); it != requests.crend(); ++it)
        if (it->path == path) return QString::fromUtf8(it->body);
    return {};
}

void QmlTestServer::reset()
{
    m_server.clearRoutes();
    m_server.clearRequests();
}
