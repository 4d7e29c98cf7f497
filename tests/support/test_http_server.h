#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>

// A scripted HTTP/1.1 server on 127.0.0.1 for tests: real sockets, answers chosen by the test.
// It runs on the test's event loop, so a test that awaits the client lets the server answer.
class TestHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query, as sent
        QString path; // decoded path
        QList<QPair<QString, QString>> query; // decoded query items
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
        QString queryValue(const QString& key) const;
        bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
    };

    struct Reply {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0; // wait before answering
        bool noLength = false; // no Content-Length: the body ends when the connection closes
        qint64 dropAfter = -1; // close the connection after this many body bytes
        qint64 stallAfter = -1; // after this many body bytes, say nothing more (the connection stays)
        bool neverAnswer = false; // keep the connection open and say nothing
        qint64 chunkBytes = 0; // send the body in pieces of this size, one event-loop turn apart
        // The body sent this many times over (a large answer without holding it in memory):
        // written as the socket drains, never more than about a megabyte ahead of it.
        qint64 repeat = 1;

        static Reply json(QByteArray body, int status = 200);
        static Reply text(QByteArray body, int status = 200);
        static Reply empty(int status)
        {
            Reply r;
            r.status = status;
            return r;
        }
    };

    using Handler = std::function<Reply(const Request&)>;

    explicit TestHttpServer(QObject* parent = nullptr);
    ~TestHttpServer() override;

    // Listens on a free port of 127.0.0.1. Returns false when no port could be had.
    bool start();
    QString baseUrl() const;
    quint16 port() const { return m_server.serverPort(); }
    // false: stops listening and closes every open connection, so that requests are refused as
    // by a server that has gone; true: listens again on the same port. Returns false when the
    // port cannot be had again.
    bool setReachable(bool reachable);

    // The handler answers every request; the default answers 404.
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // Convenience: a fixed reply for one method and path (exact match), tried before the handler.
    void route(const QByteArray& method, const QString& path, Reply reply);
    void clearRoutes() { m_routes.clear(); }

    const QList<Request>& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

private:
    void onConnection();
    void serve(class QTcpSocket* socket, const Request& request);

    QTcpServer m_server;
    quint16 m_port = 0; // kept while not reachable
    Handler m_handler;
    QMap<QPair<QByteArray, QString>, Reply> m_routes;
    QList<Request> m_requests;
};
