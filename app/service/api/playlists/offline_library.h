#pragma once

#include "model/playlist.h"
#include "model/playlist_folder.h"
#include "util/result.h"

#include <QObject>
#include <QQmlEngine>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class ServerStorage;

// The copy of the library kept for listening without the server: the last library tree and
// the contents of every playlist opened, per server address and user, in the server's folder
// ("<server>/offline/library.json" and "playlist-<digest of id>.json", see ServerStorage),
// each in the records' own JSON form, written whole through a
// QSaveFile on a thread of its own, one file after the other (a tree of 10,000 playlists takes
// about 50 ms to write). The library and playlist repositories pass every answer of the server through it:
// an answer is kept; a request that did not reach the server is answered from the copy, and
// from then on `offline` is true, until a request reaches the server again, whatever it answers.
// A copy that cannot be read (not JSON, a wrong shape, cut short) counts as none. Log-out
// removes every copy.
//
// Each answer is filed under the server and user its request was sent for: a repository takes
// `place()` when it sends and hands it back with the answer. An answer whose place is no longer
// the current one (another account logged in, another address, a log-out meanwhile) is
// dropped: neither kept nor shown, nor answered from the copy.
class OfflineLibrary : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // True while what the library and playlist pages show is the copy.
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
public:
    // Whom a request was sent for: the copy's folder of its server and user at the time.
    struct Place {
        QString folder; // empty: nobody logged in
        bool operator==(const Place&) const = default;
    };

    explicit OfflineLibrary(const ServerStorage& storage, QObject* parent = nullptr);
    static OfflineLibrary* create(QQmlEngine*, QJSEngine*);

    bool offline() const { return m_offline; }

    // The current server and user, to be given back with the answer of a request sent now.
    Place place() const { return Place{userFolder()}; }

    // The outcome of a library read sent for `sentFor`: the server's tree (kept), its refusal,
    // or, when the request did not reach the server, the copy when there is one. While offline
    // the same copy comes back as the same object, so a reader can tell that nothing has
    // changed. An answer for another place than the current one fails with
    // staleAnswerMessage() and changes nothing.
    Result<PlaylistFolderPtr> libraryAnswer(const Place& sentFor, Result<PlaylistFolderPtr> fromServer);
    // Keeps a tree the server gave (the answer to an edit that sends back the whole library),
    // unless it came for another place than the current one.
    void keepLibrary(const Place& sentFor, const PlaylistFolderPtr& root);
    // The same for the contents of one playlist.
    Result<PlaylistPtr> playlistAnswer(const Place& sentFor, const QString& playlistId, Result<PlaylistPtr> fromServer);

    // Removes every copy kept (at log-out), once the writes under way are done, and ends offline.
    void removeCopy();
    // Waits for the writes under way (before the copy is read or removed).
    void finishWrites() { m_writer.waitForDone(); }

    // The failure of an edit asked while offline; nothing is sent, nothing is kept for later.
    static QString refusedEditMessage()
    {
        return QStringLiteral("You are offline: changes can't be saved until the server can be reached");
    }
    // The failure of an answer that came for an account or server no longer current.
    static QString staleAnswerMessage()
    {
        return QStringLiteral("The server or the account changed while the answer was on its way");
    }

    // While offline, `retryDue` comes this often (30 s unless a test says otherwise).
    void setRetryInterval(int ms) { m_retry.setInterval(ms); }

Q_SIGNALS:
    void offlineChanged();
    // While offline, from time to time: time to ask the server for the library again.
    void retryDue();

private:
    void setOffline(bool offline);
    // The copy's folder for the logged-in user at the stored address; empty without a session.
    QString userFolder() const;
    // Writes the text `text()` gives (on the writing thread) into the file `name` of `folder`.
    void write(const QString& folder, const QString& name, std::function<QByteArray()> text);
    QByteArray read(const QString& name);
    PlaylistFolderPtr readTree();
    PlaylistPtr readPlaylist(const QString& playlistId);
    // `fromServer` when the request reached the server, else the copy readCopy() gives, if any.
    template <typename Ptr, typename ReadCopy>
    Result<Ptr> settle(Result<Ptr> fromServer, ReadCopy readCopy);
    bool isCurrent(const Place& place) const { return !place.folder.isEmpty() && place == this->place(); }

    const ServerStorage& m_storage;
    bool m_offline = false;
    QTimer m_retry;
    // The tree last kept or read, and the folder it belongs to.
    PlaylistFolderPtr m_tree;
    QString m_treeFolder;
    QThreadPool m_writer; // one thread: the writes keep their order
};
