#pragma once

#include <QString>

// Where the program keeps its files, all below one per-user folder that the composition root
// chooses (tests give a temporary one):
//   data       "<root>", what the program keeps for the user (the offline copy of the
//              library lies in its "offline" folder);
//   downloads  "<root>/downloaded", one file per song file, named "<id>.<format>";
//   cache      "<root>", what can be fetched again (the covers' folders).
// The folders are created by whoever writes into them; asking for a path touches nothing.
class AppFolders {
public:
    explicit AppFolders(const QString& root);

    QString dataDirectory() const { return m_root; }
    QString downloadDirectory() const { return m_root + QStringLiteral("/downloaded"); }
    QString cacheDirectory() const { return m_root; }

private:
    QString m_root;
};
