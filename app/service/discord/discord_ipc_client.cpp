/*
 * Finds the local Discord socket, performs the handshake on it and then sends activity commands as
 * length-prefixed JSON frames. connect() waits on openSocket() and then on the m_handshake latch,
 * which handleFrame(), fail(), disconnect() or a timer sets. Incoming bytes gather in m_buffer
 * until onReadyRead() can cut whole frames from them. Failures met while reading or writing go
 * through fail(), which either ends the waiting connect() or reports the loss of an established
 * connection. Activities are sent only after connect() has succeeded.
 */
#include "service/discord/discord_ipc_client.h"

#include "util/latch.h"
#include "util/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>
#include <QUuid>
#include <QtEndian>

#include <nlohmann/json.hpp>

#include <memory>

namespace {

using ordered_json = nlohmann::ordered_json;

// Four bytes of opcode followed by four bytes of payload length.
constexpr int kHeaderBytes = 8;

std::string utf8(const QString& text) { return text.toStdString(); }

QString textField(const nlohmann::json& object, const char* key)
{
    // A missing, null or non-string member reads as empty text, so callers need no type checks of
    // their own.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

// The message of an ERROR event or of a close frame, for the failure's text.
QString messageOf(const nlohmann::json& payload)
{
    // Looks for a top-level "message", then one inside "data", then falls back to the number:
    // {"code": 4000} gives "code 4000". The result is empty when none of them is there.
    if (!payload.is_object()) return {};
    QString message = textField(payload, "message");
    if (message.isEmpty() && payload.contains("data") && payload["data"].is_object())
        message = textField(payload["data"], "message");
    if (message.isEmpty() && payload.contains("code") && payload["code"].is_number_integer())
        message = QStringLiteral("code %1").arg(payload["code"].get<qint64>());
    return message;
}

} // namespace

DiscordIpcClient::DiscordIpcClient(QObject* parent) : DiscordClient(parent) { }

// Dropping the socket here detaches its signals first, so its closing cannot call back into an
// object that is being destroyed.
DiscordIpcClient::~DiscordIpcClient() { dropSocket(); }

void DiscordIpcClient::initialize(const QString& applicationId) { m_applicationId = applicationId; }

QStringList DiscordIpcClient::candidateSocketPaths()
{
    QStringList paths;
#ifdef Q_OS_WIN
    // Discord's \\?\pipe\discord-ipc-N, in the \\.\pipe\ form: the only full pipe name Qt's
    // local socket takes as it is (it puts \\.\pipe\ in front of any other).
    for (int i = 0; i < 10; ++i) paths << QStringLiteral("\\\\.\\pipe\\discord-ipc-%1").arg(i);
#else
    QStringList dirs;
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
        const QString dir = qEnvironmentVariable(variable);
        // Cleaning turns "/tmp/" into "/tmp", which lets removeDuplicates() below recognise the
        // same folder and spares a second round of attempts.
        if (!dir.isEmpty()) dirs << QDir::cleanPath(dir);
    }
    dirs << QStringLiteral("/tmp");
    dirs.removeDuplicates();
    const QStringList packages = {QString(), QStringLiteral("/app/com.discordapp.Discord"),
                                  QStringLiteral("/snap.discord")};
    // The order matters, since openSocket() keeps the first path that connects. Each folder gives
    // 30 paths: the numbers 0 to 9 directly in it, then in each of the two package sub-folders.
    for (const QString& dir : dirs)
        for (const QString& package : packages)
            for (int i = 0; i < 10; ++i) paths << dir + package + QStringLiteral("/discord-ipc-%1").arg(i);
#endif
    return paths;
}

QByteArray DiscordIpcClient::encodeFrame(Opcode opcode, const QByteArray& json)
{
    QByteArray frame(kHeaderBytes, Qt::Uninitialized);
    qToLittleEndian<qint32>(opcode, frame.data());
    // The length counts the JSON bytes only, without the header. Opcode 1 with "{}" becomes 01 00
    // 00 00, 02 00 00 00 and the two text bytes, 10 bytes in all.
    qToLittleEndian<qint32>(qint32(json.size()), frame.data() + 4);
    return frame + json;
}

QByteArray DiscordIpcClient::activityCommand(const std::optional<DiscordActivity>& maybeActivity, qint64 pid,
                                             const QString& nonce)
{
    // Clearing uses the same command with "activity" left out of "args".
    if (!maybeActivity) {
        const ordered_json command = {{"cmd", "SET_ACTIVITY"}, {"args", {{"pid", pid}}}, {"nonce", utf8(nonce)}};
        return QByteArray::fromStdString(command.dump());
    }
    const DiscordActivity& activity = *maybeActivity;
    ordered_json body = ordered_json::object();
    body["type"] = int(activity.type);
    // Unset fields are left out rather than sent as empty text, and "assets" and "timestamps"
    // appear only when at least one of their members is set.
    if (!activity.details.isEmpty()) body["details"] = utf8(activity.details);
    if (!activity.state.isEmpty()) body["state"] = utf8(activity.state);
    ordered_json assets = ordered_json::object();
    if (!activity.largeImage.isEmpty()) assets["large_image"] = utf8(activity.largeImage);
    if (!activity.largeText.isEmpty()) assets["large_text"] = utf8(activity.largeText);
    if (!assets.empty()) body["assets"] = assets;
    ordered_json timestamps = ordered_json::object();
    if (activity.startMs > 0) timestamps["start"] = activity.startMs;
    if (activity.endMs > 0) timestamps["end"] = activity.endMs;
    if (!timestamps.empty()) body["timestamps"] = timestamps;
    if (!activity.buttons.isEmpty()) {
        ordered_json buttons = ordered_json::array();
        for (const auto& b : activity.buttons) buttons.push_back({{"label", utf8(b.label)}, {"url", utf8(b.url)}});
        body["buttons"] = buttons;
    }
    ordered_json command = {
        {"cmd", "SET_ACTIVITY"}, {"args", {{"pid", pid}, {"activity", body}}}, {"nonce", utf8(nonce)}};
    return QByteArray::fromStdString(command.dump());
}

// Tries the paths one after another and returns the first connected socket, still a child of this
// object, or null when none connects or the client is destroyed during a wait. Each path may take
// up to connectMs.
QCoro::Task<QLocalSocket*> DiscordIpcClient::openSocket()
{
    const QStringList paths = m_socketPaths.isEmpty() ? candidateSocketPaths() : m_socketPaths;
    QPointer<DiscordIpcClient> self(this);
    for (const QString& path : paths) {
#ifndef Q_OS_WIN
        if (!QFileInfo::exists(path)) continue;
#endif
        auto* socket = new QLocalSocket(this);
        // Bounds what Qt buffers for a peer that sends faster than it is read: 4 × 64 KiB = 256
        // KiB.
        socket->setReadBufferSize(4 * kMaxFrameBytes);
        socket->connectToServer(path);
        // The attempt may already be decided when connectToServer() returns. Its signals have then
        // been emitted before anyone listened, so waiting would only end with the timer.
        if (socket->state() == QLocalSocket::ConnectingState) {
            auto opened = std::make_shared<Latch<bool>>(this);
            QTimer timer;
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, this, [opened] { opened->set(false); });
            const auto c1 = QObject::connect(socket, &QLocalSocket::connected, this, [opened] { opened->set(true); });
            const auto c2 =
                QObject::connect(socket, &QLocalSocket::errorOccurred, this, [opened] { opened->set(false); });
            timer.start(m_timeouts.connectMs);
            co_await opened->wait();
            // The socket was a child of the destroyed client, so neither it nor any member may be
            // touched from here on.
            if (!self) co_return nullptr;
            QObject::disconnect(c1);
            QObject::disconnect(c2);
        }
        // The socket's state decides, not the latch's value. After a time-out it is still
        // connecting, and is aborted below.
        if (socket->state() == QLocalSocket::ConnectedState) co_return socket;
        qCDebug(lcDiscord) << "no Discord at" << path << socket->errorString();
        socket->abort();
        socket->deleteLater();
    }
    co_return nullptr;
}

QCoro::Task<Result<void>> DiscordIpcClient::connect()
{
    if (m_applicationId.isEmpty()) co_return Result<void>::err(QStringLiteral("the Discord client is not initialised"));
    if (m_connected) co_return Result<void>::ok();
    if (m_connecting) co_return Result<void>::err(QStringLiteral("a connection attempt is already running"));
    // Refuses a second attempt while this one is suspended. Every later exit must clear it again,
    // except where the client itself is gone.
    m_connecting = true;
    m_abortConnect = false;

    QPointer<DiscordIpcClient> self(this);
    QLocalSocket* socket = co_await openSocket();
    if (!self) co_return Result<void>::err(QStringLiteral("the Discord client was closed"));
    // While openSocket() ran, m_socket was not yet set, so disconnect() could only leave this
    // flag; the new socket is closed here instead.
    if (m_abortConnect) {
        m_connecting = false;
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
        co_return Result<void>::err(QStringLiteral("the connection was closed"));
    }
    if (!socket) {
        m_connecting = false;
        co_return Result<void>::err(QStringLiteral("Discord is not running (no IPC socket answered)"));
    }

    m_socket = socket;
    m_buffer.clear();
    QObject::connect(socket, &QLocalSocket::readyRead, this, &DiscordIpcClient::onReadyRead);
    QObject::connect(socket, &QLocalSocket::disconnected, this,
                     [this] { fail(QStringLiteral("Discord closed the connection")); });

    // The handshake ends with READY, a refusal, a failure of the connection or the timeout,
    // whichever comes first.
    m_handshake = std::make_shared<Latch<QString>>(this);
    // A local share keeps the latch alive for the wait and the timer, whatever happens to the
    // member.
    auto handshake = m_handshake;
    QTimer timer;
    timer.setSingleShot(true);
    const int timeoutMs = m_timeouts.handshakeMs;
    QObject::connect(&timer, &QTimer::timeout, this, [handshake, timeoutMs] {
        handshake->set(QStringLiteral("Discord did not answer the handshake within %1 ms").arg(timeoutMs));
    });
    timer.start(timeoutMs);
    const ordered_json hello = {{"v", 1}, {"client_id", utf8(m_applicationId)}};
    send(Handshake, QByteArray::fromStdString(hello.dump()));
    // Bytes that came in before readyRead was connected may not be signalled again, so they are
    // read now.
    if (socket->bytesAvailable() > 0) onReadyRead();

    const std::optional<QString> failure = co_await handshake->wait();
    if (!self || !failure) co_return Result<void>::err(QStringLiteral("the Discord client was closed"));
    m_connecting = false;
    m_handshake.reset();
    // Empty text stands for READY; anything else is the reason of the failure.
    if (!failure->isEmpty()) {
        dropSocket();
        co_return Result<void>::err(*failure);
    }
    // A close frame right behind READY can drop the socket before this coroutine resumes.
    if (!m_socket) co_return Result<void>::err(QStringLiteral("Discord closed the connection"));
    setConnected(true);
    co_return Result<void>::ok();
}

void DiscordIpcClient::onReadyRead()
{
    if (!m_socket) return;
    m_buffer += m_socket->readAll();
    // One arrival may hold part of a frame or several. The socket is checked each round because
    // answering a ping can drop it.
    while (m_socket && m_buffer.size() >= kHeaderBytes) {
        const qint32 opcode = qFromLittleEndian<qint32>(m_buffer.constData());
        const qint32 length = qFromLittleEndian<qint32>(m_buffer.constData() + 4);
        // Checked before waiting for the payload, so a bad length cannot make the buffer grow:
        // 65536 passes, 65537 ends the connection.
        if (length < 0 || length > kMaxFrameBytes) {
            fail(QStringLiteral("Discord sent a frame of %1 bytes (at most %2 are accepted)")
                     .arg(length)
                     .arg(kMaxFrameBytes));
            return;
        }
        if (m_buffer.size() < kHeaderBytes + length) return; // the rest is still on its way
        const QByteArray payload = m_buffer.mid(kHeaderBytes, length);
        // Taken out before it is handled, since handling may drop the socket and clear the buffer.
        m_buffer.remove(0, kHeaderBytes + length);
        if (!handleFrame(opcode, payload)) return;
    }
}

// Returns false once the frame has ended the connection, which stops the loop in onReadyRead().
bool DiscordIpcClient::handleFrame(qint32 opcode, const QByteArray& payload)
{
    const nlohmann::json json =
        nlohmann::json::parse(payload.constData(), payload.constData() + payload.size(), nullptr, false);
    // Parsing reports errors this way instead of throwing. It applies to every opcode, so an empty
    // payload ends the connection too.
    if (json.is_discarded()) {
        fail(QStringLiteral("Discord sent a frame that is not JSON"));
        return false;
    }
    switch (opcode) {
    case Frame: {
        if (!json.is_object()) {
            fail(QStringLiteral("Discord sent a frame that is not a JSON object"));
            return false;
        }
        const QString cmd = textField(json, "cmd");
        const QString evt = textField(json, "evt");
        if (cmd == u"DISPATCH" && evt == u"READY") {
            if (m_handshake) m_handshake->set(QString());
        } else if (evt == u"ERROR") {
            const QString message = messageOf(json);
            // Before READY an error means refusal and ends the attempt. Later it only answers one
            // command, so it is logged and the connection stays.
            if (m_handshake && !m_handshake->isSet()) {
                fail(QStringLiteral("Discord refused the connection: ") + message);
                return false;
            }
            qCWarning(lcDiscord) << "Discord answered" << cmd << "with an error:" << message;
        }
        return true;
    }
    case Close: fail(QStringLiteral("Discord closed the connection: ") + messageOf(json)); return false;
    case Ping: send(Pong, payload); return true;
    case Pong: return true;
    default: fail(QStringLiteral("Discord sent an unknown opcode %1").arg(opcode)); return false;
    }
}

void DiscordIpcClient::send(Opcode opcode, const QByteArray& json)
{
    if (!m_socket) return;
    // Measured before the new frame is added, so the backlog can pass the limit by one frame.
    // Callers must expect m_socket to be null afterwards.
    if (m_socket->bytesToWrite() > kMaxPendingWriteBytes) {
        fail(QStringLiteral("Discord stopped reading"));
        return;
    }
    m_socket->write(encodeFrame(opcode, json));
}

QCoro::Task<> DiscordIpcClient::setActivity(DiscordActivity activity)
{
    if (!m_connected || !m_socket) co_return;
    const QString nonce = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Does not wait for an answer; an error reply turns up later in handleFrame().
    send(Frame, activityCommand(activity, QCoreApplication::applicationPid(), nonce));
    co_return;
}

QCoro::Task<> DiscordIpcClient::clearActivity()
{
    if (!m_connected || !m_socket) co_return;
    const QString nonce = QUuid::createUuid().toString(QUuid::WithoutBraces);
    send(Frame, activityCommand(std::nullopt, QCoreApplication::applicationPid(), nonce));
    co_return;
}

void DiscordIpcClient::fail(const QString& reason)
{
    // connect() is still waiting and returns this reason itself. No connectedChanged is due, as
    // the connection was never announced.
    if (m_handshake && !m_handshake->isSet()) {
        m_handshake->set(reason);
        dropSocket();
        return;
    }
    if (m_connected) qCWarning(lcDiscord).noquote() << "Discord connection lost:" << reason;
    // The socket goes before the signal, so a listener that reacts to connectedChanged finds no
    // old socket.
    dropSocket();
    setConnected(false);
}

void DiscordIpcClient::disconnect()
{
    // Covers an attempt still opening its socket; the latch below wakes one that is waiting for
    // READY.
    if (m_connecting) m_abortConnect = true;
    if (m_handshake) m_handshake->set(QStringLiteral("the connection was closed"));
    if (m_socket && m_socket->state() == QLocalSocket::ConnectedState) {
        // Say goodbye, and let the socket go once the close frame is out.
        send(Close, QByteArrayLiteral("{}"));
        QLocalSocket* socket = m_socket;
        m_socket = nullptr;
        m_buffer.clear();
        QObject::disconnect(socket, nullptr, this, nullptr);
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromServer();
    }
    dropSocket();
    setConnected(false);
}

void DiscordIpcClient::dropSocket()
{
    m_buffer.clear();
    if (!m_socket) return;
    QLocalSocket* socket = m_socket;
    m_socket = nullptr;
    // Must come before abort(), whose disconnected signal would otherwise run fail() from here.
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    // Deferred because this can run inside one of the socket's own signals, such as readyRead.
    socket->deleteLater();
}

void DiscordIpcClient::setConnected(bool connected)
{
    // Repeated calls stay silent, so fail() and disconnect() may call this without checking the
    // state first.
    if (m_connected == connected) return;
    m_connected = connected;
    Q_EMIT connectedChanged();
}
