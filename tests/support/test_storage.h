#pragma once

#include "service/storage/app_folders.h"
#include "service/storage/server_storage.h"
#include "test_session.h"

#include <QString>

#include <optional>

// Where a test's server files lie: a ServerStorage below the data folder `root`, for an address
// and a user the test sets (at first "http://music.test" and "u1"). `switchTo` names another
// server or user, as a new address or a log-in would, and tells the storage.
struct TestStorage {
    explicit TestStorage(const QString& root) : folders(root) { }

    void switchTo(const QString& newAddress, std::optional<QString> user)
    {
        address = newAddress;
        session.userId = std::move(user);
        storage.refresh();
    }
    // The current server's download folder, and where a file of it lies.
    QString downloads() const { return storage.downloadDirectory(); }
    QString pathOf(const RemoteFile& file) const { return storage.songFilePath(file); }

    QString address = QStringLiteral("http://music.test");
    TestSession session = [] {
        TestSession s;
        s.userId = QStringLiteral("u1");
        return s;
    }();
    AppFolders folders;
    ServerStorage storage{folders, session, [this] { return address; }};
};
