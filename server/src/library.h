#pragma once

#include "catalogue.h"
#include "store.h"

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::server {

enum class ItemKind { Folder, Playlist };

// Gives the user a root folder when there is none yet. The caller holds the lock.
void ensureRootFolder(Database& db, int64_t userId);
// A few folders and playlists, so that a new account has something to show. The caller holds the lock.
void addStarterLibrary(Database& db, int64_t userId);

// Each user's tree of folders and playlists. Every operation checks that the items belong to the user;
// an item of someone else is answered as unknown. Edits that answer with a body return the whole tree.
class Library {
public:
    explicit Library(Store& store) : store_(store) { }

    Json tree(int64_t userId);
    Json playlist(int64_t userId, const std::string& playlistId);

    Json create(ItemKind kind, int64_t userId, const std::string& id, const std::string& name,
                const std::optional<std::string>& parentId);
    Json rename(ItemKind kind, int64_t userId, const std::string& itemId, const std::string& name);
    Json move(ItemKind kind, int64_t userId, const std::string& itemId, const std::string& parentId);
    // A folder goes with everything inside it.
    void remove(ItemKind kind, int64_t userId, const std::string& itemId);
    Json addSong(int64_t userId, const std::string& playlistId, const std::string& songId);
    void removeSong(int64_t userId, const std::string& playlistId, const std::string& songId);

    // Makes sure the user has at least `count` benchmark playlists, spread over nested folders.
    void ensureBenchPlaylists(int64_t userId, int count);

private:
    Store& store_;
};

} // namespace corvane::server
