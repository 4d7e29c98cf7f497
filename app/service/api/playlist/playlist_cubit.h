#pragma once

#include "service/api/playlist/playlist_repository.h"
#include "service/api/playlist/playlist_state.h"
#include "util/cubit.h"
#include "util/latest_outcome.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroQmlTask>
#include <QCoroTask>

// The contents of one opened playlist page. The page creates it and it ends with the page:
//
//   PlaylistCubit { id: contents; playlistId: page.playlistId
//                   Component.onCompleted: fetchPlaylistContents(playlistId) }
//
// Created from QML it takes the repository built at start-up. A result that arrives after the
// cubit was closed or destroyed is dropped, and when fetches overlap a response never replaces
// the outcome of a fetch started after it.
class PlaylistCubit : public Cubit<PlaylistState> {
    Q_OBJECT
    QML_ELEMENT
    // Set once, when the page creates the cubit; the song rows read it.
    Q_PROPERTY(QString playlistId READ playlistId WRITE setPlaylistId NOTIFY playlistIdChanged)
public:
    explicit PlaylistCubit(QObject* parent = nullptr);
    PlaylistCubit(PlaylistRepository& repository, QString playlistId, QObject* parent = nullptr);

    QString playlistId() const { return m_playlistId; }
    void setPlaylistId(const QString& playlistId);

    // Emits PlaylistLoading, then PlaylistLoaded or PlaylistError.
    QCoro::Task<> fetchPlaylistContentsTask(QString playlistId);
    Q_INVOKABLE QCoro::QmlTask fetchPlaylistContents(const QString& playlistId)
    {
        return fetchPlaylistContentsTask(playlistId);
    }
    // The page has gone: results still on their way are dropped.
    Q_INVOKABLE void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void playlistIdChanged();

private:
    QPointer<PlaylistRepository> m_repository;
    QString m_playlistId;
    LatestOutcome m_latest;
    bool m_closed = false;
};
