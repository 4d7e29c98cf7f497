#pragma once

#include "service/discord/discord_client.h"

#include <QByteArray>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

class QLocalSocket;
template <typename T>
class Latch;

// Talks to the local Discord desktop client over its IPC socket (a Unix socket on Linux and
// macOS, a named pipe on Windows). Frames are a little-endian int32 opcode, an int32 length and
// that many bytes of UTF-8 JSON.
//
// Everything runs on the UI thread without blocking: every wait has a timeout, frames larger
// than kMaxFrameBytes or that cannot be read end the connection, and a peer that stops reading
// is dropped before its backlog grows without bound.
class DiscordIpcClient : public DiscordClient {
    Q_OBJECT
public:
    enum Opcode : qint32 { Handshake = 0, Frame = 1, Close = 2, Ping = 3, Pong = 4 };

    static constexpr qint32 kMaxFrameBytes = 64 * 1024;
    static constexpr qint64 kMaxPendingWriteBytes = 256 * 1024;

    struct Timeouts {
        int connectMs = 2000; // opening one socket
        int handshakeMs = 5000; // from the handshake to READY
    };

    explicit DiscordIpcClient(QObject* parent = nullptr);
    ~DiscordIpcClient() override;

    void initialize(const QString& applicationId) override;
    QCoro::Task<Result<void>> connect() override;
    bool connected() const override { return m_connected; }
    QCoro::Task<> setActivity(DiscordActivity activity) override;
    QCoro::Task<> clearActivity() override;
    void disconnect() override;

    void setTimeouts(Timeouts timeouts) { m_timeouts = timeouts; }
    // Where to look for Discord; by default the places the platform's Discord uses
    // (`candidateSocketPaths`).
    void setSocketPaths(QStringList paths) { m_socketPaths = std::move(paths); }

    // Linux: discord-ipc-0 to -9 in $XDG_RUNTIME_DIR, $TMPDIR, $TMP, $TEMP and /tmp, each also in
    // the sub-folders of the Flatpak ("app/com.discordapp.Discord") and Snap ("snap.discord")
    // packages. Windows: the named pipes \\?\pipe\discord-ipc-0 to -9.
    static QStringList candidateSocketPaths();

    // The frame on the wire, and the SET_ACTIVITY command for an activity.
    static QByteArray encodeFrame(Opcode opcode, const QByteArray& json);
    // No activity: the SET_ACTIVITY command that clears it.
    static QByteArray activityCommand(const std::optional<DiscordActivity>& activity, qint64 pid, const QString& nonce);

private:
    QCoro::Task<QLocalSocket*> openSocket();
    void onReadyRead();
    bool handleFrame(qint32 opcode, const QByteArray& payload);
    void send(Opcode opcode, const QByteArray& json);
    void fail(const QString& reason);
    void dropSocket();
    void setConnected(bool connected);

    QString m_applicationId;
    Timeouts m_timeouts;
    QStringList m_socketPaths;
    QPointer<QLocalSocket> m_socket;
    QByteArray m_buffer;
    std::shared_ptr<Latch<QString>> m_handshake; // while a handshake waits for READY
    bool m_connecting = false;
    bool m_abortConnect = false; // disconnect() was called while a socket was being opened
    bool m_connected = false;
};
