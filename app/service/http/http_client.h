#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QPair>
#include <QString>

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

class FlightLatch;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QThread;
class TransferContext;

// The one failure type of the HTTP client: a message written by the client (absent when the
// request rule refused the request) and, when a response arrived, its status and body.
struct HttpError {
    std::optional<QString> message;
    std::optional<int> status;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // the response's headers, when one arrived
    // True when the request did not reach the server: no connection could be made, the host is
    // unknown, or nothing came back before the time limit. Never for an answer, whatever it says.
    bool unreachable = false;

    // "null" stands in for a missing message, as callers show it after "Network error: ".
    QString messageOrNull() const { return message.value_or(QStringLiteral("null")); }
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QList<QPair<QByteArray, QByteArray>> headers; // as received
};

// The first of these headers with this name (case-insensitive), if any.
std::optional<QByteArray> headerValue(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name);

// A response with a status of 200 to 299, or the client's failure.
class HttpResult {
public:
    HttpResult() : m_error(HttpError{}) { } // a failure without a message
    HttpResult(HttpResponse r) : m_response(std::move(r)) { }
    HttpResult(HttpError e) : m_error(std::move(e)) { }

    bool ok() const { return !m_error.has_value(); }
    const HttpResponse& response() const { return m_response; }
    const HttpError& error() const { return *m_error; }

private:
    HttpResponse m_response;
    std::optional<HttpError> m_error;
};

// Ends a download that is running (or not yet started): the transfer fails with the message
// "Cancelled" and leaves nothing at its target. Lives on the thread that asked for the download.
class TransferCancel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void cancel()
    {
        if (m_cancelled) return;
        m_cancelled = true;
        Q_EMIT cancelRequested();
    }
    bool cancelled() const { return m_cancelled; }
Q_SIGNALS:
    void cancelRequested();

private:
    bool m_cancelled = false;
};

// A request's query parameters, in order; encoded by the client.
using HttpQuery = QList<QPair<QString, QString>>;

// What the request rule sees and may change before a request leaves: the base address, the
// headers and the query parameters (the path it may only read). A rule that refuses a request
// may say why in `refusal`, which becomes the failure's message.
struct RequestOptions {
    QString baseUrl;
    QString path;
    HttpQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<QString> refusal;

    void setHeader(const QByteArray& name, const QByteArray& value);
    std::optional<QByteArray> header(const QByteArray& name) const;
};

// The shared HTTP client. Every request runs the request rule first, which re-reads the server
// address and the session; the client itself is never rebuilt. Statuses 200 to 299 are
// success; anything else fails with the response attached.
//
// Closing the client (close(), its destructor, or the application object's destruction, which
// closes every client as its first step) ends the requests and downloads still running: each
// fails with "Cancelled" there and then, and its caller runs on, so no coroutine is left
// waiting on a client that is gone. Requests made from then on fail at once.
class HttpClient : public QObject {
    Q_OBJECT
public:
    using Query = HttpQuery;
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // Returns false to refuse the request (it then fails with the rule's `refusal` as its
    // message, or without a message, and without a response).
    using RequestRule = std::function<bool(RequestOptions&)>;
    using Progress = std::function<void(qint64 received, qint64 total)>;
    // Awaited before every request, before the request rule runs (start-up uses it to hold
    // requests until the session's token has been read from the secret store).
    using RequestGate = std::function<QCoro::Task<>()>;

    struct Limits {
        qint64 maxBodyBytes = 64LL * 1024 * 1024; // ordinary answers, and downloads that ask for it
        int requestTimeoutMs = 30000; // no byte received for this long: fail
        int downloadStallMs = 60000; // a download without progress for this long: fail
    };

    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    // Ends every running request and download (see above) and lets go of the network.
    void close();

    // Applies the base-address rule: empty, or an address with a host. Returns false and keeps
    // the previous base address when the text is rejected.
    bool setBaseUrl(const QString& baseUrl);
    QString baseUrl() const { return m_baseUrl; }
    void setRequestRule(RequestRule rule) { m_rule = std::move(rule); }
    void setRequestGate(RequestGate gate) { m_gate = std::move(gate); }
    void setLimits(const Limits& limits) { m_limits = limits; }

    QCoro::Task<HttpResult> get(QString path, Query query = {});
    QCoro::Task<HttpResult> post(QString path, std::optional<nlohmann::ordered_json> body = std::nullopt);
    QCoro::Task<HttpResult> patch(QString path, std::optional<nlohmann::ordered_json> body = std::nullopt);
    QCoro::Task<HttpResult> del(QString path);
    // `headers` are set before the request rule runs, which may replace them.
    QCoro::Task<HttpResult> send(QByteArray method, QString path, Query query,
                                 std::optional<nlohmann::ordered_json> body, Headers headers = {});

    // Streams the body of a GET into targetPath. Progress reports (received, total), total -1
    // when the size is not known. Nothing is left at targetPath when the transfer fails. With
    // `capBody` a body beyond maxBodyBytes fails like an ordinary answer's. The bytes move on a
    // thread of the client's own; progress and the result arrive on this object's thread.
    // `cancel` (optional) ends the transfer early.
    QCoro::Task<HttpResult> download(QString path, QString targetPath, Progress onProgress = {}, bool capBody = false,
                                     QPointer<TransferCancel> cancel = {});

    // The base-address rule.
    static bool isAcceptableBaseUrl(const QString& baseUrl);
    // Where download() writes the body for `targetPath` until it is whole: a hidden file beside
    // it ("<folder>/.<name>.part"), which grows as the body arrives.
    static QString partialPathOf(const QString& targetPath);
    // The address of a request: base + path, "//" reduced after the single ":/", the query
    // encoded and appended, "." and ".." resolved.
    static QString resolveAddress(const QString& baseUrl, const QString& path, const Query& query = {});

private:
    QCoro::Task<bool> passGate();
    QCoro::Task<bool> waitFor(FlightLatch& latch);
    std::optional<QNetworkRequest> prepare(const QString& path, const Query& query, HttpError& failure,
                                           const Headers& headers = {});
    QCoro::Task<HttpResult> finish(QNetworkReply* reply, bool capBody);
    TransferContext* transferContext();
    void transferEnded(quint64 id, const HttpResult& result);

    struct PendingTransfer {
        std::shared_ptr<FlightLatch> latch;
        std::shared_ptr<HttpResult> outcome;
        Progress onProgress;
    };

    QNetworkAccessManager* m_nam;
    QString m_baseUrl;
    RequestRule m_rule;
    RequestGate m_gate;
    Limits m_limits;
    std::unique_ptr<QThread> m_transferThread; // started with the first download
    TransferContext* m_transferContext = nullptr; // lives on m_transferThread
    QHash<quint64, PendingTransfer> m_pendingTransfers;
    quint64 m_transferSerial = 0;
    // What the running requests wait on; abandoned when the client goes, so that each of them
    // ends then (failing with "Cancelled") instead of waiting forever.
    QSet<FlightLatch*> m_waits;
    bool m_closed = false; // every request fails at once
};

// Percent-encodes an id so that it stays one path segment ("/", "?", "#" and "%" included).
QString pathSegment(const QString& id);

// Decodes a JSON body. Throws nlohmann::json::exception for text that is not JSON or that
// nests deeper than a sane limit.
nlohmann::json parseJsonBody(const QByteArray& body);
