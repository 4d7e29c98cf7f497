#pragma once

#include "database.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace corvane::server {

// The data folder: the SQLite database plus the media and cover files it points to.
// One connection serves every request thread; access goes through locked().
class Store {
public:
    explicit Store(std::filesystem::path dataDir);

    const std::filesystem::path& dataDir() const { return dataDir_; }
    std::filesystem::path mediaDir() const { return dataDir_ / "media"; }
    std::filesystem::path coverDir() const { return dataDir_ / "covers"; }

    template <typename Fn>
    auto locked(Fn&& fn)
    {
        std::lock_guard lock(mutex_);
        return fn(db_);
    }

private:
    std::filesystem::path dataDir_;
    std::mutex mutex_;
    Database db_;
};

std::optional<std::string> readMeta(Database& db, const std::string& key);
void writeMeta(Database& db, const std::string& key, const std::string& value);

} // namespace corvane::server
