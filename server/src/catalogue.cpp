/*
 * Answers lookups in the shared catalogue with SQL: song search, playlist contents, and the paths
 * of song files and covers. Constructing a Catalogue registers fold(), which search() needs in its
 * SQL and matches by folding the query the same way. Search and playlist rows share one SELECT and
 * become JSON in readSongs(). The ids given to file() and cover() pass through parseCatalogueId()
 * first, so malformed ones end as an empty optional without a query.
 */
#include "catalogue.h"

#include <QString>

#include <charconv>
#include <system_error>

namespace corvane::server {

namespace {

// readSongs() reads these columns by number, 0 to 5, so the two must change together. The trailing
// space lets callers append a JOIN or WHERE.
constexpr const char* kSongSelect = "SELECT s.id, s.title, al.id, al.title, ar.id, ar.name FROM songs s "
                                    "JOIN albums al ON al.id = s.album_id JOIN artists ar ON ar.id = al.artist_id ";

std::string foldCase(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toCaseFolded().toStdString();
}

// SQL function fold(text): Unicode case folding, so that search ignores case beyond ASCII.
void sqlFold(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!text) {
        sqlite3_result_null(context);
        return;
    }
    const std::string folded = foldCase(text);
    // SQLITE_TRANSIENT makes SQLite copy the text, as `folded` is gone once this returns.
    sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// Reads rows of kSongSelect into Song objects with their files.
Json readSongs(Database& db, Statement& rows)
{
    Json songs = Json::array();
    auto files = db.prepare("SELECT id, format FROM song_files WHERE song_id = ? ORDER BY id");
    while (rows.step()) {
        Json fileList = Json::array();
        // One prepared statement serves all songs: reset() rewinds it and drops the previous
        // song's id. A song without files gets an empty list.
        files.reset();
        files.with(rows.integer(0));
        while (files.step()) fileList.push_back({{"ID", std::to_string(files.integer(0))}, {"Format", files.text(1)}});
        songs.push_back({
            {"ID", std::to_string(rows.integer(0))},
            {"Title", rows.text(1)},
            {"Album",
             {{"ID", std::to_string(rows.integer(2))},
              {"Title", rows.text(3)},
              {"Artist", {{"ID", std::to_string(rows.integer(4))}, {"Name", rows.text(5)}}}}},
            {"SongFiles", std::move(fileList)},
        });
    }
    return songs;
}

} // namespace

Catalogue::Catalogue(Store& store) : store_(store)
{
    store_.locked([](Database& db) {
        if (sqlite3_create_function(db.handle(), "fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sqlFold,
                                    nullptr, nullptr) != SQLITE_OK)
            throw DatabaseError("registering the search function failed");
    });
}

Json Catalogue::search(const std::string& query)
{
    if (query.empty()) return Json::array();
    const std::string needle = foldCase(query);
    return store_.locked([&](Database& db) {
        // ?1 stands in three places but is bound once. instr() looks for literal text, so % and _
        // in a query match only themselves.
        auto rows = db.prepare(std::string(kSongSelect) +
                               "WHERE instr(fold(s.title), ?1) > 0 OR instr(fold(al.title), ?1) > 0 "
                               "OR instr(fold(ar.name), ?1) > 0 "
                               "ORDER BY ar.name, al.title, s.track, s.id LIMIT 200");
        rows.with(needle);
        return readSongs(db, rows);
    });
}

std::optional<Catalogue::File> Catalogue::file(std::string_view fileId)
{
    const auto id = parseCatalogueId(fileId);
    if (!id) return std::nullopt;
    auto found = store_.locked([&](Database& db) -> std::optional<File> {
        auto st = db.prepare("SELECT path, mime FROM song_files WHERE id = ?");
        st.with(*id);
        if (!st.step()) return std::nullopt;
        return File{store_.dataDir() / st.text(0), st.text(1), 0};
    });
    if (!found) return std::nullopt;
    std::error_code error;
    // The size comes from the disk at each call, not from the database; a row whose file is
    // missing counts as not found.
    found->size = std::filesystem::file_size(found->path, error);
    if (error) return std::nullopt;
    return found;
}

std::optional<std::filesystem::path> Catalogue::cover(std::string_view albumId, bool highQuality)
{
    const auto id = parseCatalogueId(albumId);
    if (!id) return std::nullopt;
    return store_.locked([&](Database& db) -> std::optional<std::filesystem::path> {
        auto st = db.prepare(highQuality ? "SELECT cover_hq FROM albums WHERE id = ?"
                                         : "SELECT cover_lq FROM albums WHERE id = ?");
        st.with(*id);
        // An unknown album and a NULL cover give the same answer. Whether the file exists is left
        // to the caller.
        if (!st.step() || st.isNull(0)) return std::nullopt;
        return store_.dataDir() / st.text(0);
    });
}

std::optional<int64_t> parseCatalogueId(std::string_view text)
{
    // Eighteen digits fit in int64_t whatever they are. Refusing a leading zero gives each id one
    // spelling: "7" passes, "07" and "0" do not.
    if (text.empty() || text.size() > 18 || text.front() == '0') return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12a" parses as 12 but leaves `end` short of the text; "-5" parses whole and fails the sign
    // check.
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

bool songExists(Database& db, int64_t songId)
{
    auto st = db.prepare("SELECT 1 FROM songs WHERE id = ?");
    st.with(songId);
    return st.step();
}

Json playlistSongsJson(Database& db, const std::string& playlistId)
{
    auto rows = db.prepare(std::string(kSongSelect) +
                           "JOIN playlist_songs ps ON ps.song_id = s.id WHERE ps.playlist_id = ? ORDER BY ps.position");
    rows.with(playlistId);
    return readSongs(db, rows);
}

} // namespace corvane::server
