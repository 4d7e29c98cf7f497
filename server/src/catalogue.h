#pragma once

#include "store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::server {

using Json = nlohmann::ordered_json;

// The songs, albums, artists, song files and covers that every user shares.
class Catalogue {
public:
    explicit Catalogue(Store& store);

    // Songs whose title, artist or album holds the query, ignoring case; an empty query finds nothing.
    Json search(const std::string& query);

    struct File {
        std::filesystem::path path;
        std::string mimeType;
        uint64_t size = 0;
    };
    std::optional<File> file(std::string_view fileId);
    std::optional<std::filesystem::path> cover(std::string_view albumId, bool highQuality);

private:
    Store& store_;
};

// Catalogue ids travel as decimal text; anything else names nothing.
std::optional<int64_t> parseCatalogueId(std::string_view text);
bool songExists(Database& db, int64_t songId);
// The songs of a playlist as Song objects, in playlist order.
Json playlistSongsJson(Database& db, const std::string& playlistId);

} // namespace corvane::server
