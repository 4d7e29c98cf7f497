/*
 * Keeps users' folders, playlists and playlist songs in SQL tables and turns them into the JSON
 * tree that clients get. The helpers in the unnamed namespace take the Database directly and run
 * inside the store_.locked call of a Library method or under the lock of a caller. Edits first
 * check that the item belongs to the user, then write, and those that return a body rebuild the
 * tree before the lock is released. A user needs a root folder before anything else works:
 * ensureRootFolder makes it, and rootFolderId throws without it.
 */
#include "library.h"

#include "api_error.h"
#include "crypto.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <vector>

namespace corvane::server {

namespace {

// Deeper trees are refused so that walking a tree can never exhaust the stack.
constexpr int kMaxFolderDepth = 64;
// The error texts of checkName, checkNewId and checkDepth spell these limits out, so the numbers
// have to change in both places.
constexpr size_t kMaxNameLength = 200;
constexpr size_t kMaxIdLength = 64;

void checkName(const std::string& name)
{
    // For an empty string find_first_not_of also returns npos, so this covers both "" and "  ". A
    // name that passes is stored as given, with any spaces around it.
    if (name.find_first_not_of(" \t\r\n") == std::string::npos) throw badRequest("The name is empty");
    if (name.size() > kMaxNameLength) throw badRequest("The name is longer than 200 characters");
}

// New ids are chosen by the client (a UUID); they travel in paths, so only URL-safe characters are taken.
void checkNewId(const std::string& id)
{
    // Spelled-out ranges do not depend on the locale as isalnum would, and they refuse every byte
    // outside ASCII.
    const bool safe = std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    // all_of is true for an empty string, so emptiness needs its own test.
    if (id.empty() || id.size() > kMaxIdLength || !safe)
        throw badRequest("An id has 1 to 64 letters, digits, '-' or '_'");
}

// Folders and playlists of all users share one set of ids: the query looks in both tables and does
// not filter by user. An id used by another user's playlist therefore also stops a new folder.
bool idTaken(Database& db, const std::string& id)
{
    auto st = db.prepare("SELECT 1 FROM folders WHERE id = ?1 UNION ALL SELECT 1 FROM playlists WHERE id = ?1");
    st.with(id);
    return st.step();
}

// Throws for an unknown user as well as for one whose root has not been set yet.
std::string rootFolderId(Database& db, int64_t userId)
{
    auto st = db.prepare("SELECT root_folder_id FROM users WHERE id = ?");
    st.with(userId);
    if (!st.step() || st.isNull(0)) throw notFound("The user has no library");
    return st.text(0);
}

// Has to run before the edits below, because their UPDATE and DELETE statements match on the
// item's id alone and would otherwise reach another user's rows.
void requireItem(Database& db, ItemKind kind, int64_t userId, const std::string& itemId)
{
    auto st = db.prepare(kind == ItemKind::Folder ? "SELECT 1 FROM folders WHERE id = ? AND user_id = ?"
                                                  : "SELECT 1 FROM playlists WHERE id = ? AND user_id = ?");
    st.with(itemId, userId);
    if (!st.step()) throw notFound(kind == ItemKind::Folder ? "Folder not found" : "Playlist not found");
}

// Number of folders above this one: 0 for the root.
int folderDepth(Database& db, const std::string& folderId)
{
    // Each row holds the parent of the folder reached so far. The root's parent is NULL, which
    // joins to nothing and ends the recursion. For a folder two levels down the rows are (child,
    // 0), (root, 1), (NULL, 2): the NULL row is left out, MAX gives 1, and the 1 added below makes
    // 2. For the root only the NULL row exists, so MAX is NULL and the result is 0.
    auto st = db.prepare("WITH RECURSIVE up(id, depth) AS ("
                         "  SELECT parent_id, 0 FROM folders WHERE id = ?"
                         "  UNION ALL SELECT f.parent_id, up.depth + 1 FROM folders f JOIN up ON f.id = up.id"
                         ") SELECT MAX(depth) FROM up WHERE id IS NOT NULL");
    st.with(folderId);
    return st.step() && !st.isNull(0) ? static_cast<int>(st.integer(0)) + 1 : 0;
}

// Levels of folders below this one (0 when it has no sub-folders), and whether `candidate` is among them or it.
struct Subtree {
    int height = 0;
    bool contains = false;
};

Subtree subtree(Database& db, const std::string& folderId, const std::string& candidate)
{
    // The walk starts with the folder itself at depth 0, so a candidate equal to the folder counts
    // as contained. The comparison id = ?2 gives 0 or 1, and its MAX is 1 as soon as one row
    // matches.
    auto st = db.prepare("WITH RECURSIVE down(id, depth) AS ("
                         "  SELECT ?1, 0"
                         "  UNION ALL SELECT f.id, down.depth + 1 FROM folders f JOIN down ON f.parent_id = down.id"
                         ") SELECT MAX(depth), MAX(id = ?2) FROM down");
    st.with(folderId, candidate);
    // An aggregate without GROUP BY yields exactly one row, and the starting row keeps MAX from
    // being NULL, so there is no empty case to handle.
    st.step();
    return Subtree{static_cast<int>(st.integer(0)), st.integer(1) != 0};
}

// The root has depth 0, so a folder at depth 64 is still accepted and one at 65 is refused.
void checkDepth(int depth)
{
    if (depth > kMaxFolderDepth) throw badRequest("Folders cannot be nested more than 64 levels deep");
}

// Reads all folders and playlists with two queries, groups them by parent id, and then assembles
// the tree from the root down, instead of running a query per folder.
Json treeJson(Database& db, int64_t userId)
{
    const std::string rootId = rootFolderId(db, userId);

    struct Folder {
        std::string id, name;
    };
    std::unordered_map<std::string, std::vector<Folder>> subFolders;
    std::unordered_map<std::string, std::vector<Json>> playlists;
    std::string rootName;

    // Renaming or moving an item leaves its rowid alone, so siblings keep a steady order from one
    // answer to the next.
    auto folders = db.prepare("SELECT id, parent_id, name FROM folders WHERE user_id = ? ORDER BY rowid");
    folders.with(userId);
    while (folders.step()) {
        // The root is recognised by its NULL parent, and only its name is needed here, since its
        // id came from the users row. The two must agree: a second folder without a parent would
        // overwrite rootName.
        if (folders.isNull(1)) rootName = folders.text(2);
        else subFolders[folders.text(1)].push_back({folders.text(0), folders.text(2)});
    }
    auto lists = db.prepare("SELECT id, folder_id, name FROM playlists WHERE user_id = ? ORDER BY rowid");
    lists.with(userId);
    while (lists.step())
        playlists[lists.text(1)].push_back(
            Json{{"ID", lists.text(0)}, {"Name", lists.text(2)}, {"PlaylistFolderID", lists.text(1)}});

    std::function<Json(const std::string&, const std::string&)> build = [&](const std::string& id,
                                                                            const std::string& name) {
        Json folder{{"ID", id}, {"Name", name}, {"Folders", Json::array()}, {"Playlists", Json::array()}};
        // The nested build() calls may add empty entries to subFolders while this loop runs over
        // one of its vectors. That works because unordered_map keeps references to its elements
        // valid when it grows; a container that moves its elements would break the loop.
        for (const auto& child : subFolders[id]) folder["Folders"].push_back(build(child.id, child.name));
        // Each folder is built once, so its playlists can be moved out rather than copied.
        for (auto& playlist : playlists[id]) folder["Playlists"].push_back(std::move(playlist));
        return folder;
    };
    return build(rootId, rootName);
}

std::string insertFolder(Database& db, int64_t userId, const std::string& id, const std::string& name,
                         const std::string& parentId)
{
    db.prepare("INSERT INTO folders(id, user_id, parent_id, name) VALUES(?, ?, ?, ?)")
        .with(id, userId, parentId, name)
        .run();
    return id;
}

std::string insertPlaylist(Database& db, int64_t userId, const std::string& id, const std::string& name,
                           const std::string& folderId)
{
    db.prepare("INSERT INTO playlists(id, user_id, folder_id, name) VALUES(?, ?, ?, ?)")
        .with(id, userId, folderId, name)
        .run();
    return id;
}

// The position is one past the highest in the playlist: after 1, 2 and 5 comes 6. In an empty
// playlist MAX is NULL and COALESCE makes the first position 1. Repeating a song changes nothing,
// which lets callers add overlapping picks without checking.
void appendSong(Database& db, const std::string& playlistId, int64_t songId)
{
    db.prepare("INSERT INTO playlist_songs(playlist_id, song_id, position) "
               "SELECT ?1, ?2, COALESCE(MAX(position), 0) + 1 FROM playlist_songs WHERE playlist_id = ?1 "
               "ON CONFLICT(playlist_id, song_id) DO NOTHING")
        .with(playlistId, songId)
        .run();
}

// Songs that have at least one file, each once even if it has several. The fixed order makes picks
// by index repeatable for the same catalogue.
std::vector<int64_t> playableSongs(Database& db)
{
    std::vector<int64_t> ids;
    auto st = db.prepare("SELECT DISTINCT song_id FROM song_files ORDER BY song_id");
    while (st.step()) ids.push_back(st.integer(0));
    return ids;
}

} // namespace

void ensureRootFolder(Database& db, int64_t userId)
{
    auto st = db.prepare("SELECT root_folder_id FROM users WHERE id = ?");
    st.with(userId);
    // A user who already has a root is left untouched, so repeated calls are harmless.
    if (st.step() && !st.isNull(0)) return;
    const std::string rootId = crypto::newUuid();
    db.prepare("INSERT INTO folders(id, user_id, parent_id, name) VALUES(?, ?, NULL, 'Library')")
        .with(rootId, userId)
        .run();
    // Both marks of a root are now in place: the NULL parent that treeJson looks for and the id
    // that rootFolderId reads.
    db.prepare("UPDATE users SET root_folder_id = ? WHERE id = ?").with(rootId, userId).run();
}

// Needs the root folder to exist already. It opens no transaction of its own, and with no playable
// songs the folders and playlists are still made.
void addStarterLibrary(Database& db, int64_t userId)
{
    const std::string root = rootFolderId(db, userId);
    const std::vector<int64_t> songs = playableSongs(db);

    const std::string favourites = insertPlaylist(db, userId, crypto::newUuid(), "Favourites", root);
    auto specials = db.prepare(
        "SELECT s.id FROM songs s JOIN albums al ON al.id = s.album_id JOIN artists ar ON ar.id = al.artist_id "
        "WHERE s.title = 'You Spin Me Round (Like a Record)' OR (s.title = 'Money' AND ar.name = 'Pink Floyd') "
        "ORDER BY s.id");
    while (specials.step()) appendSong(db, favourites, specials.integer(0));
    // Every seventh song: indexes 0, 7, 14 and so on. A song already added above keeps its earlier
    // place.
    for (size_t i = 0; i < songs.size(); i += 7) appendSong(db, favourites, songs[i]);

    const std::string mixes = insertFolder(db, userId, crypto::newUuid(), "Mixes", root);
    const std::string shortTones = insertPlaylist(db, userId, crypto::newUuid(), "Short Tones", mixes);
    // Indexes 1, 3, 5, 7, 9 and 11, so at most six songs.
    for (size_t i = 1; i < songs.size() && i < 12; i += 2) appendSong(db, shortTones, songs[i]);
    const std::string evenings = insertFolder(db, userId, crypto::newUuid(), "Evenings", mixes);
    const std::string quiet = insertPlaylist(db, userId, crypto::newUuid(), "Quiet Chords", evenings);
    // Up to six songs from the middle of the list: with 20 songs, indexes 10 to 15.
    for (size_t i = songs.size() / 2; i < songs.size() && i < songs.size() / 2 + 6; ++i)
        appendSong(db, quiet, songs[i]);
    insertPlaylist(db, userId, crypto::newUuid(), "Empty Playlist", root);
}

Json Library::tree(int64_t userId)
{
    return store_.locked([&](Database& db) { return treeJson(db, userId); });
}

Json Library::playlist(int64_t userId, const std::string& playlistId)
{
    return store_.locked([&](Database& db) {
        // The user is part of the query, so this one lookup serves as the ownership check too.
        auto st = db.prepare("SELECT name, folder_id FROM playlists WHERE id = ? AND user_id = ?");
        st.with(playlistId, userId);
        if (!st.step()) throw notFound("Playlist not found");
        return Json{{"ID", playlistId},
                    {"Name", st.text(0)},
                    {"PlaylistFolderID", st.text(1)},
                    {"Songs", playlistSongsJson(db, playlistId)}};
    });
}

Json Library::create(ItemKind kind, int64_t userId, const std::string& id, const std::string& name,
                     const std::optional<std::string>& parentId)
{
    checkNewId(id);
    checkName(name);
    return store_.locked([&](Database& db) {
        Database::Transaction tx(db);
        // The argument of value_or is evaluated even when a parent is given, so a user without a
        // root folder gets the 404 either way.
        const std::string parent = parentId.value_or(rootFolderId(db, userId));
        requireItem(db, ItemKind::Folder, userId, parent);
        if (idTaken(db, id)) throw ApiError(409, "The id is already taken");
        if (kind == ItemKind::Folder) {
            // The new folder sits one below its parent: a parent at depth 63 is accepted, one at
            // 64 is not. Playlists do not add to the depth and skip the check.
            checkDepth(folderDepth(db, parent) + 1);
            insertFolder(db, userId, id, name, parent);
        } else {
            insertPlaylist(db, userId, id, name, parent);
        }
        tx.commit();
        return treeJson(db, userId);
    });
}

Json Library::rename(ItemKind kind, int64_t userId, const std::string& itemId, const std::string& name)
{
    checkName(name);
    return store_.locked([&](Database& db) {
        // The root is not excluded here, unlike in move() and remove(), so it can be renamed.
        requireItem(db, kind, userId, itemId);
        db.prepare(kind == ItemKind::Folder ? "UPDATE folders SET name = ? WHERE id = ?"
                                            : "UPDATE playlists SET name = ? WHERE id = ?")
            .with(name, itemId)
            .run();
        return treeJson(db, userId);
    });
}

Json Library::move(ItemKind kind, int64_t userId, const std::string& itemId, const std::string& parentId)
{
    return store_.locked([&](Database& db) {
        Database::Transaction tx(db);
        requireItem(db, kind, userId, itemId);
        requireItem(db, ItemKind::Folder, userId, parentId);
        if (kind == ItemKind::Folder) {
            if (itemId == rootFolderId(db, userId)) throw badRequest("The root folder cannot be moved");
            // This must come before the UPDATE: a folder placed under its own descendant would
            // form a loop cut off from the root, and the recursive queries, which use UNION ALL,
            // would never finish on it.
            const Subtree moved = subtree(db, itemId, parentId);
            if (moved.contains) throw badRequest("A folder cannot be moved into itself or one of its sub-folders");
            // The deepest folder being moved decides. With the new parent at depth 3 and two
            // levels below the moved folder, the result is 3 + 1 + 2 = 6.
            checkDepth(folderDepth(db, parentId) + 1 + moved.height);
        }
        db.prepare(kind == ItemKind::Folder ? "UPDATE folders SET parent_id = ? WHERE id = ?"
                                            : "UPDATE playlists SET folder_id = ? WHERE id = ?")
            .with(parentId, itemId)
            .run();
        tx.commit();
        return treeJson(db, userId);
    });
}

void Library::remove(ItemKind kind, int64_t userId, const std::string& itemId)
{
    store_.locked([&](Database& db) {
        Database::Transaction tx(db);
        requireItem(db, kind, userId, itemId);
        // Without its root the user would have no place for new items, and the cascade would take
        // the whole library along.
        if (kind == ItemKind::Folder && itemId == rootFolderId(db, userId))
            throw badRequest("The root folder cannot be deleted");
        // Sub-folders, playlists and their songs go with a folder (ON DELETE CASCADE).
        db.prepare(kind == ItemKind::Folder ? "DELETE FROM folders WHERE id = ?" : "DELETE FROM playlists WHERE id = ?")
            .with(itemId)
            .run();
        tx.commit();
    });
}

Json Library::addSong(int64_t userId, const std::string& playlistId, const std::string& songId)
{
    const auto song = parseCatalogueId(songId);
    return store_.locked([&](Database& db) {
        Database::Transaction tx(db);
        requireItem(db, ItemKind::Playlist, userId, playlistId);
        // An id that does not parse is answered just like an unknown song. The test of song comes
        // first because *song may only be read when it holds a value.
        if (!song || !songExists(db, *song)) throw notFound("Song not found");
        // A song already in the playlist stays where it is.
        appendSong(db, playlistId, *song);
        tx.commit();
        return treeJson(db, userId);
    });
}

void Library::removeSong(int64_t userId, const std::string& playlistId, const std::string& songId)
{
    const auto song = parseCatalogueId(songId);
    store_.locked([&](Database& db) {
        requireItem(db, ItemKind::Playlist, userId, playlistId);
        if (!song) throw notFound("The song is not in the playlist");
        db.prepare("DELETE FROM playlist_songs WHERE playlist_id = ? AND song_id = ?").with(playlistId, *song).run();
        // Nothing deleted means that the song was not there. The remaining positions are not
        // renumbered, and the gap does no harm because appendSong continues from the highest.
        if (db.changes() == 0) throw notFound("The song is not in the playlist");
    });
}

void Library::ensureBenchPlaylists(int64_t userId, int count)
{
    constexpr int kPlaylistsPerFolder = 50;
    constexpr int kFoldersPerGroup = 10;
    store_.locked([&](Database& db) {
        const std::string key = "bench_playlists:" + std::to_string(userId);
        // The stored number says how many playlists were made so far, not how many still exist, so
        // playlists the user has deleted since are not made again. A smaller count than before
        // removes nothing.
        const int have = std::stoi(readMeta(db, key).value_or("0"));
        if (have >= count) return;
        Database::Transaction tx(db);
        const std::string root = rootFolderId(db, userId);
        const std::vector<int64_t> songs = playableSongs(db);
        // Stable ids, so that a later start with a larger count finds the folders it made before.
        const std::string prefix = "bench-" + std::to_string(userId) + "-";
        // Called again for every playlist in the same folder; the first call makes the row and the
        // others leave it as it is.
        auto ensureFolder = [&](const std::string& id, const std::string& name, const std::string& parent) {
            db.prepare("INSERT INTO folders(id, user_id, parent_id, name) VALUES(?, ?, ?, ?) ON CONFLICT DO NOTHING")
                .with(id, userId, parent, name)
                .run();
            return id;
        };
        const std::string top = ensureFolder(prefix + "top", "Benchmark", root);
        for (int i = have; i < count; ++i) {
            // Playlists 0 to 49 go to shelf 0, and shelves 0 to 9 to group 0. Playlist 499 is thus
            // on shelf 9 in group 0, and playlist 500 starts shelf 10 in group 1, shown as "Shelf
            // 11" and "Group 2".
            const int folderIndex = i / kPlaylistsPerFolder;
            const int groupIndex = folderIndex / kFoldersPerGroup;
            const std::string group =
                ensureFolder(prefix + "g" + std::to_string(groupIndex), "Group " + std::to_string(groupIndex + 1), top);
            const std::string folder = ensureFolder(prefix + "f" + std::to_string(folderIndex),
                                                    "Shelf " + std::to_string(folderIndex + 1), group);
            const std::string playlist = insertPlaylist(db, userId, prefix + "p" + std::to_string(i),
                                                        "Bench Playlist " + std::to_string(i + 1), folder);
            // Playlist 0 gets one song, playlist 11 twelve, playlist 12 one again. With 10 songs,
            // i = 2 and k = 1 pick index (14 + 3) % 10 = 7. Picks that repeat in a small catalogue
            // are skipped by appendSong, so a playlist can end up shorter. The test for empty also
            // keeps the remainder from dividing by zero.
            for (int k = 0; k < 1 + i % 12 && !songs.empty(); ++k)
                appendSong(db, playlist, songs[static_cast<size_t>(i * 7 + k * 3) % songs.size()]);
        }
        // Written in the same transaction as the playlists, so that the number matches the rows.
        // insertPlaylist has no conflict clause, and a number that lagged behind would make the
        // next run insert ids that exist.
        writeMeta(db, key, std::to_string(count));
        tx.commit();
    });
}

} // namespace corvane::server
