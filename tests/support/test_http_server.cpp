/*
 * Answers HTTP/1.1 requests over real loopback sockets with replies the test has scripted. Bytes
 * from a connection collect in a buffer of its own, takeRequest cuts complete requests off its
 * front, and each is recorded before serve looks for a fixed route and then falls back to the
 * handler. The reply goes out at once, after a delay, in timed pieces or as a stream refilled
 * while the socket drains. Everything runs on the event loop, so a test that blocks without
 * running it gets no answer. Since the client may leave between two steps, delayed work holds the
 * socket through a QPointer.
 */
#include "test_http_server.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // A status without a phrase here still gives a well-formed status line.
    default: return "Status";
    }
}

// Parses one request from the front of `buffer`; returns false while it is incomplete.
bool takeRequest(QByteArray& buffer, TestHttpServer::Request& out)
{
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    // Nothing is taken from the buffer until the whole request is there, so an early return can
    // simply be tried again with more bytes.
    if (headerEnd < 0) return false;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    TestHttpServer::Request r;
    r.method = requestLine.value(0);
    r.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // The value is kept as sent (less the one blank after the colon), so tests see exactly
        // what the client wrote, trailing blanks included.
        QByteArray value = line.mid(colon + 1);
        if (value.startsWith(' ')) value.remove(0, 1);
        // A line without a colon, or with nothing before it, is dropped; a repeated header keeps
        // its last value.
        if (colon > 0) r.headers.insert(line.left(colon).trimmed().toLower(), value);
    }
    const qsizetype length = r.headers.value("content-length", "0").toLongLong();
    // With the blank line found at 40 and a content length of 10, the request is complete at 40 +
    // 4 + 10 = 54 bytes. Without the header the length is 0.
    if (buffer.size() < headerEnd + 4 + length) return false;
    r.body = buffer.mid(headerEnd + 4, length);
    // What follows stays in the buffer as the start of the next request on the same connection.
    buffer.remove(0, headerEnd + 4 + length);

    // The target holds just path and query, so a placeholder host makes it a full URL that QUrl
    // can take apart.
    const QUrl url = QUrl::fromEncoded("http://localhost" + r.target);
    r.path = url.path(QUrl::FullyDecoded);
    const QUrlQuery q(url);
    for (const auto& [k, v] : q.queryItems(QUrl::FullyDecoded)) r.query.append({k, v});
    out = std::move(r);
    return true;
}

// Writes `total` bytes of `unit` repeated, topping the socket's buffer up as it drains, then
// closes the connection when asked to.
void streamRepeated(QPointer<QTcpSocket> socket, const QByteArray& unit, qint64 total, bool closeAfter)
{
    constexpr qint64 kAhead = 1 << 20;
    QByteArray block;
    // An empty unit would never fill the block, so it counts as nothing to send. Otherwise the
    // block holds whole units, and blocks written one after another continue the pattern: a unit
    // of 100,000 bytes gives a block of 300,000.
    if (unit.isEmpty()) total = 0;
    else
        while (block.size() < kAhead / 4) block += unit;
    // Shared, because the connection below keeps its own copy of the lambda and both copies must
    // count down the same number.
    auto left = std::make_shared<qint64>(total);
    auto topUp = [socket, block, left, closeAfter] {
        if (!socket) return;
        while (*left > 0 && socket->bytesToWrite() < kAhead) {
            const qint64 n = std::min<qint64>(*left, block.size());
            socket->write(block.constData(), n);
            *left -= n;
        }
        // After the last byte the count moves to -1, so later bytesWritten signals neither write
        // nor close again.
        if (*left == 0) {
            *left = -1;
            if (closeAfter) socket->disconnectFromHost();
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    topUp();
}

} // namespace

QString TestHttpServer::Request::queryValue(const QString& key) const
{
    // The first item of that name wins; a missing key and an empty value both come back empty.
    for (const auto& [k, v] : query)
        if (k == key) return v;
    return {};
}

TestHttpServer::Reply TestHttpServer::Reply::json(QByteArray body, int status)
{
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    return r;
}

TestHttpServer::Reply TestHttpServer::Reply::text(QByteArray body, int status)
{
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain; charset=utf-8")));
    return r;
}

TestHttpServer::TestHttpServer(QObject* parent) : QObject(parent)
{
    m_handler = [](const Request&) { return Reply::text("not found", 404); };
    connect(&m_server, &QTcpServer::newConnection, this, &TestHttpServer::onConnection);
}

TestHttpServer::~TestHttpServer() = default;

bool TestHttpServer::start() { return m_server.listen(QHostAddress::LocalHost, 0); }

QString TestHttpServer::baseUrl() const
{
    // While the server is unreachable the remembered port keeps the address the same for clients.
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.isListening() ? m_server.serverPort() : m_port);
}

bool TestHttpServer::setReachable(bool reachable)
{
    if (reachable) return m_server.isListening() || m_server.listen(QHostAddress::LocalHost, m_port);
    if (!m_server.isListening()) return true;
    // The port must be read before close(), after which serverPort() gives 0.
    m_port = m_server.serverPort();
    m_server.close();
    // Closing the listener leaves accepted connections open. They are children of the server, so
    // they can be found and aborted here.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>()) socket->abort();
    return true;
}

void TestHttpServer::route(const QByteArray& method, const QString& path, Reply reply)
{
    m_routes.insert({method, path}, std::move(reply));
}

void TestHttpServer::onConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            Request request;
            while (takeRequest(*buffer, request)) {
                // Recorded before it is served, so a request that never gets an answer is counted
                // too.
                m_requests.append(request);
                serve(socket, request);
            }
        });
    }
}

void TestHttpServer::serve(QTcpSocket* socket, const Request& request)
{
    const auto routed = m_routes.constFind({request.method, request.path});
    // The reply is copied, so a delayed answer does not depend on the route still being there.
    const Reply reply = routed != m_routes.constEnd() ? *routed : m_handler(request);
    if (reply.neverAnswer) return;

    QPointer<QTcpSocket> guarded(socket);
    auto answer = [guarded, reply] {
        if (!guarded) return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
        const bool closeAfter = reply.noLength || reply.dropAfter >= 0;
        // The announced length is that of the full body even when less is sent: 100 bytes with
        // dropAfter 40 announce 100, send 40 and close, which the client sees as a broken
        // transfer.
        const qint64 length = reply.body.size() * std::max<qint64>(reply.repeat, 1);
        if (!reply.noLength) head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        head += closeAfter ? "Connection: close\r\n\r\n" : "\r\n";
        // Repeated bodies take this path alone; stallAfter and chunkBytes have no effect on them.
        if (reply.repeat > 1) {
            guarded->write(head);
            streamRepeated(guarded, reply.body, reply.dropAfter >= 0 ? std::min(reply.dropAfter, length) : length,
                           closeAfter);
            return;
        }
        QByteArray body = reply.dropAfter >= 0 ? reply.body.left(reply.dropAfter) : reply.body;
        if (reply.stallAfter >= 0) body = body.left(reply.stallAfter);
        guarded->write(head);
        if (reply.chunkBytes > 0 && body.size() > reply.chunkBytes) {
            // Send the body in pieces on separate turns of the event loop, so the client sees
            // several progress reports.
            // The pending timer holds the pump; the pump knows itself only weakly, so it is
            // freed after its last piece (or with the socket).
            auto rest = std::make_shared<QByteArray>(body);
            auto pump = std::make_shared<std::function<void()>>();
            const std::weak_ptr<std::function<void()>> self = pump;
            *pump = [guarded, rest, self, reply, closeAfter] {
                if (!guarded) return;
                guarded->write(rest->left(reply.chunkBytes));
                guarded->flush();
                rest->remove(0, std::min<qsizetype>(reply.chunkBytes, rest->size()));
                if (!rest->isEmpty()) {
                    // A body of 10 bytes with chunkBytes 4 leaves as 4, 4 and 2, with 5 ms between
                    // the pieces. The socket is the timer's context, so its end cancels the next
                    // piece.
                    if (const auto next = self.lock()) QTimer::singleShot(5, guarded, [next] { (*next)(); });
                } else if (closeAfter) {
                    guarded->disconnectFromHost();
                }
            };
            QTimer::singleShot(0, guarded, [pump] { (*pump)(); });
            return;
        }
        guarded->write(body);
        if (closeAfter) guarded->disconnectFromHost();
    };
    if (reply.delayMs > 0) QTimer::singleShot(reply.delayMs, socket, answer);
    else answer();
}
