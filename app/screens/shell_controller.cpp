#include "screens/shell_controller.h"

#include "app_context.h"
#include "service/discord/discord_client.h"

#include <QDebug>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

ShellController::ShellController(DiscordClient* discord, QObject* parent) : QObject(parent), m_discord(discord) { }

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
        qWarning().noquote() << QStringLiteral("Discord RPC connection failed: ") +
                result.error().message().value_or(result.error().toString());
}

void ShellController::releaseDiscord()
{
    if (m_discord) m_discord->disconnect();
}

namespace {

// Holds a QML callback until the item's window has shown a frame. It is a child of the item,
// so the callback goes with the item, and it stays on the GUI thread: the window's signal comes
// from the render thread and only posts a call to fire().
class FrameWaiter : public QObject {
public:
    FrameWaiter(QQuickItem* item, const QJSValue& callback) : QObject(item), m_callback(callback) { }

    void fire()
    {
        if (m_fired) return;
        m_fired = true;
        const QJSValue callback = m_callback;
        deleteLater(); // the callback may destroy the item, and this waiter with it
        callback.call();
    }

private:
    QJSValue m_callback;
    bool m_fired = false;
};

} // namespace

void ShellController::afterNextFrame(QQuickItem* item, const QJSValue& callback)
{
    if (!item || !callback.isCallable()) return;
    auto* waiter = new FrameWaiter(item, callback);
    QQuickWindow* window = item->window();
    if (!window) {
        QTimer::singleShot(0, waiter, &FrameWaiter::fire);
        return;
    }
    connect(window, &QQuickWindow::frameSwapped, waiter, &FrameWaiter::fire, Qt::QueuedConnection);
    window->update();
}
