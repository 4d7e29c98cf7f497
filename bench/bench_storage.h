#pragma once

#include "service/api/session_source.h"
#include "service/storage/app_folders.h"
#include "service/storage/server_storage.h"

// Where a benchmark's server files lie: the folder of one server and user below the data
// folder `root`.
struct BenchStorage : SessionSource {
    explicit BenchStorage(const QString& root) : folders(root) { }
    std::optional<QString> loggedInUserId() const override { return QStringLiteral("bench"); }

    AppFolders folders;
    ServerStorage storage{folders, *this, [] { return QStringLiteral("http://bench.test"); }};
};
