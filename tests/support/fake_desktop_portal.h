#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QString>

// A stand-in for the desktop portal's settings interface (org.freedesktop.portal.Settings) on
// the session bus, on a connection of its own and under a bus name of its own, so a test talks
// to it over real D-Bus. It answers Read for the colour scheme and announces changes with
// SettingChanged.
class FakeDesktopPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Registers on the session bus as `serviceName` (unique per process by default).
    explicit FakeDesktopPortal(QString serviceName = {}, QObject* parent = nullptr);
    ~FakeDesktopPortal() override;

    bool isRegistered() const { return m_registered; }
    QString serviceName() const { return m_serviceName; }

    // 0 no preference, 1 prefers dark, 2 prefers light. Announced with SettingChanged.
    Q_INVOKABLE void setColorScheme(uint value);
    // Answers to Read wait this long (to try a slow portal).
    void setReplyDelayMs(int ms) { m_replyDelayMs = ms; }
    int readCount() const { return m_reads; }

public Q_SLOTS:
    QDBusVariant Read(const QString& nameSpace, const QString& key);

Q_SIGNALS:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    QDBusConnection m_connection;
    QString m_serviceName;
    bool m_registered = false;
    uint m_colorScheme = 0;
    int m_replyDelayMs = 0;
    int m_reads = 0;
};
