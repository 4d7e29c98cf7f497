#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::server {

struct Options {
    std::string host = "127.0.0.1";
    int port = 8765; // 0: any free port
    std::filesystem::path dataDir;
    std::optional<std::string> user;
    std::optional<std::filesystem::path> passwordFile;
    bool testMode = false;
    int seedPlaylists = 0;
    int bigFileMb = 0;
    int bigFlacMb = 0;
    std::optional<std::string> infoVersion;
    std::optional<std::string> announcement;
    std::optional<std::vector<std::string>> categories;
    bool verbose = false;
    bool help = false;
};

// Throws std::invalid_argument with a message for the user.
Options parseOptions(int argc, char** argv);
const char* usage();

// The password for --user: the first line of --password-file, or else CORVANE_DEMO_PASSWORD.
std::string readPassword(const Options& options);

} // namespace corvane::server
