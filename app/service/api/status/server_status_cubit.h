#pragma once

#include "service/api/status/server_status_api.h"
#include "service/api/status/server_status_state.h"
#include "util/cubit.h"

class ServerProbe;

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
    // What the server at the current address offers beyond songs and playlists: folders of
    // playlists and music requests belong to Corvane's own kind of server.
    Q_PROPERTY(bool supportsFolders READ supportsFolders NOTIFY serverKindChanged)
    Q_PROPERTY(bool supportsRequests READ supportsRequests NOTIFY serverKindChanged)
    // The server has a catalogue to browse (artists, albums, genres, favourites): the
    // Subsonic-compatible kind.
    Q_PROPERTY(bool supportsCatalogue READ supportsCatalogue NOTIFY serverKindChanged)
    // The server takes an OpenSubsonic API key in place of a password.
    Q_PROPERTY(bool acceptsApiKeys READ acceptsApiKeys NOTIFY serverKindChanged)
    Q_PROPERTY(Connection connection READ connection NOTIFY stateChanged)
public:
    // What is known of the server: nothing yet (never asked, or an answer is awaited), it
    // answered (ServerStatusLoaded), or it could not be asked or read (ServerStatusError).
    enum class Connection { Pending, Connected, Disconnected };
    Q_ENUM(Connection)

    // Asks "/api/info" only: Corvane's own kind of server.
    explicit ServerStatusCubit(ServerStatusApi& api, QObject* parent = nullptr);
    // Asks what kind the server is, through the probe, which keeps the kind with the address.
    ServerStatusCubit(ServerStatusApi& api, ServerProbe& probe, QObject* parent = nullptr);
    static ServerStatusCubit* create(QQmlEngine*, QJSEngine*);

    Connection connection() const;

    // The fields of the current state, whichever it is.
    const ServerStatusFields& fields() const;

    // ServerStatusLoading, then ServerStatusLoaded, or ServerStatusError when the request fails
    // or its answer cannot be read. Never throws.
    QCoro::Task<> getServerInfoTask();
    Q_INVOKABLE QCoro::QmlTask getServerInfo() { return getServerInfoTask(); }

    bool supportsFolders() const { return !isSubsonic(); }
    bool supportsRequests() const { return !isSubsonic(); }
    bool supportsCatalogue() const { return isSubsonic(); }
    bool acceptsApiKeys() const;

signals:
    void serverKindChanged();

private:
    bool isSubsonic() const;

    ServerStatusApi& m_api;
    ServerProbe* m_probe = nullptr;
};
