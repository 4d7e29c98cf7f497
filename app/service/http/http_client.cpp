#include "service/http/http_client.h"

#include "util/logging.h"
#include "util/shared_flight.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr int kMaxJsonDepth = 512;

QString statusClass(int status)
{
    if (status >= 100 && status < 200) return QStringLiteral("informational");
    if (status >= 300 && status < 400) return QStringLiteral("redirection");
    if (status >= 400 && status < 500) return QStringLiteral("client error");
    if (status >= 500 && status < 600) return QStringLiteral("server error");
    return QStringLiteral("unknown");
}

QString statusMessage(int status)
{
    return QStringLiteral("The server answered with status %1 (%2)").arg(status).arg(statusClass(status));
}

HttpError cancelledError()
{
    HttpError e;
    e.message = QStringLiteral("Cancelled");
    return e;
}

const QString kBrokenTransfer = QStringLiteral("The connection was closed before the whole answer arrived");

// Watches a reply: fails it when no byte arrives for `stallMs`, and (when cap > 0) when its
// body grows beyond `cap` bytes. Why it failed is kept for the error message.
class ReplyGuard : public QObject {
public:
    ReplyGuard(QNetworkReply* reply, int stallMs, qint64 cap) : QObject(reply), m_reply(reply), m_cap(cap)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(stallMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_unanswered = !m_reason && !m_answered; // set first: the abort may finish the reply at once
            fail(QStringLiteral("Request timed out"));
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
            m_timer.start();
            checkSize(received);
        });
        // Progress reports are spaced out by Qt, so a fast body may pass the cap between two
        // of them: every arrival counts too.
        connect(reply, &QNetworkReply::readyRead, this, [this] { checkSize(m_reply->bytesAvailable()); });
        connect(reply, &QNetworkReply::uploadProgress, this, [this] { m_timer.start(); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
            m_answered = true;
            m_timer.start();
            const auto length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid()) checkSize(length.toLongLong()); // announced too large: no need to wait for it
        });
        if (stallMs > 0) m_timer.start();
    }

    const std::optional<QString>& reason() const { return m_reason; }
    // True when the time ran out before any answer arrived.
    bool timedOutUnanswered() const { return m_unanswered; }

    // Fails the reply when `received` bytes pass the cap. Returns false then.
    bool checkSize(qint64 received)
    {
        if (m_cap > 0 && received > m_cap) fail(QStringLiteral("The server's answer is too large"));
        return !m_reason;
    }

private:
    void fail(QString why)
    {
        if (m_reason) return;
        m_reason = std::move(why);
        m_timer.stop();
        m_reply->abort();
    }

    QNetworkReply* m_reply;
    qint64 m_cap;
    QTimer m_timer;
    std::optional<QString> m_reason;
    bool m_answered = false; // the answer's headers arrived
    bool m_unanswered = false;
};

// The failures of a request that never reached the server.
bool isUnreachable(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError: return true;
    default: return false;
    }
}

HttpError errorFrom(QNetworkReply* reply, const ReplyGuard* guard, QByteArray body)
{
    HttpError e;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (guard && guard->reason()) {
        e.message = *guard->reason();
        e.unreachable = guard->timedOutUnanswered();
        return e;
    }
    if (reply->error() == QNetworkReply::TooManyRedirectsError) {
        e.message = QStringLiteral("The server redirected the request too many times");
        return e;
    }
    if (reply->error() == QNetworkReply::InsecureRedirectError) {
        const QUrl target =
            reply->url().resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
        e.message = QStringLiteral("The server redirected the request to another address (%1)")
                        .arg(target.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery));
        return e;
    }
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        e.status = status.toInt();
        e.body = std::move(body);
        e.headers = reply->rawHeaderPairs();
        e.message = statusMessage(*e.status);
    } else if (status.isValid() && reply->error() == QNetworkReply::RemoteHostClosedError) {
        e.message = kBrokenTransfer; // a success status, then the connection broke
    } else {
        // Qt's text may quote the whole address; its query can carry a request's signature.
        QString text = reply->errorString();
        const QUrl& url = reply->url();
        const QString bare = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
        for (const QString& full : {url.toString(), url.toDisplayString(), QString::fromUtf8(url.toEncoded())})
            if (full != bare) text.replace(full, bare);
        e.message = text;
        e.unreachable = !status.isValid() && isUnreachable(reply->error());
    }
    return e;
}

// Resolves "." and ".." segments of the path part of an address (the query is left alone).
QString removeDotSegments(const QString& address)
{
    const qsizetype schemeEnd = address.indexOf(QLatin1String("://"));
    const qsizetype pathStart = schemeEnd < 0 ? 0 : address.indexOf(QLatin1Char('/'), schemeEnd + 3);
    if (pathStart < 0) return address;
    qsizetype pathEnd = address.indexOf(QLatin1Char('?'), pathStart);
    if (pathEnd < 0) pathEnd = address.indexOf(QLatin1Char('#'), pathStart);
    if (pathEnd < 0) pathEnd = address.size();
    const QStringList segments = address.mid(pathStart + 1, pathEnd - pathStart - 1).split(QLatin1Char('/'));
    QStringList out;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString& s = segments[i];
        const bool last = i == segments.size() - 1;
        if (s == QLatin1String(".")) {
            if (last) out.append(QString());
        } else if (s == QLatin1String("..")) {
            if (!out.isEmpty()) out.removeLast();
            if (last) out.append(QString());
        } else {
            out.append(s);
        }
    }
    return address.left(pathStart + 1) + out.join(QLatin1Char('/')) + address.mid(pathEnd);
}

// A body shorter than its announced length means the connection broke before the end.
bool bodyIsShort(QNetworkReply* reply, qint64 received)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid() || reply->hasRawHeader("Content-Encoding")) return false;
    return received < length.toLongLong();
}

} // namespace

void RequestOptions::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers.append({name, value});
}

std::optional<QByteArray> RequestOptions::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return std::nullopt;
}

namespace {
// The clients that are open, closed as the first step of the application object's destruction.
// Then the whole program is still there for the callers of the requests that end, and Qt's
// network thread winds down cleanly; a network access manager destroyed later, among the
// application object's children, leaves the objects of a request in flight behind.
QList<HttpClient*>& openClients()
{
    static QList<HttpClient*> clients;
    return clients;
}

void closeOpenClients()
{
    for (HttpClient* client : QList<HttpClient*>(openClients())) client->close();
}
} // namespace

HttpClient::HttpClient(QObject* parent) : QObject(parent), m_nam(new QNetworkAccessManager(this))
{
    static QCoreApplication* closesWith = nullptr;
    if (QCoreApplication::instance() && closesWith != QCoreApplication::instance()) {
        closesWith = QCoreApplication::instance();
        qAddPostRoutine(closeOpenClients);
    }
    openClients().append(this);
    // Redirects are followed only within the server's own address (scheme, host and port):
    // anywhere else would receive the request's headers, the session's token among them.
    m_nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

bool HttpClient::isAcceptableBaseUrl(const QString& baseUrl)
{
    if (baseUrl.isEmpty()) return true;
    const QUrl url(baseUrl, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

bool HttpClient::setBaseUrl(const QString& baseUrl)
{
    if (!isAcceptableBaseUrl(baseUrl)) return false;
    m_baseUrl = baseUrl;
    return true;
}

QString HttpClient::resolveAddress(const QString& baseUrl, const QString& path, const Query& query)
{
    QString text;
    if (path.startsWith(QLatin1String("http:")) || path.startsWith(QLatin1String("https:"))) {
        text = path;
    } else {
        text = baseUrl + path;
        const QLatin1String sep(":/");
        if (text.count(sep) == 1) {
            const qsizetype at = text.indexOf(sep) + sep.size();
            QString rest = text.mid(at);
            rest.replace(QLatin1String("//"), QLatin1String("/"));
            text = text.left(at) + rest;
        }
    }
    if (!query.isEmpty()) {
        QString encoded;
        for (const auto& [key, value] : query) {
            if (!encoded.isEmpty()) encoded += QLatin1Char('&');
            encoded += QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
                QString::fromLatin1(QUrl::toPercentEncoding(value));
        }
        text += (text.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + encoded;
    }
    return removeDotSegments(text);
}

std::optional<QByteArray> headerValue(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

std::optional<QNetworkRequest> HttpClient::prepare(const QString& path, const Query& query, HttpError& failure,
                                                   const Headers& headers)
{
    RequestOptions options;
    options.headers = headers;
    options.baseUrl = m_baseUrl;
    options.path = path;
    options.query = query;
    if (m_rule && !m_rule(options)) {
        failure.message = options.refusal; // refused: nothing is sent
        return std::nullopt;
    }
    if (!isAcceptableBaseUrl(options.baseUrl)) return std::nullopt;
    m_baseUrl = options.baseUrl;

    const QUrl url = QUrl::fromEncoded(resolveAddress(options.baseUrl, path, options.query).toUtf8());
    if (url.host().isEmpty()) {
        failure.message = QStringLiteral("No server address is set (requested \"%1\")").arg(path);
        return std::nullopt;
    }
    QNetworkRequest request(url);
    for (const auto& [name, value] : options.headers) request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

QCoro::Task<HttpResult> HttpClient::get(QString path, Query query)
{
    return send("GET", std::move(path), std::move(query), std::nullopt);
}

QCoro::Task<HttpResult> HttpClient::post(QString path, std::optional<nlohmann::ordered_json> body)
{
    return send("POST", std::move(path), {}, std::move(body));
}

QCoro::Task<HttpResult> HttpClient::patch(QString path, std::optional<nlohmann::ordered_json> body)
{
    return send("PATCH", std::move(path), {}, std::move(body));
}

QCoro::Task<HttpResult> HttpClient::del(QString path) { return send("DELETE", std::move(path), {}, std::nullopt); }

QCoro::Task<bool> HttpClient::waitFor(FlightLatch& latch)
{
    m_waits.insert(&latch);
    const bool landed = co_await latch.wait();
    m_waits.remove(&latch); // (abandoned: from the destructor's body, the members are still there)
    co_return landed;
}

QCoro::Task<bool> HttpClient::passGate()
{
    if (m_closed) co_return false;
    if (!m_gate) co_return true;
    const auto passed = std::make_shared<FlightLatch>();
    QCoro::connect(m_gate(), passed.get(), [latch = passed.get()] { latch->release(); });
    const bool open = co_await waitFor(*passed);
    co_return open && !m_closed;
}

QCoro::Task<HttpResult> HttpClient::send(QByteArray method, QString path, Query query,
                                         std::optional<nlohmann::ordered_json> body, Headers headers)
{
    const bool passed = co_await passGate(); // (a local: see ARCHITECTURE.md on GCC 12)
    if (!passed) co_return cancelledError();
    HttpError refused;
    auto request = prepare(path, query, refused, headers);
    if (!request) co_return refused;

    QByteArray payload;
    if (body) {
        payload = QByteArray::fromStdString(body->dump());
        request->setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    }
    request->setRawHeader("Accept", "application/json");
    qCDebug(lcHttp) << method << request->url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    QNetworkReply* reply = m_nam->sendCustomRequest(*request, method, payload);
    co_return co_await finish(reply, true);
}

QCoro::Task<HttpResult> HttpClient::finish(QNetworkReply* reply, bool capBody)
{
    auto* guard = new ReplyGuard(reply, m_limits.requestTimeoutMs, capBody ? m_limits.maxBodyBytes : 0);
    // The answer is read on a later turn of the event loop, as the reply has finished its own work.
    const auto answered = std::make_shared<FlightLatch>();
    if (!reply->isFinished()) {
        connect(reply, &QNetworkReply::finished, answered.get(), &FlightLatch::release);
        const bool landed = co_await waitFor(*answered);
        if (!landed) co_return cancelledError(); // the reply goes with the client
    }
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    reply->deleteLater();
    if (reply->error() == QNetworkReply::NoError && !guard->checkSize(body.size()))
        co_return errorFrom(reply, guard, {});
    if (reply->error() != QNetworkReply::NoError) co_return errorFrom(reply, guard, body);
    if (bodyIsShort(reply, body.size())) {
        HttpError e;
        e.message = kBrokenTransfer;
        co_return e;
    }
    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = body;
    response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    response.headers = reply->rawHeaderPairs();
    if (response.status < 200 || response.status > 299) {
        HttpError e;
        e.status = response.status;
        e.body = body;
        e.headers = response.headers;
        e.message = statusMessage(response.status);
        co_return e;
    }
    co_return response;
}

namespace {

// A handle of its own on an open file, for work on another thread: it stays valid whatever
// becomes of the original (closed, the file removed). -1 when none could be made.
int duplicateHandle(int fd)
{
#ifdef Q_OS_WIN
    return fd < 0 ? -1 : _dup(fd);
#else
    return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
#endif
}

void closeHandle(int fd)
{
#ifdef Q_OS_WIN
    _close(fd);
#else
    ::close(fd);
#endif
}

// Makes what was written to `fd` durable on the disk.
bool syncToDisk(int fd)
{
#ifdef Q_OS_WIN
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
#else
    return ::fsync(fd) == 0;
#endif
}

// The body of a download on its way to disk: a hidden file beside the target, readable while
// it grows (written unbuffered: a player following it sees every byte that has arrived),
// made durable and moved over the target in one step once whole, removed when the transfer
// fails. The sync itself runs elsewhere (see TransferJob); this moves the file into place.
class PartialFile {
public:
    explicit PartialFile(QString targetPath)
        : m_target(std::move(targetPath)), m_file(HttpClient::partialPathOf(m_target))
    {
    }
    ~PartialFile()
    {
        if (!m_committed) cancelWriting();
    }
    bool open() { return m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered); }
    qint64 write(const char* data, qint64 n) { return m_file.write(data, n); }
    int handle() const { return m_file.handle(); }
    QString errorString() const { return m_error.isEmpty() ? m_file.errorString() : m_error; }
    void cancelWriting()
    {
        if (m_file.isOpen()) m_file.close();
        m_file.remove();
    }
    // Takes the target's name, once the file is on the disk (`synced`; otherwise it is removed
    // and `syncError` says why).
    bool commit(bool synced, const QString& syncError)
    {
        if (!synced) {
            m_error = syncError;
            cancelWriting();
            return false;
        }
        m_file.close();
        // One step: the target is the old file or the whole new one, never a part. (A reader
        // that has the partial file open goes on reading the same file under its new name.)
        std::error_code failure;
        std::filesystem::rename(std::filesystem::path(m_file.fileName().toStdU16String()),
                                std::filesystem::path(m_target.toStdU16String()), failure);
        if (failure) {
            m_error = QString::fromStdString(failure.message());
            m_file.remove();
            return false;
        }
        m_committed = true;
        return true;
    }

private:
    QString m_target;
    QFile m_file;
    QString m_error;
    bool m_committed = false;
};

// One download on the transfer thread: the body goes from the reply to a partial file beside
// the target, renamed into place only once the whole body has arrived and been synced to the
// disk, so a failed or interrupted transfer never leaves a partial target, nor a power cut an
// incomplete one. The disk work (write-back and the final sync) runs on `disk`, so that this
// thread goes on receiving meanwhile, for this transfer and the others. Reports progress and
// the outcome through the callbacks (on the transfer thread), then deletes itself.
class TransferJob : public QObject {
public:
    struct Params {
        QNetworkRequest request;
        QString targetPath;
        int stallMs = 0;
        qint64 cap = 0; // 0: no cap
    };
    using Progress = std::function<void(qint64 received, qint64 total)>;
    using Done = std::function<void(HttpResult)>;

    // `disk` must outlive the job's tasks: its owner waits for them before it deletes the job.
    TransferJob(Params params, Progress progress, Done done, QThreadPool& disk, QObject* parent)
        : QObject(parent), m_params(std::move(params)), m_progress(std::move(progress)), m_done(std::move(done)),
          m_disk(disk)
    {
        m_progressTimer.setSingleShot(true);
        connect(&m_progressTimer, &QTimer::timeout, this, [this] { reportProgress(); });
    }

    // Ends the transfer now; it reports "Cancelled" and leaves nothing at the target. A body
    // that has arrived whole (being synced) is past cancelling: it ends as a download.
    void cancel()
    {
        if (m_ended || m_syncing) return; // its reply may be gone already
        m_cancelled = true;
        if (m_reply) m_reply->abort();
    }

    void start(QNetworkAccessManager& nam)
    {
        m_file = std::make_unique<PartialFile>(m_params.targetPath);
        if (!m_file->open()) {
            HttpError e;
            e.message = QStringLiteral("Cannot write %1: %2").arg(m_params.targetPath, m_file->errorString());
            end(e);
            return;
        }
        m_reply = nam.get(m_params.request);
        // The reply holds at most 1 MB; beyond that Qt's network thread waits for us, so
        // memory stays bounded, and the pieces it reads the socket into are reused instead of
        // mapping fresh pages for each. (Per 100 MB on loopback: 256 KB took twice the context
        // switches, about 700 against 300, for the same CPU time; 4 MB more CPU time, its
        // pieces being mapped afresh again.)
        m_reply->setReadBufferSize(kReadBufferBytes);
        m_guard = new ReplyGuard(m_reply, m_params.stallMs, m_params.cap);
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
            const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            m_success = status >= 200 && status <= 299;
        });
        connect(m_reply, &QNetworkReply::readyRead, this, &TransferJob::drain);
        connect(m_reply, &QNetworkReply::finished, this, &TransferJob::finished);
    }

private:
    static constexpr qint64 kReadBufferBytes = 1024 * 1024;
    static constexpr qint64 kErrorBodyBytes = 256 * 1024; // kept of a body that is not written
    // Progress goes to the caller's thread at most this often (and once more at the end): each
    // report is an event there, and a fast body arrives in hundreds of pieces a second.
    static constexpr int kProgressIntervalMs = 50;

    void drain()
    {
        if (!m_success) {
            // Only a 2xx body is written. Another status's body is kept for the failure, its
            // start only; the rest is read and dropped, so that the reply can end (left
            // unread, it would fill the read buffer and stall until the time-out).
            const QByteArray piece = m_reply->readAll();
            if (m_errorBody.size() < kErrorBodyBytes) m_errorBody += piece.left(kErrorBodyBytes - m_errorBody.size());
            return;
        }
        // All that is buffered, in one read: when that is one piece as Qt's network thread
        // received it (the usual case, as each arrival is drained at once), Qt hands over that
        // piece itself, without copying it.
        while (m_reply->bytesAvailable() > 0) {
            const QByteArray piece = m_reply->read(m_reply->bytesAvailable());
            if (piece.isEmpty()) break;
            if (m_file->write(piece.constData(), piece.size()) != piece.size()) {
                m_writeError = m_file->errorString();
                m_reply->abort();
                return;
            }
            m_received += piece.size();
            if (!m_guard->checkSize(m_received)) return;
        }
        startWriteBack();
        if (m_progress && !m_progressTimer.isActive()) {
            if (!m_sinceProgress.isValid() || m_sinceProgress.hasExpired(kProgressIntervalMs)) reportProgress();
            else m_progressTimer.start(kProgressIntervalMs - int(m_sinceProgress.elapsed()));
        }
    }

    void reportProgress()
    {
        m_progressTimer.stop();
        if (!m_progress || m_received == m_reported) return;
        m_sinceProgress.start();
        m_reported = m_received;
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        const bool known = length.isValid() && !m_reply->hasRawHeader("Content-Encoding");
        m_progress(m_received, known ? length.toLongLong() : -1);
    }

    // The file is made durable before it takes the target's name (the final sync); writing
    // the bytes back while the rest arrives leaves that sync less to wait for.
    void startWriteBack()
    {
#ifdef Q_OS_LINUX
        constexpr qint64 kWriteBackBytes = 8 * 1024 * 1024;
        if (m_received - m_writtenBack < kWriteBackBytes) return;
        const int fd = duplicateHandle(m_file->handle());
        if (fd < 0) return;
        m_disk.start([fd, from = m_writtenBack, length = m_received - m_writtenBack] {
            ::sync_file_range(fd, from, length, SYNC_FILE_RANGE_WRITE);
            closeHandle(fd);
        });
        m_writtenBack = m_received;
#endif
    }

    void finished()
    {
        if (m_reply->error() == QNetworkReply::NoError) {
            drain();
            reportProgress();
        }
        QObject::disconnect(m_reply, nullptr, this, nullptr);
        m_reply->deleteLater();
        if (std::optional<HttpResult> failure = failed()) {
            end(std::move(*failure));
            return;
        }
        HttpResponse response;
        response.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.contentType = m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        // Whole: synced to the disk on the disk thread, then renamed here.
        m_syncing = true;
        const int fd = duplicateHandle(m_file->handle());
        if (fd < 0) {
            committed(false, QString::fromLocal8Bit(strerror(errno)), response);
            return;
        }
        m_disk.start([this, fd, response] {
            const bool synced = syncToDisk(fd);
            const QString why = synced ? QString() : QString::fromLocal8Bit(strerror(errno));
            closeHandle(fd);
            QMetaObject::invokeMethod(this, [this, synced, why, response] { committed(synced, why, response); });
        });
    }

    void committed(bool synced, const QString& why, const HttpResponse& response)
    {
        if (!m_file->commit(synced, why)) {
            HttpError e;
            e.message = QStringLiteral("Cannot write %1: %2").arg(m_params.targetPath, m_file->errorString());
            end(e);
            return;
        }
        end(response);
    }

    // The failure of a transfer that has finished, if it failed: the partial file is removed.
    std::optional<HttpResult> failed()
    {
        const QString& targetPath = m_params.targetPath;
        HttpError e;
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (m_cancelled) {
            e.message = QStringLiteral("Cancelled");
        } else if (m_writeError) {
            e.message = QStringLiteral("Cannot write %1: %2").arg(targetPath, *m_writeError);
        } else if (m_reply->error() != QNetworkReply::NoError || m_guard->reason()) {
            e = errorFrom(m_reply, m_guard, QByteArray());
        } else if (status >= 200 && status <= 299 && bodyIsShort(m_reply, m_received)) {
            e.message = kBrokenTransfer;
        } else if (status < 200 || status > 299) {
            e.status = status;
            e.body = m_errorBody;
            e.message = statusMessage(status);
        } else {
            return std::nullopt;
        }
        m_file->cancelWriting();
        return e;
    }

    void end(HttpResult result)
    {
        m_ended = true;
        m_progressTimer.stop();
        m_file.reset(); // an uncommitted partial file is removed here
        m_done(std::move(result));
        deleteLater();
    }

    Params m_params;
    Progress m_progress;
    Done m_done;
    QThreadPool& m_disk;
    std::unique_ptr<PartialFile> m_file;
    QNetworkReply* m_reply = nullptr;
    ReplyGuard* m_guard = nullptr;
    qint64 m_received = 0;
    qint64 m_reported = -1; // the amount of the last progress report
    QElapsedTimer m_sinceProgress;
    QTimer m_progressTimer; // a report held back by kProgressIntervalMs
    QByteArray m_errorBody; // the start of a body that is not written (a status outside 2xx)
    qint64 m_writtenBack = 0; // bytes whose write-back to the disk has been started
    bool m_success = false;
    bool m_cancelled = false;
    bool m_syncing = false;
    bool m_ended = false;
    std::optional<QString> m_writeError;
};

} // namespace

// Lives on the transfer thread: its network access manager, the running jobs, and the thread
// their disk work runs on.
class TransferContext : public QObject {
public:
    TransferContext() { m_disk.setMaxThreadCount(1); }
    ~TransferContext() override
    {
        // Before the jobs (children) go: a sync that is still running reports to its job.
        m_disk.waitForDone();
    }

    QNetworkAccessManager& nam()
    {
        if (!m_nam) {
            m_nam = new QNetworkAccessManager(this);
            m_nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy); // as the client's own
        }
        return *m_nam;
    }
    QThreadPool& disk() { return m_disk; }
    void abortAll()
    {
        if (!m_nam) return;
        for (QNetworkReply* reply : m_nam->findChildren<QNetworkReply*>()) reply->abort();
    }
    // The running jobs by the client's serial, for cancel; each leaves the list as it ends.
    void add(quint64 id, TransferJob* job)
    {
        m_jobs.insert(id, job);
        connect(job, &QObject::destroyed, this, [this, id] { m_jobs.remove(id); });
    }
    void cancel(quint64 id)
    {
        if (TransferJob* job = m_jobs.value(id)) job->cancel();
    }

private:
    QNetworkAccessManager* m_nam = nullptr;
    QHash<quint64, TransferJob*> m_jobs;
    QThreadPool m_disk; // one thread: the disk is the limit, and its work keeps its order
};

TransferContext* HttpClient::transferContext()
{
    if (m_transferContext) return m_transferContext;
    m_transferThread = std::make_unique<QThread>();
    m_transferThread->setObjectName(QStringLiteral("http-transfers"));
    m_transferContext = new TransferContext;
    m_transferContext->moveToThread(m_transferThread.get());
    connect(m_transferThread.get(), &QThread::finished, m_transferContext, &QObject::deleteLater);
    m_transferThread->start();
    return m_transferContext;
}

HttpClient::~HttpClient() { close(); }

void HttpClient::close()
{
    if (m_closed) return;
    m_closed = true;
    openClients().removeOne(this);
    // Every request still waiting ends here, with "Cancelled"; whatever its caller does next
    // runs now, while the members are still there, and a request it makes fails at once.
    for (FlightLatch* wait : std::exchange(m_waits, {})) wait->abandon();
    if (m_transferThread) {
        // Transfers still running fail now; the thread ends and takes its objects with it.
        TransferContext* context = m_transferContext;
        QMetaObject::invokeMethod(
            context, [context] { context->abortAll(); }, Qt::BlockingQueuedConnection);
        m_transferThread->quit();
        m_transferThread->wait();
    }
    delete m_nam; // with the replies of the requests that just ended
    m_nam = nullptr;
}

void HttpClient::transferEnded(quint64 id, const HttpResult& result)
{
    const PendingTransfer pending = m_pendingTransfers.take(id);
    if (!pending.latch) return;
    *pending.outcome = result;
    pending.latch->release();
}

QCoro::Task<HttpResult> HttpClient::download(QString path, QString targetPath, Progress onProgress, bool capBody,
                                             QPointer<TransferCancel> cancel)
{
    if (cancel && cancel->cancelled()) co_return cancelledError();
    const bool cancellable = !cancel.isNull();
    const bool passed = co_await passGate(); // (a local: see ARCHITECTURE.md on GCC 12)
    // A cancel given while the gate was shut (the session still being read) counts too, and so
    // does the end of whoever could have given it.
    if (!passed || (cancellable && (!cancel || cancel->cancelled()))) co_return cancelledError();
    HttpError refused;
    auto request = prepare(path, {}, refused);
    if (!request) co_return refused;

    if (!QDir().mkpath(QFileInfo(targetPath).absolutePath())) {
        HttpError e;
        e.message = QStringLiteral("Cannot create the folder of %1").arg(targetPath);
        co_return e;
    }

    // The bytes move on the transfer thread, which a busy UI thread never holds up; progress
    // and the outcome come back here as events of this thread.
    const quint64 id = ++m_transferSerial;
    auto latch = std::make_shared<FlightLatch>();
    auto outcome = std::make_shared<HttpResult>();
    const bool wantsProgress = bool(onProgress);
    m_pendingTransfers.insert(id, PendingTransfer{latch, outcome, std::move(onProgress)});
    TransferJob::Params params{*request, targetPath, m_limits.downloadStallMs, capBody ? m_limits.maxBodyBytes : 0};
    TransferContext* context = transferContext();
    QMetaObject::invokeMethod(context, [this, context, id, params, wantsProgress] {
        TransferJob::Progress progress;
        if (wantsProgress) {
            progress = [this, id](qint64 received, qint64 total) {
                QMetaObject::invokeMethod(this, [this, id, received, total] {
                    // (A copy: the callback may start another transfer.)
                    const Progress report = m_pendingTransfers.value(id).onProgress;
                    if (report) report(received, total);
                });
            };
        }
        auto done = [this, id](HttpResult result) {
            QMetaObject::invokeMethod(this, [this, id, result] { transferEnded(id, result); });
        };
        auto* job = new TransferJob(params, std::move(progress), std::move(done), context->disk(), context);
        context->add(id, job);
        job->start(context->nam());
    });
    QMetaObject::Connection onCancel;
    if (cancel) {
        // (Posted after the start above, so the job is there unless it has already ended.)
        onCancel = connect(cancel, &TransferCancel::cancelRequested, this, [context, id] {
            QMetaObject::invokeMethod(context, [context, id] { context->cancel(id); });
        });
    }
    const bool landed = co_await waitFor(*latch);
    disconnect(onCancel);
    if (!landed) co_return cancelledError();
    co_return *outcome;
}

QString HttpClient::partialPathOf(const QString& targetPath)
{
    const QFileInfo target(targetPath);
    return target.path() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part");
}

QString pathSegment(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

nlohmann::json parseJsonBody(const QByteArray& body)
{
    // The parser itself is iterative, but the records read from it are not: refuse absurd
    // nesting up front with one cheap pass over the text.
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0, n = body.size(); i < n; ++i) {
        const char c = body[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) throw std::runtime_error("The server's answer is nested too deeply");
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return nlohmann::json::parse(body.constBegin(), body.constEnd());
}
