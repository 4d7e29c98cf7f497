#pragma once

#include "model/playlist.h"
#include "util/result.h"

#include <QObject>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

class OfflineLibrary;
class PlaylistApi;
class SessionSource;

// Loads one playlist of the logged-in user with its songs. Built once at start-up; screens
// reach it through the PlaylistCubit they create (which takes it from AppContext), and QML
// sees it as the singleton PlaylistRepository. With an offline copy, every playlist the server
// sends is kept in it, and a read that does not reach the server is answered from it.
class PlaylistRepository : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    PlaylistRepository(PlaylistApi& api, const SessionSource& session, OfflineLibrary* offline = nullptr,
                       QObject* parent = nullptr)
        : QObject(parent), m_api(api), m_session(session), m_offline(offline)
    {
    }
    static PlaylistRepository* create(QQmlEngine*, QJSEngine*);

    // Without a session "User not logged in", nothing sent. An API failure comes back as a new
    // Error carrying its text form ("Exception: " + the API's message).
    QCoro::Task<Result<PlaylistPtr>> getPlaylistContents(QString playlistId);

private:
    PlaylistApi& m_api;
    const SessionSource& m_session;
    OfflineLibrary* m_offline;
};
