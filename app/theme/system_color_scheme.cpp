/*
 * Keeps a dark flag in step with the desktop, and a settled flag that tells when the first answer
 * or the wait for it is over. On Windows the constructor reads the registry and settles at once,
 * and an event filter rereads it later. Elsewhere the constructor only subscribes to the portal's
 * change signal, and load() must run to ask for the current value and settle. Later values pass
 * through apply(), which signals only real changes.
 */
#include "theme/system_color_scheme.h"

#include "app_context.h"
#include "util/latch.h"
#include "util/logging.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#ifdef Q_OS_WIN
#include <QSettings>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

#include <memory>

namespace {
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

#ifdef Q_OS_WIN
bool registryPrefersDark()
{
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    // A missing value reads as 1, so it counts as light; only 0 means dark.
    return personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0;
}
#endif
} // namespace

SystemColorScheme::SystemColorScheme(const QString& portalService, QObject* parent)
    : QObject(parent), m_portalService(portalService)
{
#ifdef Q_OS_WIN
    m_dark = registryPrefersDark();
    m_settled = true;
    QCoreApplication::instance()->installEventFilter(this);
#else
    // The slot's parameter types are looked up by name: QDBusVariant must be known by then.
    qRegisterMetaType<QDBusVariant>();
    // Subscribed before load() asks for the value, so a change made in between is not missed.
    const bool following = QDBusConnection::sessionBus().connect(
        m_portalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
        SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
    if (!following) qCWarning(lcApp) << "cannot follow the desktop's colour scheme";
#endif
}

SystemColorScheme::~SystemColorScheme()
{
#ifdef Q_OS_WIN
    // The instance is null when the application object has gone first.
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
#endif
}

SystemColorScheme* SystemColorScheme::create(QQmlEngine*, QJSEngine*)
{
    return AppContext::provide(AppContext::get().systemColorScheme);
}

bool SystemColorScheme::isDarkPortalValue(const QVariant& value)
{
    // Read (version 1 of the interface) wraps the value in one more variant than ReadOne.
    QVariant v = value;
#ifndef Q_OS_WIN
    while (v.userType() == qMetaTypeId<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
#endif
    // A value that does not convert to a number gives 0 and so counts as light.
    return v.toUInt() == 1;
}

QCoro::Task<> SystemColorScheme::load(int timeoutMs)
{
#ifndef Q_OS_WIN
    // Shared with both callbacks, because a reply can arrive after the timeout, when this
    // coroutine's frame is gone.
    auto answered = std::make_shared<Latch<bool>>(this);
    QTimer timer;
    timer.setSingleShot(true);
    // A timeout still sets a value: false is an answer to the wait below, while an empty optional
    // means that this object was destroyed.
    connect(&timer, &QTimer::timeout, this, [answered] { answered->set(false); });
    timer.start(timeoutMs);

    QDBusMessage call =
        QDBusMessage::createMethodCall(m_portalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, answered] {
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        watcher->deleteLater();
        if (reply.isError()) {
            qCDebug(lcApp) << "no colour scheme from the desktop portal:" << reply.error().message();
        } else {
            // Applied before settle(), so a first dark value is announced while settled is still
            // false. A reply later than the timeout is applied too, as an ordinary change.
            apply(isDarkPortalValue(QVariant::fromValue(reply.value())));
        }
        answered->set(true);
        // The coroutine resumes only on a later turn of the event loop; its own settle() then
        // finds nothing to do.
        settle();
    });
    const std::optional<bool> answer = co_await answered->wait();
    if (!answer) co_return; // gone before an answer
#else
    Q_UNUSED(timeoutMs) // the registry answers at once
#endif
    settle();
    co_return;
}

#ifndef Q_OS_WIN
void SystemColorScheme::onPortalSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value)
{
    // The signal reports other settings too, so both the namespace and the key must match.
    if (nameSpace == kAppearance && key == kColorScheme) apply(isDarkPortalValue(value.variant()));
}
#endif

bool SystemColorScheme::eventFilter(QObject* watched, QEvent* event)
{
#ifdef Q_OS_WIN
    if (event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationPaletteChange)
        apply(registryPrefersDark());
#endif
    return QObject::eventFilter(watched, event);
}

void SystemColorScheme::apply(bool dark)
{
    if (dark == m_dark) return;
    m_dark = dark;
    Q_EMIT darkChanged();
}

void SystemColorScheme::settle()
{
    if (m_settled) return;
    m_settled = true;
    Q_EMIT settledChanged();
}
