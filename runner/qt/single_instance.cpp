#include "single_instance.h"

#include "host/win32_window.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#include <iostream>

#ifdef Q_OS_WIN
#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// A message is the magic, then the activation; the owner answers with one byte.
constexpr quint32 kMagic = 0x43564e41;
constexpr char kAccepted = 'A';
// An activation is a command line: far less than this.
constexpr qint64 kMaxMessageBytes = 1 << 20;
constexpr auto kStreamVersion = QDataStream::Qt_6_0;

struct Places {
    QString folder;
    QString lock;
    QString server; // a socket's path, or a pipe's name
};

// What one running program stands for: the user's data folder, whose downloads it owns (a
// second program would clear their partial files). A user has one; a second folder (another
// XDG_DATA_HOME, as each test of the program has) is another program's, and may run beside it.
QString dataFolderKey()
{
    const QString data = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    return QString::fromLatin1(
        QCryptographicHash::hash(QDir::toNativeSeparators(data).toLower().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16));
}

Places placesFor(const QString& name)
{
    const QString base = name + u'-' + dataFolderKey();
#ifdef Q_OS_WIN
    // The temporary folder is the user's own; pipe names are the machine's, so the pipe's name
    // carries the user, whom their temporary folder stands for.
    const QString folder = QDir::tempPath();
    const QByteArray user =
        QCryptographicHash::hash(QDir::toNativeSeparators(folder).toLower().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return {folder, folder + u'/' + base + QStringLiteral(".lock"), base + u'-' + QString::fromLatin1(user)};
#else
    // XDG_RUNTIME_DIR: the user's own, closed to everyone else (Qt makes sure of its 0700).
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return {folder, folder + u'/' + base + QStringLiteral(".lock"), folder + u'/' + base + QStringLiteral(".socket")};
#endif
}

// Whether the other end of a connection runs as this process's user. The socket's folder (and
// on Windows the pipe's access list) already admits nobody else; this is the second lock.
bool peerIsThisUser(QLocalSocket& socket)
{
#if defined(Q_OS_LINUX)
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
        credentials.uid == getuid();
#else
    Q_UNUSED(socket)
    return true;
#endif
}

// Windows lets the program the user has just started bring a window to the front; that launch
// passes the right on to the owner, which raises its window.
void letTheOwnerTakeTheFront()
{
#ifdef Q_OS_WIN
    AllowSetForegroundWindow(ASFW_ANY);
#endif
}

QByteArray encode(const SingleInstance::Activation& activation)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << kMagic << activation.arguments << activation.activationToken;
    return bytes;
}

} // namespace

struct SingleInstance::Private {
    Places places;
    QLockFile lock;
    std::unique_ptr<QLocalServer> server;
    std::function<void(const Activation&)> handler;

    explicit Private(const QString& name) : places(placesFor(name)), lock(places.lock)
    {
        QDir().mkpath(places.folder);
        // Only a dead owner makes the lock stale, never its age: a program may run for weeks.
        lock.setStaleLockTime(0);
    }

    void listen()
    {
        // A socket left behind by an owner that crashed.
        QLocalServer::removeServer(places.server);
        server = std::make_unique<QLocalServer>();
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server->listen(places.server)) {
            std::cerr << "Cannot listen for later launches: " << server->errorString().toStdString() << std::endl;
            return;
        }
        QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [this] { accept(); });
    }

    void accept()
    {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!peerIsThisUser(*socket)) {
                socket->abort();
                continue;
            }
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] { read(*socket); });
            read(*socket);
        }
    }

    void read(QLocalSocket& socket)
    {
        if (socket.bytesAvailable() < qint64(sizeof kMagic)) return;
        const QByteArray head = socket.peek(sizeof kMagic);
        if (qFromBigEndian<quint32>(head.constData()) != kMagic || socket.bytesAvailable() > kMaxMessageBytes) {
            socket.abort();
            return;
        }
        QDataStream in(&socket);
        in.setVersion(kStreamVersion);
        in.startTransaction();
        quint32 magic = 0;
        Activation activation;
        in >> magic >> activation.arguments >> activation.activationToken;
        if (!in.commitTransaction()) {
            if (in.status() != QDataStream::ReadPastEnd) socket.abort();
            return; // the rest is on its way
        }
        socket.write(&kAccepted, 1);
        socket.flush();
        socket.disconnectFromServer();
        if (handler) handler(activation);
    }

    // Sends the activation to the owner and waits for its answer.
    bool handOver(const Activation& activation, const QDeadlineTimer& deadline)
    {
        const auto left = [&deadline] { return int(std::max<qint64>(deadline.remainingTime(), 1)); };
        QLocalSocket socket;
        socket.connectToServer(places.server);
        if (!socket.waitForConnected(left())) return false;
        letTheOwnerTakeTheFront();
        socket.write(encode(activation));
        while (socket.bytesToWrite() > 0)
            if (!socket.waitForBytesWritten(left())) return false;
        while (socket.bytesAvailable() < 1)
            if (!socket.waitForReadyRead(left())) return false;
        char answer = 0;
        return socket.getChar(&answer) && answer == kAccepted;
    }
};

SingleInstance::SingleInstance(QString name) : d(std::make_unique<Private>(name)) { }

SingleInstance::~SingleInstance()
{
    d->server.reset(); // removes the socket
    if (d->lock.isLocked()) d->lock.unlock();
}

SingleInstance::Claim SingleInstance::claim(const Activation& activation, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (d->lock.tryLock(0)) {
            d->listen();
            return Claim::Primary;
        }
        if (d->lock.error() != QLockFile::LockFailedError) {
            // No lock can be had here at all (a folder that cannot be written): run unguarded
            // rather than not at all.
            std::cerr << "Cannot take the instance lock " << d->places.lock.toStdString() << std::endl;
            return Claim::Primary;
        }
        if (d->handOver(activation, deadline)) return Claim::HandedOver;
        if (deadline.hasExpired()) return Claim::Unanswered;
        // The owner is starting (it locks before it listens) or ending: ask again shortly.
        QThread::msleep(50);
    }
}

void SingleInstance::setActivationHandler(std::function<void(const Activation&)> handler)
{
    d->handler = std::move(handler);
}

std::optional<int> claimForThisLaunch(SingleInstance& instance)
{
    const SingleInstance::Activation activation{QCoreApplication::arguments().mid(1),
                                                qEnvironmentVariable("XDG_ACTIVATION_TOKEN")};
    switch (instance.claim(activation)) {
    case SingleInstance::Claim::Primary: return std::nullopt;
    case SingleInstance::Claim::HandedOver: return 0;
    case SingleInstance::Claim::Unanswered: break;
    }
    std::cerr << "CorvaneApp is already running but does not answer." << std::endl;
    return 1;
}

void raiseOnActivation(SingleInstance& instance, host::Win32Window& window)
{
    instance.setActivationHandler([&window](const SingleInstance::Activation& activation) {
        std::cerr << "Launched again with " << activation.arguments.size() << " arguments:";
        for (const QString& argument : activation.arguments) std::cerr << " \"" << argument.toStdString() << '"';
        std::cerr << std::endl;
        // On Wayland the desktop lets a window come to the front with the launch's token, which
        // Qt takes from the environment when the window asks to be activated.
        if (!activation.activationToken.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", activation.activationToken.toUtf8());
        window.BringToFront();
    });
}
