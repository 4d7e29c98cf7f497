#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class AppFolders;
class RemoteFile;
class SessionSource;

// Names one server's files on this computer: the SHA-256 of the server's address in its
// normal form and the user's id, cut to 32 hex digits. Two spellings of one address ("HTTP://
// Host:80//music/" and "http://host/music") give one key; another address or user another.
class ServerStorageKey {
public:
    static ServerStorageKey of(const QString& address, const QString& userId);
    // The address with its scheme and host in lower case, without the scheme's own port,
    // without user information, query or fragment, and with its path's doubled and trailing
    // slashes gone. Text that is not an address comes back trimmed.
    static QString normalisedAddress(const QString& address);

    const QString& text() const { return m_text; }
    bool operator==(const ServerStorageKey&) const = default;

private:
    explicit ServerStorageKey(QString text) : m_text(std::move(text)) { }
    QString m_text;
};

// Where the current server's files live: one folder per server address and user,
// "<data>/servers/<key>/", holding
//   downloaded/           the song files, "<id>.<format>", nothing else;
//   download-index.json   the title and artist of each song file, for the downloads page;
//   album_covers_hq|lq/   the covers;
//   offline/              the offline copy of the library;
//   library.sqlite        the catalogue seen of a Subsonic-compatible server;
//   covers/               the catalogue's covers, per size shown;
//   plays-pending.json    the plays not yet reported to the server.
// Whatever keeps something per server keeps it in folder() and follows `changed`. The current
// server is read at each call (the stored address, the logged-in user): nothing is rebuilt
// when it changes. Without an address or without a user there is none, and every folder is
// empty text. A path asked for touches nothing on disk.
class ServerStorage : public QObject {
    Q_OBJECT
public:
    using ServerAddress = std::function<QString()>;

    ServerStorage(const AppFolders& folders, const SessionSource& session, ServerAddress serverAddress,
                  QObject* parent = nullptr);

    std::optional<ServerStorageKey> key() const;
    // "<data>/servers/<key>"; empty when there is no current server.
    QString folder() const;
    QString downloadDirectory() const { return below(QStringLiteral("downloaded")); }
    QString downloadIndexFile() const { return below(QStringLiteral("download-index.json")); }
    QString offlineDirectory() const { return below(QStringLiteral("offline")); }
    QString libraryDatabaseFile() const { return below(QStringLiteral("library.sqlite")); }
    QString pendingPlaysFile() const { return below(QStringLiteral("plays-pending.json")); }
    // Where a song file downloaded from the current server lies; empty without a server or
    // when the file's name is not safe (RemoteFile::hasSafeLocalName).
    QString songFilePath(const RemoteFile& file) const;
    // The folder of every server ("<data>/servers").
    QString serversDirectory() const;
    QString folderOf(const ServerStorageKey& key) const;

    // Reads the address and the user again and, when they name another folder than last time,
    // says so (`changed`). The composition root calls it whenever the address or the session
    // changes. A log-in at the address an earlier layout was moved to (see moveEarlierLayout)
    // first takes that layout into the user's folder.
    void refresh();

    // Moves what versions with one folder for every server left in the data folder
    // ("downloaded/" with its ".index.json", "album_covers_hq|lq/", "offline/") into the current
    // server's folder, by renames: those files came from the address stored now. When nobody
    // is logged in, they go to the address's own folder (its key with an empty user), which the
    // first log-in at that address takes over. Without a stored address nothing moves (the files
    // wait for a start that has one). A name already taken at the destination is left where it
    // was; nothing is overwritten or deleted but the offline copies that belong to no server
    // known (copies of what a server holds, unreadable to this version). A second run finds
    // nothing left to move.
    void moveEarlierLayout();

Q_SIGNALS:
    // The current server's folder is another one (a new address, a log-in, a log-out).
    void changed();

private:
    QString below(const QString& name) const;
    void claimAddressFolder();

    const AppFolders& m_folders;
    const SessionSource& m_session;
    ServerAddress m_serverAddress;
    std::optional<ServerStorageKey> m_announced; // the key `changed` last told of
};
