// Test tables read better with plain string literals.
#undef QT_NO_CAST_FROM_ASCII

#include "service/discord/discord_ipc_client.h"
#include "test_support.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QtEndian>

#include <functional>
#include <optional>

namespace {

// handshakeAndReady spells these digits out again in the payload it expects, so the two have to
// change together.
constexpr const char* kAppId = "1311048275203031050";

// Encodes with the client's own encoder, while FakeDiscord::read() takes frames apart by hand, so
// an encoder that drifts from the wire format shows up in the tests. The opcode is a plain number
// so that a test can also send one the client does not know, such as 9.
QByteArray frame(qint32 opcode, const QByteArray& payload)
{
    return DiscordIpcClient::encodeFrame(DiscordIpcClient::Opcode(opcode), payload);
}

const QByteArray kReady =
    "{\"cmd\":\"DISPATCH\",\"evt\":\"READY\",\"data\":{\"v\":1,\"user\":{\"id\":\"1\",\"username\":\"someone\"}}}";

// A stand-in for the Discord desktop client: listens on a local socket, reads frames and
// answers as the test scripts it (by default READY after the handshake).
class FakeDiscord : public QObject {
public:
    // One complete message, with the 8-byte header already taken off the payload.
    struct Frame {
        qint32 opcode;
        QByteArray payload;
    };
    using Script = std::function<void(FakeDiscord&, const Frame&)>;

    // Starts listening at once; the result is kept in listening for the test to check. The parent
    // folder is created first because the flatpak and snap paths lie in subfolders of the runtime
    // folder.
    explicit FakeDiscord(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // A socket file left at this path would make listen() fail.
        QLocalServer::removeServer(path);
        listening = server.listen(path);
        connect(&server, &QLocalServer::newConnection, this, [this] {
            // A later connection replaces peer, but frames and peerGone are not reset, so they
            // cover the whole life of this object.
            peer = server.nextPendingConnection();
            connect(peer, &QLocalSocket::readyRead, this, [this] { read(); });
            connect(peer, &QLocalSocket::disconnected, this, [this] { peerGone = true; });
        });
    }

    // Does nothing when no client is connected. flush() hands the bytes to the socket now instead
    // of at the next turn of the event loop.
    void send(const QByteArray& bytes)
    {
        if (peer) {
            peer->write(bytes);
            peer->flush();
        }
    }
    void hangUp()
    {
        if (peer) peer->disconnectFromServer();
    }

    QLocalServer server;
    bool listening = false;
    // The server owns the socket; QPointer turns null if it is destroyed, which is what send() and
    // hangUp() test for.
    QPointer<QLocalSocket> peer;
    bool peerGone = false;
    QList<Frame> frames;
    // What the desktop's Discord does: READY after the handshake.
    static void readyAfterHandshake(FakeDiscord& d, const Frame& f)
    {
        // Answers the handshake alone, so a later pong or activity command does not bring a second
        // READY.
        if (f.opcode == DiscordIpcClient::Handshake) d.send(frame(DiscordIpcClient::Frame, kReady));
    }
    // Looked up for each frame, so a test can swap it between two connections, as
    // failedConnections does.
    Script script = readyAfterHandshake;

private:
    // A local socket is a byte stream: one readyRead may bring half a frame or several. Bytes
    // collect in buffer, and the loop takes out whole frames for as long as a complete header and
    // payload are there.
    void read()
    {
        buffer += peer->readAll();
        while (buffer.size() >= 8) {
            const qint32 opcode = qFromLittleEndian<qint32>(buffer.constData());
            const qint32 length = qFromLittleEndian<qint32>(buffer.constData() + 4);
            // The payload is incomplete; header and bytes stay in buffer until the next readyRead.
            if (buffer.size() < 8 + length) return;
            const Frame f{opcode, buffer.mid(8, length)};
            // The frame leaves the buffer and enters frames before the script runs, so the script
            // already finds it recorded.
            buffer.remove(0, 8 + length);
            frames.append(f);
            script(*this, f);
        }
    }
    QByteArray buffer;
};

// Fills the fields that the "every field" row expects in the JSON. The quotes in details check the
// escaping, and the two times lie 443000 ms, or 7 min 23 s, apart.
DiscordActivity fullActivity()
{
    DiscordActivity a;
    a.type = DiscordActivity::Type::Listening;
    a.details = "Blue \"Monday\"";
    a.state = "New Order";
    a.largeImage = "https://covers.example/a1.jpg";
    a.largeText = "Power, Corruption & Lies";
    a.startMs = 1700000000000;
    a.endMs = 1700000443000;
    a.buttons = {{"Get CorvaneApp", "https://corvane.app"}};
    return a;
}

} // namespace

// Lets the type serve as a test data column, written with addColumn and read with QFETCH.
Q_DECLARE_METATYPE(FakeDiscord::Script)
Q_DECLARE_METATYPE(DiscordActivity)

class TestDiscordIpcClient : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_runtime;
    QByteArray m_oldRuntime, m_oldTmp;

    // Lies under the folder that XDG_RUNTIME_DIR and TMPDIR name during the tests, so the client's
    // own search finds a fake listening here.
    QString socketPath(const QString& relative = "discord-ipc-0") const { return m_runtime.filePath(relative); }

    // A client that finds Discord where the desktop's Discord would be, with short timeouts.
    std::unique_ptr<DiscordIpcClient> makeClient()
    {
        auto client = std::make_unique<DiscordIpcClient>();
        client->initialize(kAppId);
        // The 300 ms reappear in the messages that failedConnections_data expects.
        client->setTimeouts({.connectMs = 500, .handshakeMs = 300});
        return client;
    }

    // A failed check marks the test as failed but returns from this helper only; the calling test
    // runs on.
    void connectTo(FakeDiscord& discord, DiscordIpcClient& client)
    {
        QVERIFY(discord.listening);
        const Result<void> result = await(client.connect());
        // The message may be evaluated even when the check passes, so error() is read only for a
        // failed result.
        QVERIFY2(result.isOk(), qPrintable(result.isOk() ? QString() : result.error().toString()));
        QVERIFY(client.connected());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Only our own fake Discord, in a runtime folder of our own.
        QVERIFY(m_runtime.isValid());
        m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        qputenv("TMPDIR", m_runtime.path().toUtf8());
    }

    void cleanupTestCase()
    {
        qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
        qputenv("TMPDIR", m_oldTmp);
    }

    void candidateSocketPaths()
    {
        // The trailing slash is deliberate: the expected paths below contain no double slash.
        qputenv("XDG_RUNTIME_DIR", "/run/user/1000/");
        qputenv("TMPDIR", "/var/tmp/x");
        // With these two unset, the base folders are the runtime folder, TMPDIR and /tmp.
        qunsetenv("TMP");
        qunsetenv("TEMP");
        const QStringList paths = DiscordIpcClient::candidateSocketPaths();
        // Restored before the first check, because a failing QCOMPARE returns at once and would
        // leave the later tests searching folders outside m_runtime.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        qputenv("TMPDIR", m_runtime.path().toUtf8());

        // Three base folders, each searched directly and in its flatpak and snap subfolders, with
        // ten socket numbers apiece: 90 paths.
        QCOMPARE(paths.size(), 3 * 3 * 10);
        QCOMPARE(paths.first(), "/run/user/1000/discord-ipc-0");
        // The number varies fastest: indexes 0 to 9 are the ten sockets of the first folder.
        QCOMPARE(paths[9], "/run/user/1000/discord-ipc-9");
        QVERIFY(paths.contains("/run/user/1000/app/com.discordapp.Discord/discord-ipc-0"));
        QVERIFY(paths.contains("/run/user/1000/snap.discord/discord-ipc-9"));
        QVERIFY(paths.contains("/var/tmp/x/discord-ipc-5"));
        QVERIFY(paths.indexOf("/var/tmp/x/discord-ipc-0") < paths.indexOf("/tmp/discord-ipc-0"));
        QCOMPARE(paths.last(), "/tmp/snap.discord/discord-ipc-9");
    }

    void handshakeAndReady_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("first socket") << "discord-ipc-0";
        // Sockets 0 to 6 do not exist here, so the client has to go on past failed attempts.
        QTest::newRow("a later socket") << "discord-ipc-7";
        QTest::newRow("flatpak") << "app/com.discordapp.Discord/discord-ipc-0";
        QTest::newRow("snap") << "snap.discord/discord-ipc-2";
    }

    void handshakeAndReady()
    {
        QFETCH(QString, where);
        FakeDiscord discord(socketPath(where));
        // Discord may ping before it is ready; the client answers with the same payload.
        discord.script = [](FakeDiscord& d, const FakeDiscord::Frame& f) {
            if (f.opcode != DiscordIpcClient::Handshake) return;
            // Both frames go out in one write, so the client may receive them in a single read and
            // has to split them itself.
            d.send(frame(DiscordIpcClient::Ping, "{\"nonce\":\"p1\"}") + frame(DiscordIpcClient::Frame, kReady));
        };
        auto client = makeClient();
        QSignalSpy changed(client.get(), &DiscordClient::connectedChanged);

        connectTo(discord, *client);

        QCOMPARE(changed.size(), 1);
        // connect() may finish before the fake has read the pong, hence the wait. The two frames
        // are the handshake and the pong.
        QTRY_COMPARE(discord.frames.size(), 2);
        QCOMPARE(discord.frames[0].opcode, DiscordIpcClient::Handshake);
        // Compared as text, so key order counts: v comes before client_id, whereas QJsonObject
        // would sort them the other way round.
        QCOMPARE(discord.frames[0].payload, QByteArray("{\"v\":1,\"client_id\":\"1311048275203031050\"}"));
        QCOMPARE(discord.frames[1].opcode, DiscordIpcClient::Pong);
        QCOMPARE(discord.frames[1].payload, QByteArray("{\"nonce\":\"p1\"}"));

        // Connecting again while connected is a no-op.
        QVERIFY(await(client->connect()).isOk());
        // Still one signal, and no second handshake was needed to report success.
        QCOMPARE(changed.size(), 1);
    }

    void setActivitySendsTheExactCommand_data()
    {
        QTest::addColumn<DiscordActivity>("activity");
        QTest::addColumn<QString>("expected"); // %1 = pid, %2 = nonce

        QTest::newRow("every field")
            << fullActivity()
            << "{\"cmd\":\"SET_ACTIVITY\",\"args\":{\"pid\":%1,\"activity\":{\"type\":2,\"details\":\"Blue "
               "\\\"Monday\\\"\","
               "\"state\":\"New Order\",\"assets\":{\"large_image\":\"https://covers.example/a1.jpg\","
               "\"large_text\":\"Power, Corruption & Lies\"},\"timestamps\":{\"start\":1700000000000,"
               "\"end\":1700000443000},\"buttons\":[{\"label\":\"Get CorvaneApp\",\"url\":\"https://corvane.app\"}]}},"
               "\"nonce\":\"%2\"}";
        // Sets nothing but the title: the expected JSON then has type 2 by default and leaves out
        // state, assets, timestamps and buttons altogether instead of sending them empty. The
        // accent stays plain UTF-8, not an escape.
        DiscordActivity minimal;
        minimal.details = QString::fromUtf8("Café");
        QTest::newRow("only a title") << minimal
                                      << QString::fromUtf8(
                                             "{\"cmd\":\"SET_ACTIVITY\",\"args\":{\"pid\":%1,\"activity\":{\"type\":2,"
                                             "\"details\":\"Café\"}},\"nonce\":\"%2\"}");
    }

    void setActivitySendsTheExactCommand()
    {
        QFETCH(DiscordActivity, activity);
        QFETCH(QString, expected);
        FakeDiscord discord(socketPath());
        auto client = makeClient();
        connectTo(discord, *client);

        await(client->setActivity(activity));

        QTRY_COMPARE(discord.frames.size(), 2);
        // Index 0 is the handshake, so the command is the second frame.
        const FakeDiscord::Frame& sent = discord.frames[1];
        QCOMPARE(sent.opcode, DiscordIpcClient::Frame);
        // The nonce cannot be known beforehand, so it is read back from the frame, checked to be a
        // UUID and then put into the expected text.
        const QString nonce = QJsonDocument::fromJson(sent.payload).object().value("nonce").toString();
        QVERIFY(!QUuid::fromString(nonce).isNull());
        // Each arg() fills the lowest placeholder left: the process id goes into %1, the nonce
        // into %2.
        QCOMPARE(QString::fromUtf8(sent.payload), expected.arg(QCoreApplication::applicationPid()).arg(nonce));
    }

    void failedConnections_data()
    {
        QTest::addColumn<FakeDiscord::Script>("script");
        QTest::addColumn<QString>("failure");

        // Builds a script that answers the handshake with fixed bytes. They are captured by value
        // because the script runs after this function has returned.
        auto answer = [](QByteArray bytes) {
            return FakeDiscord::Script([bytes](FakeDiscord& d, const FakeDiscord::Frame& f) {
                if (f.opcode == DiscordIpcClient::Handshake) d.send(bytes);
            });
        };
        // A bare header built by hand, since frame() would write the true payload length. It
        // announces kMaxFrameBytes + 1, which is 65537.
        QByteArray huge(8, '\0');
        qToLittleEndian<qint32>(DiscordIpcClient::Frame, huge.data());
        qToLittleEndian<qint32>(DiscordIpcClient::kMaxFrameBytes + 1, huge.data() + 4);
        // The opcode bytes stay 0, which the last row expects to be reported as an unknown opcode.
        // This row expects the length error, so the length has to be checked before the opcode.
        QByteArray negative(8, '\0');
        qToLittleEndian<qint32>(-5, negative.data() + 4);

        QTest::newRow("hangs up") << FakeDiscord::Script([](FakeDiscord& d, const FakeDiscord::Frame&) { d.hangUp(); })
                                  << "Discord closed the connection";
        // The reason given in the frame is appended to the text; a plain hang-up has none to
        // append.
        QTest::newRow("close frame") << answer(frame(DiscordIpcClient::Close,
                                                     "{\"code\":4000,\"message\":\"Invalid Client ID\"}"))
                                     << "Discord closed the connection: Invalid Client ID";
        QTest::newRow("error event") << answer(frame(DiscordIpcClient::Frame,
                                                     "{\"cmd\":\"DISPATCH\",\"evt\":\"ERROR\",\"data\":{\"code\":4000,"
                                                     "\"message\":\"Invalid client ID\"}}"))
                                     << "Discord refused the connection: Invalid client ID";
        QTest::newRow("never answers") << FakeDiscord::Script([](FakeDiscord&, const FakeDiscord::Frame&) {})
                                       << "Discord did not answer the handshake within 300 ms";
        // 20 bytes are the 8-byte header and 12 bytes of payload. A partial frame must not count
        // as an answer or stop the handshake timer.
        QTest::newRow("half a frame, then silence") << answer(frame(DiscordIpcClient::Frame, kReady).left(20))
                                                    << "Discord did not answer the handshake within 300 ms";
        // Only 1000 of the announced 65537 bytes follow, so the client must refuse on the header
        // alone; waiting for the rest would end in the timeout message instead.
        QTest::newRow("oversized frame") << answer(huge + QByteArray(1000, 'x'))
                                         << "Discord sent a frame of 65537 bytes (at most 65536 are accepted)";
        QTest::newRow("negative length") << answer(negative)
                                         << "Discord sent a frame of -5 bytes (at most 65536 are accepted)";
        QTest::newRow("not JSON") << answer(frame(DiscordIpcClient::Frame, "hello {"))
                                  << "Discord sent a frame that is not JSON";
        // Valid JSON, but an array, so it passes the parser and gets a message of its own.
        QTest::newRow("not an object") << answer(frame(DiscordIpcClient::Frame, "[1,2]"))
                                       << "Discord sent a frame that is not a JSON object";
        QTest::newRow("unknown opcode") << answer(frame(9, "{}")) << "Discord sent an unknown opcode 9";
        // Handshake is an opcode the client sends itself; coming from the other side it is treated
        // like an unknown one.
        QTest::newRow("handshake from the server")
            << answer(frame(DiscordIpcClient::Handshake, "{}")) << "Discord sent an unknown opcode 0";
    }

    void failedConnections()
    {
        QFETCH(FakeDiscord::Script, script);
        QFETCH(QString, failure);
        FakeDiscord discord(socketPath());
        QVERIFY(discord.listening);
        discord.script = script;
        auto client = makeClient();
        QSignalSpy changed(client.get(), &DiscordClient::connectedChanged);

        const Result<void> result = await(client->connect());

        QVERIFY(result.isError());
        QCOMPARE(result.error().message().value_or(QString()), failure);
        QVERIFY(!client->connected());
        // The attempt never reached the connected state, so there was no change to announce.
        QCOMPARE(changed.size(), 0);
        QTRY_VERIFY(discord.peerGone); // the client let go of the socket
        // Nothing is sent afterwards, and a later attempt may try again.
        await(client->setActivity(fullActivity()));
        // The one frame is the handshake; setActivity() added nothing to it.
        QCOMPARE(discord.frames.size(), 1);
        discord.script = FakeDiscord::readyAfterHandshake;
        // The new attempt must not inherit received bytes: after the "half a frame" row, 20 old
        // bytes ahead of READY would spoil the parsing.
        QVERIFY(await(client->connect()).isOk());
    }

    void disconnectWhileWaitingForReady()
    {
        FakeDiscord discord(socketPath());
        discord.script = [](FakeDiscord&, const FakeDiscord::Frame&) {};
        auto client = makeClient();
        // A minute is far beyond what the QTRY checks wait for, so the outcome below can come only
        // from disconnect(), not from the timeout.
        client->setTimeouts({.connectMs = 500, .handshakeMs = 60000});
        std::optional<Result<void>> outcome;
        // Not awaited, because the test has to go on and call disconnect() while the connect is
        // still pending; the callback stores the result when it comes.
        QCoro::connect(client->connect(), client.get(), [&outcome](Result<void> r) { outcome.emplace(std::move(r)); });
        QTRY_COMPARE(discord.frames.size(), 1); // the handshake is out

        client->disconnect();

        QTRY_VERIFY(outcome.has_value());
        QCOMPARE(*outcome->error().message(), "the connection was closed");
        QVERIFY(!client->connected());
        QTRY_VERIFY(discord.peerGone);
    }

    void noDiscordAtAll()
    {
        auto client = makeClient();
        // Replaces the search list by one path where nothing listens.
        client->setSocketPaths({socketPath("nothing-here")});
        const Result<void> result = await(client->connect());
        QVERIFY(result.isError());
        QCOMPARE(*result.error().message(), "Discord is not running (no IPC socket answered)");

        // initialize() is not called, so connect() has to fail with its own message before looking
        // for a socket.
        DiscordIpcClient uninitialised;
        QCOMPARE(*await(uninitialised.connect()).error().message(), "the Discord client is not initialised");
    }

    void aStaleSocketIsSkipped()
    {
        // A socket file nobody listens on (Discord crashed), then the live one.
        FakeDiscord stale(socketPath("discord-ipc-0"));
        // close() removes the socket file, so an ordinary file is put in its place; connecting to
        // it fails, as it does with a socket whose listener is gone.
        stale.server.close();
        QFile file(socketPath("discord-ipc-0"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Number 1 comes after number 0 in the search order, so the client meets the dead path
        // first.
        FakeDiscord live(socketPath("discord-ipc-1"));
        auto client = makeClient();
        connectTo(live, *client);
        // The runtime folder is shared by the tests, so the plain file is taken away again.
        QFile::remove(socketPath("discord-ipc-0"));
    }

    void connectionLostAfterReady_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty: the peer hangs up
        QTest::newRow("hangs up") << QByteArray();
        QTest::newRow("close frame") << frame(DiscordIpcClient::Close, "{\"code\":1000,\"message\":\"bye\"}");
        // The size is given explicitly: 8 bytes in the place of a header and the 8 characters
        // after them.
        QTest::newRow("garbage") << QByteArray("\xff\xff\xff\xff\xff\xff\xff\x7f garbage", 16);
        QTest::newRow("not JSON") << frame(DiscordIpcClient::Frame, "{{{");
    }

    void connectionLostAfterReady()
    {
        QFETCH(QByteArray, bytes);
        FakeDiscord discord(socketPath());
        auto client = makeClient();
        QSignalSpy changed(client.get(), &DiscordClient::connectedChanged);
        connectTo(discord, *client);

        if (bytes.isEmpty()) discord.hangUp();
        else discord.send(bytes);

        QTRY_VERIFY(!client->connected());
        // One signal for connecting and one for the loss; a loss noticed in two ways must not be
        // announced twice.
        QCOMPARE(changed.size(), 2);
        QTRY_VERIFY(discord.peerGone);
        await(client->setActivity(fullActivity())); // harmless once disconnected
    }

    void errorAnswersToCommandsKeepTheConnection()
    {
        FakeDiscord discord(socketPath());
        auto client = makeClient();
        connectTo(discord, *client);
        // Sent together and handled in order, so a pong proves that the error answer has already
        // been dealt with. Unlike the "error event" row, this error answers a command after READY
        // and must not end the connection.
        discord.send(frame(DiscordIpcClient::Frame,
                           "{\"cmd\":\"SET_ACTIVITY\",\"evt\":\"ERROR\",\"data\":{\"message\":\"bad\"}}") +
                     frame(DiscordIpcClient::Ping, "{}"));
        QTRY_COMPARE(discord.frames.size(), 2); // the pong after the error answer
        QVERIFY(client->connected());
    }

    void disconnectSaysGoodbye()
    {
        FakeDiscord discord(socketPath());
        auto client = makeClient();
        QSignalSpy changed(client.get(), &DiscordClient::connectedChanged);
        connectTo(discord, *client);

        client->disconnect();

        // Checked without running the event loop: disconnect() changes the state and emits the
        // signal before it returns.
        QVERIFY(!client->connected());
        QCOMPARE(changed.size(), 2);
        QTRY_VERIFY(discord.peerGone);
        // The close frame has to get out before the socket closes, otherwise the handshake would
        // still be the last frame.
        QCOMPARE(discord.frames.last().opcode, DiscordIpcClient::Close);
    }
};

// Sockets need an event loop but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestDiscordIpcClient)
#include "tst_discord_ipc_client.moc"
