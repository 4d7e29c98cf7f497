/*
 * Opens the data folder and its SQLite database and keeps small named values in the meta table.
 * The Store constructor prepares folders, connection and tables in that order, so a constructed
 * Store is ready for use. readMeta and writeMeta take a Database rather than a Store, which lets
 * them run inside a locked() call and join a transaction that is already open there.
 */
#include "store.h"

namespace corvane::server {

namespace {

// Runs on each start and skips whatever exists already. Changing a column here therefore has no
// effect on an existing database; that needs a migration of its own.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS meta(
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY,
  username TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  root_folder_id TEXT);
CREATE TABLE IF NOT EXISTS tokens(
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS artists(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS albums(
  id INTEGER PRIMARY KEY,
  title TEXT NOT NULL,
  artist_id INTEGER NOT NULL REFERENCES artists(id),
  cover_hq TEXT,
  cover_lq TEXT);
CREATE TABLE IF NOT EXISTS songs(
  id INTEGER PRIMARY KEY,
  title TEXT NOT NULL,
  album_id INTEGER NOT NULL REFERENCES albums(id),
  track INTEGER NOT NULL,
  duration_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS songs_by_album ON songs(album_id);
CREATE TABLE IF NOT EXISTS song_files(
  id INTEGER PRIMARY KEY,
  song_id INTEGER NOT NULL REFERENCES songs(id),
  format TEXT NOT NULL,
  mime TEXT NOT NULL,
  path TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS song_files_by_song ON song_files(song_id);
CREATE TABLE IF NOT EXISTS folders(
  id TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  parent_id TEXT REFERENCES folders(id) ON DELETE CASCADE,
  name TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS folders_by_user ON folders(user_id);
CREATE INDEX IF NOT EXISTS folders_by_parent ON folders(parent_id);
CREATE TABLE IF NOT EXISTS playlists(
  id TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  folder_id TEXT NOT NULL REFERENCES folders(id) ON DELETE CASCADE,
  name TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS playlists_by_user ON playlists(user_id);
CREATE INDEX IF NOT EXISTS playlists_by_folder ON playlists(folder_id);
CREATE TABLE IF NOT EXISTS playlist_songs(
  playlist_id TEXT NOT NULL REFERENCES playlists(id) ON DELETE CASCADE,
  song_id INTEGER NOT NULL REFERENCES songs(id),
  position INTEGER NOT NULL,
  PRIMARY KEY(playlist_id, song_id));
CREATE TABLE IF NOT EXISTS mails(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  category TEXT NOT NULL,
  message TEXT NOT NULL,
  created_at INTEGER NOT NULL);
)sql";

} // namespace

// SQLite creates a missing database file but not its folder, so the folder is made while db_ is
// being initialised. This relies on dataDir_ being declared before db_ in the class.
// create_directories returns true just when it made something, so an existing folder keeps its
// permissions.
Store::Store(std::filesystem::path dataDir)
    : dataDir_(std::move(dataDir)), db_([&] {
          // The database holds password hashes and token digests: a new data folder is for its owner only.
          if (std::filesystem::create_directories(dataDir_))
              std::filesystem::permissions(dataDir_, std::filesystem::perms::owner_all);
          return (dataDir_ / "corvane-demo.sqlite3").string();
      }())
{
    std::filesystem::create_directories(mediaDir());
    std::filesystem::create_directories(coverDir());
    db_.exec(kSchema);
}

// A key that was never written gives nullopt, which callers can tell apart from an empty value.
std::optional<std::string> readMeta(Database& db, const std::string& key)
{
    auto st = db.prepare("SELECT value FROM meta WHERE key = ?");
    st.with(key);
    if (!st.step()) return std::nullopt;
    return st.text(0);
}

// Inserts the key or overwrites its value; "excluded" is SQLite's name for the row that could not
// be inserted.
void writeMeta(Database& db, const std::string& key, const std::string& value)
{
    db.prepare("INSERT INTO meta(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .with(key, value)
        .run();
}

} // namespace corvane::server
