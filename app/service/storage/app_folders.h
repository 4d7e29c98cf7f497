#pragma once

#include <QString>

// Where the program keeps its files: one per-user folder that the composition root chooses
// (tests give a temporary one). What belongs to one server lies below it in that server's
// own folder (ServerStorage); what belongs to no server (the default cover) lies in it.
// The folders are created by whoever writes into them; asking for a path touches nothing.
class AppFolders {
public:
    explicit AppFolders(const QString& root);

    QString dataDirectory() const { return m_root; }

private:
    QString m_root;
};
