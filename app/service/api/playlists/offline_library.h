#pragma once

#include "model/playlist.h"
#include "model/playlist_folder.h"

#include <QObject>
#include <QQmlEngine>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class AppFolders;
class SessionSource;

// The copy of the library kept for listening without the server: the last library tree and
// the contents of every playlist opened, per server address and user, in the data folder
// ("<data>/<digest of address and user>/library.json", "playlist-<digest of id>.json"), each
// in the records' own JSON form, written whole and atomically. The library and playlist
// repositories write it after each successful fetch and read it when the server cannot be
// reached; `offline` tells the screens that what they show is that copy. A damaged or
// unreadable copy counts as none.
class OfflineLibrary : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
public:
    using ServerAddress = std::function<QString()>;

    OfflineLibrary(const AppFolders& folders, const SessionSource& session, ServerAddress serverAddress,
                   QObject* parent = nullptr);
    static OfflineLibrary* create(QQmlEngine*, QJSEngine*);

    // True from a fetch answered from the copy until the next fetch that reached the server.
    bool offline() const { return m_offline; }
    void setOffline(bool offline);

    void saveTree(const PlaylistFolder& root);
    PlaylistFolderPtr loadTree();
    void savePlaylist(const Playlist& playlist);
    PlaylistPtr loadPlaylist(const QString& playlistId);

    // Removes the copy of the user last seen logged in (at log-out).
    void forgetLastUser();

    // The message of an edit refused because the server cannot be reached.
    static QString refusedEditMessage()
    {
        return QStringLiteral("You are offline: changes can't be saved until the server can be reached");
    }
    // How often the library is asked for again while offline.
    void setRetryInterval(int ms) { m_retry.setInterval(ms); }

Q_SIGNALS:
    void offlineChanged();
    // While offline, from time to time: time to ask the server again.
    void retryDue();

private:
    // The folder of the logged-in user at the stored address; empty without a session.
    QString currentFolder();
    bool write(const QString& name, const QByteArray& text);
    QByteArray read(const QString& name);

    const AppFolders& m_folders;
    const SessionSource& m_session;
    ServerAddress m_serverAddress;
    QString m_lastFolder; // of the user last seen logged in
    bool m_offline = false;
    QTimer m_retry;
};
