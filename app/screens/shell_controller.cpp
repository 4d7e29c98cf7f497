#include "screens/shell_controller.h"

#include "app_context.h"
#include "service/discord/discord_client.h"

#include <QDebug>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

ShellController::ShellController(DiscordClient* discord, QObject* parent) : QObject(parent), m_discord(discord) {}

ShellController* ShellController::create(QQmlEngine*, QJSEngine*)
{
    return AppContext::provide(AppContext::get().shellController);
}

void ShellController::initDiscord()
{
    initDiscordTask(); // not awaited: the shell does not wait for Discord
}

QCoro::Task<> ShellController::initDiscordTask()
{
    if (m_discordStarted || !m_discord) co_return;
    m_discordStarted = true;
    const Result<void> result = co_await m_discord->connect();
    if (result.isError())
        qWarning().noquote() << QStringLiteral("Discord RPC connection failed: ")
                                    + result.error().message().value_or(result.error().toString());
}

void ShellController::releaseDiscord()
{
    if (m_discord) m_discord->disconnect();
}

void ShellController::afterNextFrame(QQuickItem* item, const QJSValue& callback)
{
    if (!callback.isCallable()) return;
    QPointer<QQuickItem> guard(item);
    auto fired = std::make_shared<bool>(false);
    auto run = [guard, fired, callback]() mutable {
        if (*fired || !guard) return;
        *fired = true;
        callback.call();
    };
    QQuickWindow* window = item ? item->window() : nullptr;
    if (!window) {
        QTimer::singleShot(0, item ? static_cast<QObject*>(item) : this, run);
        return;
    }
    // frameSwapped comes from the render thread: hop to the item's thread before calling QML.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(window, &QQuickWindow::frameSwapped, item, [connection, run]() mutable {
        QObject::disconnect(*connection);
        run();
    }, Qt::QueuedConnection);
    window->update();
}
