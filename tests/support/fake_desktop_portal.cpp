/*
 * Serves one setting, the colour scheme, from a value that setColorScheme changes and Read
 * reports. The constructor connects, exports the object and claims the name. After that,
 * setColorScheme stores a value and broadcasts it, while Read answers at once or from a timer.
 */
#include "fake_desktop_portal.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QTimer>

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
} // namespace

FakeDesktopPortal::FakeDesktopPortal(QString serviceName, QObject* parent)
    : QObject(parent), m_connection(QDBusConnection::connectToBus(
                           QDBusConnection::SessionBus, QStringLiteral("fake-portal-%1").arg(quintptr(this)))),
      m_serviceName(serviceName.isEmpty()
                        ? QStringLiteral("app.corvane.test.Portal.p%1").arg(QCoreApplication::applicationPid())
                        : serviceName)
{
    // The name is claimed last, so a client that sees it finds the object already exported. Any
    // failing step leaves isRegistered() false.
    m_registered = m_connection.isConnected() &&
        m_connection.registerObject(kPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
        m_connection.registerService(m_serviceName);
}

FakeDesktopPortal::~FakeDesktopPortal()
{
    m_connection.unregisterService(m_serviceName);
    m_connection.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(m_connection.name());
}

void FakeDesktopPortal::setColorScheme(uint value)
{
    // Stored before the signal goes out, so a Read prompted by it gets the new value.
    m_colorScheme = value;
    // SettingChanged carries the value in one variant.
    QDBusMessage signal = QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    signal << kAppearance << kColorScheme << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
    m_connection.send(signal);
}

QDBusVariant FakeDesktopPortal::Read(const QString& nameSpace, const QString& key)
{
    ++m_reads;
    if (nameSpace != kAppearance || key != kColorScheme) {
        // The error reply also marks the call as answered, so the empty return value is not sent.
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
        return {};
    }
    // Like version 1 of the interface: the value wrapped in one more variant.
    const QDBusVariant answer(QVariant::fromValue(QDBusVariant(QVariant::fromValue(m_colorScheme))));
    if (m_replyDelayMs <= 0) return answer;
    setDelayedReply(true);
    const QDBusMessage reply = message().createReply(QVariant::fromValue(answer));
    QDBusConnection connection = m_connection;
    // The timer is tied to this object, so destroying it drops a pending answer; the lambda holds
    // its own copies of reply and connection.
    QTimer::singleShot(m_replyDelayMs, this, [connection, reply]() mutable { connection.send(reply); });
    return {};
}
