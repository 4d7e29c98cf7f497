/*
 * Stores the root cleaned: "/data//app/" becomes "/data/app", ready for "/name" to be appended.
 */
#include "service/storage/app_folders.h"

#include <QDir>

AppFolders::AppFolders(const QString& root) : m_root(QDir::cleanPath(root)) { }
