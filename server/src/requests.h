#pragma once

#include "catalogue.h"
#include "store.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::server {

// What /api/info tells about the server. Read from "server-info.json" in the data folder
// (written with the defaults on first start); command-line options override it.
struct ServerInfo {
    std::string version;
    std::string announcement;
    std::vector<std::string> categories;

    Json toJson() const;
    static ServerInfo load(const std::filesystem::path& dataDir);
};

// Music requests that users send to the administrator.
class MailRequests {
public:
    MailRequests(Store& store, const ServerInfo& info) : store_(store), info_(info) { }
    // Stores the request and gives its id; refuses an unknown category or an empty message.
    int64_t submit(int64_t userId, const std::string& category, const std::string& message);
    Json all();

private:
    Store& store_;
    const ServerInfo& info_;
};

} // namespace corvane::server
