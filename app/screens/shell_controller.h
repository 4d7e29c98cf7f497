#pragma once

#include <QJSValue>
#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

class DiscordClient;
class QQmlEngine;
class QJSEngine;

// What the navigation shell asks of the C++ side: the Discord connection, started once per run
// when the shell first appears, and a way to run something once the next frame is on screen.
class ShellController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ShellController(DiscordClient* discord, QObject* parent = nullptr);
    static ShellController* create(QQmlEngine*, QJSEngine*);

    // Connects the Discord client, the first time only and without retrying; a failure is one
    // line on the console: "Discord RPC connection failed: " and the failure.
    Q_INVOKABLE void initDiscord();
    QCoro::Task<> initDiscordTask();
    // The shell went away: lets go of the Discord connection.
    Q_INVOKABLE void releaseDiscord();

    // Calls `callback` once the window of `item` has drawn its next frame (at once, on the next
    // turn of the event loop, when the item is in no window). Nothing happens if the item is
    // gone by then.
    Q_INVOKABLE void afterNextFrame(QQuickItem* item, const QJSValue& callback);

private:
    DiscordClient* m_discord;
    bool m_discordStarted = false;
};
