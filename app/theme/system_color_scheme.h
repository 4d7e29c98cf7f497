#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#ifndef Q_OS_WIN
#include <QDBusVariant>
#endif

#include <QCoroTask>

class QQmlEngine;
class QJSEngine;

// Follows the operating system's light or dark setting: on Linux the desktop portal's
// "color-scheme" (org.freedesktop.portal.Settings, namespace "org.freedesktop.appearance"),
// read at start and followed through its SettingChanged signal; on Windows the registry value
// AppsUseLightTheme, read again whenever the system announces a theme change. Where the platform
// says nothing, the setting counts as light.
class SystemColorScheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    // False until the first answer (or the start-up wait) is over; the theme animates changes
    // only after that, so the program does not fade from light to dark as it opens.
    Q_PROPERTY(bool settled READ settled NOTIFY settledChanged)
public:
    static constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";

    // `portalService`: the bus name of the desktop portal (kPortalService; tests use their own).
    // Not default-constructible, so QML reaches the one instance through create().
    explicit SystemColorScheme(const QString& portalService, QObject* parent = nullptr);
    ~SystemColorScheme() override;
    static SystemColorScheme* create(QQmlEngine*, QJSEngine*);

    bool dark() const { return m_dark; }
    bool settled() const { return m_settled; }

    // Asks the platform once; completes with the answer or after `timeoutMs`, whichever is first.
    QCoro::Task<> load(int timeoutMs);

    // The portal's value: 1 prefers dark; 0 (no preference) and 2 (prefers light) are light.
    static bool isDarkPortalValue(const QVariant& value);

Q_SIGNALS:
    void darkChanged();
    void settledChanged();

#ifndef Q_OS_WIN
private Q_SLOTS:
    void onPortalSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
#endif

private:
    QCoro::Task<> readPortal();
    void apply(bool dark);
    void settle();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QString m_portalService;
    bool m_dark = false;
    bool m_settled = false;
};
