// The Discord IPC client reading whatever a peer on its socket sends. A local server stands in
// for Discord: it accepts the client's connection, sends the input as it is (frames of any
// opcode, length and payload, or none at all), then hangs up. The client must finish its
// handshake one way or the other and never read outside a frame.
#include "fuzz_support.h"

#include "service/discord/discord_ipc_client.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <cstdint>

namespace {

struct Peer {
    QTemporaryDir dir;
    QLocalServer server;
    QString path;

    Peer()
    {
        path = dir.filePath(QStringLiteral("discord-ipc-0"));
        if (!server.listen(path)) {
            std::fprintf(stderr, "cannot listen on %s\n", qPrintable(path));
            std::abort();
        }
    }
};

Peer* peer = nullptr;

// How the attempt ends does not matter here, only that it ends.
QCoro::Task<> connectOnce(DiscordIpcClient& client) { (void)co_await client.connect(); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApplication(false);
    peer = new Peer;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray script(reinterpret_cast<const char*>(data), qsizetype(size));
    QLocalSocket* accepted = nullptr;
    const auto onConnection = QObject::connect(&peer->server, &QLocalServer::newConnection, [&] {
        accepted = peer->server.nextPendingConnection();
        accepted->write(script);
        accepted->disconnectFromServer(); // after the bytes are out
    });
    {
        DiscordIpcClient client;
        client.initialize(QStringLiteral("1311048275203031050"));
        client.setSocketPaths({peer->path});
        client.setTimeouts({2000, 2000});
        QCoro::waitFor(connectOnce(client));
        // A connection that was made lasts until the peer's hang-up has been read.
        const QDeadlineTimer deadline(2000);
        while (client.connected() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        FUZZ_CHECK(!client.connected(), "the client stayed connected after the peer hung up");
        client.disconnect();
    }
    QObject::disconnect(onConnection);
    if (accepted) accepted->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
