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
// sees it as the singleton PlaylistRepository.
class PlaylistRepository : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    PlaylistRepository(PlaylistApi& api, const SessionSource& session, QObject* parent = nullptr)
        : QObject(parent), m_api(api), m_session(session)
    {
    }
    static PlaylistRepository* create(QQmlEngine*, QJSEngine*);

    // Without a session "User not logged in", nothing sent. An API failure comes back as a new
    // Error carrying its text form ("Exception: " + the API's message).
    // With an offline copy: each playlist loaded is kept, and kept contents answer when the
    // server cannot be reached.
    QCoro::Task<Result<PlaylistPtr>> getPlaylistContents(QString playlistId);
    void setOfflineCopy(OfflineLibrary* copy) { m_offline = copy; }

private:
    PlaylistApi& m_api;
    const SessionSource& m_session;
    OfflineLibrary* m_offline = nullptr;
};
