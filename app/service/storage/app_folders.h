#pragma once

#include "model/remote_file.h"

#include <QString>

#include <chrono>
#include <optional>

// Where the program keeps its files, all below one per-user folder that the composition root
// chooses (tests give a temporary one):
//   downloads  "<root>/downloaded", one file per song file, named "<id>.<format>";
//   cache      "<root>", the cover art that can be fetched again;
//   data       "<root>/offline", the copies of the library kept for offline listening.
// The folders are created by whoever writes into them; asking for a path touches nothing.
class AppFolders {
public:
    explicit AppFolders(QString root);

    const QString& root() const { return m_root; }
    QString downloadDirectory() const { return m_root + QStringLiteral("/downloaded"); }
    QString cacheDirectory() const { return m_root; }
    QString dataDirectory() const { return m_root + QStringLiteral("/offline"); }

    // The absolute path of a song file's local copy; empty when its name is not safe.
    QString localPath(const RemoteFile& file) const;
    // True when the file's local copy is on disk.
    bool isOnDisk(const RemoteFile& file) const;

    // The playing time stated by the tags of the file at `path`, or none; throws AppError when
    // the file is missing or unreadable.
    static std::optional<std::chrono::milliseconds> readDuration(const QString& path);

private:
    QString m_root;
};
