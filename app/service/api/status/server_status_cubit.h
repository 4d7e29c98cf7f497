#pragma once

#include "service/api/status/server_status_api.h"
#include "service/api/status/server_status_state.h"
#include "util/cubit.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

// The server's version, request announcement and request categories, for the screens.
// Fetched at start-up when an address is stored, after each log-in and whenever a server
// address is saved.
class ServerStatusCubit : public Cubit<ServerStatusState> {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Connection connection READ connection NOTIFY stateChanged)
public:
    // What is known of the server: nothing yet (never asked, or an answer is awaited), it
    // answered (ServerStatusLoaded), or it could not be asked or read (ServerStatusError).
    enum class Connection { Pending, Connected, Disconnected };
    Q_ENUM(Connection)

    explicit ServerStatusCubit(ServerStatusApi& api, QObject* parent = nullptr);
    static ServerStatusCubit* create(QQmlEngine*, QJSEngine*);

    Connection connection() const;

    // The fields of the current state, whichever it is.
    const ServerStatusFields& fields() const;

    // ServerStatusLoading, then ServerStatusLoaded, or ServerStatusError when the request fails
    // or its answer cannot be read. Never throws.
    QCoro::Task<> getServerInfoTask();
    Q_INVOKABLE QCoro::QmlTask getServerInfo() { return getServerInfoTask(); }

private:
    ServerStatusApi& m_api;
};
