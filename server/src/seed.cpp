/*
 * Builds the demo music library in a data folder: rows for artists, albums, songs and files, plus
 * the covers and audio that those rows name. seedCatalogue walks the built-in catalogue, inserts
 * the rows and gathers jobs, lets a few threads write the files, and commits after they are done.
 * The meta value "catalogue_seeded" decides whether it does anything. ensureLarge adds single big
 * songs beside the catalogue and knows them again by their file path. Seeding empties the media
 * folder and the song tables, so large songs have to be added after it.
 */
#include "seed.h"

#include "audio_synth.h"
#include "cover_art.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvane::server {

namespace {

// The catalogue fills these fields by position, so a new field belongs at the end, with a default
// that suits the existing entries.
struct SongSpec {
    const char* title;
    double seconds = 0; // 0: a short song, 5 to 12 seconds
    std::optional<AudioFormat> format{}; // none: the next format in turn
    double levelDb = 0; // louder (+) or softer (-) than the other songs
    const char* lyrics = nullptr; // LRC text kept in the file (FLAC)
    bool replayGain = false; // ReplayGain values kept in the file (FLAC)
};

// The synced lyrics of "Sing Along", one line every few seconds of its 40.
const char* const kSingAlongLyrics = "[ti:Sing Along]\n[ar:Corvane Choir]\n"
                                     "[00:01.00]Here comes the first line\n"
                                     "[00:05.00]Every word right on time\n"
                                     "[00:09.00]Follow the light as it moves\n"
                                     "[00:13.00]Down through the lines of the song\n"
                                     "[00:17.00]\n"
                                     "[00:19.00]Click on a line and you're there\n"
                                     "[00:23.00]Back to the start of the verse\n"
                                     "[00:27.00]Scroll if you want to look round\n"
                                     "[00:31.00]It waits, then it follows again\n"
                                     "[00:35.00]That's the end of the song\n";

// The order of the albums and of their songs sets the database ids, which also name the files on
// disk. An entry put in the middle shifts the ids of all that follow.
struct AlbumSpec {
    const char* artist;
    const char* title;
    uint32_t colour;
    std::optional<CoverStyle> cover; // none: no cover and no song files
    std::vector<SongSpec> songs;
};

// The demo catalogue. Two songs matter to the client: "You Spin Me Round (Like a Record)",
// and "Money" by "Pink Floyd".
const std::vector<AlbumSpec>& catalogue()
{
    // Built on the first call and kept until the program ends, so seedCatalogue can hold plain
    // pointers to its albums while the threads run.
    static const std::vector<AlbumSpec> albums{
        {"Pink Floyd",
         "Prism Tones",
         0x6A1B9A,
         CoverStyle::Rings,
         {{"Money", 24, AudioFormat::Ogg},
          {"Breathing Room"},
          {"Time Signature", 90, AudioFormat::Mp3},
          {"Echo Chamber"},
          {"Great Gig in the Sine"}}},
        {"Dead or Alive",
         "Rotation",
         0xD81B60,
         CoverStyle::Spiral,
         {{"You Spin Me Round (Like a Record)", 45, AudioFormat::Flac},
          {"Turntable Heart"},
          {"Mirror Ball"},
          {"Round and Round"},
          {"Needle Drop"}}},
        {"Aurora Lane",
         "Northern Lights",
         0x2E7D32,
         CoverStyle::Waves,
         {{"Green Curtain"}, {"Polar Night"}, {"Solar Wind"}, {"Magnetic North"}, {"Midnight Sun"}}},
        {"Aurora Lane",
         "Glacier Hymns",
         0x0288D1,
         CoverStyle::Mountains,
         {{"Ice Shelf"}, {"Calving"}, {"Crevasse"}, {"Blue Hour"}, {"Meltwater", 45, AudioFormat::Flac}}},
        {"The Sine Waves",
         "Pure Sine",
         0xFBC02D,
         CoverStyle::Dots,
         {{"440 Hertz"}, {"Phase Shift"}, {"Overtone"}, {"Harmonic Series"}, {"Unison"}}},
        {"The Sine Waves",
         "Square Dance",
         0xEF6C00,
         CoverStyle::Grid,
         {{"Duty Cycle"}, {"Sawtooth Shuffle"}, {"Pulse Width"}, {"Triangle Waltz"}, {"Clipping"}}},
        {"Marble Harbour",
         "Harbour Lights",
         0x1A237E,
         CoverStyle::Stripes,
         {{"Lighthouse"}, {"Low Tide"}, {"Fog Horn"}, {"Moorings"}, {"Night Ferry"}}},
        {"Marble Harbour",
         "Red Marble",
         0xC62828,
         CoverStyle::Marble,
         {{"Quarry"}, {"Polished Stone"}, {"Chisel"}, {"Vein"}, {"Pedestal"}}},
        {"Marble Harbour",
         "Lost Tapes",
         0x424242,
         std::nullopt,
         {{"Unreleased Demo"}, {"Rehearsal Take"}, {"B-Side Sketch"}}},
        // Lyrics that follow the song, and two songs far apart in loudness whose ReplayGain
        // values bring them together ("Volume levelling").
        {"Corvane Choir",
         "Levels",
         0x00897B,
         CoverStyle::Waves,
         {{"Sing Along", 40, AudioFormat::Flac, 0, kSingAlongLyrics},
          {"Loud Song", 20, AudioFormat::Flac, 2, nullptr, true},
          {"Quiet Song", 20, AudioFormat::Flac, -14, nullptr, true}}},
    };
    return albums;
}

// One unit of work for the encoder threads.
struct Job {
    // Carries all that writeSong needs, so a worker thread has no reason to touch the database.
    std::filesystem::path path;
    AudioFormat format{};
    double seconds = 0;
    uint32_t seed = 0;
    AudioTags tags;
    double levelDb = 0;
};

// Calls work once for each index below count and returns when all threads have finished. An
// exception in one call doesn't stop the others: the remaining indexes are still handed out, and
// the first failure caught is thrown again at the end.
void runInParallel(size_t count, const std::function<void(size_t)>& work)
{
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    // hardware_concurrency may return 0 when the number is unknown, which becomes one thread. A
    // machine with 16 gets four.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            // The atomic increment hands each index to one thread, so a thread with short work
            // simply fetches more.
            for (size_t i = next++; i < count; i = next++) {
                try {
                    work(i);
                } catch (...) {
                    // Exceptions must not leave a thread's function, as that would end the
                    // program. The lock is needed because several threads can fail at once.
                    std::lock_guard lock(failureMutex);
                    if (!failure) failure = std::current_exception();
                }
            }
        });
    for (auto& thread : pool) thread.join();
    // Needs no lock, since all threads have been joined by now.
    if (failure) std::rethrow_exception(failure);
}

// Empties the folder but keeps the folder itself. It must exist, or the iterator throws; the Store
// constructor creates both folders used here.
void clearFolder(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
}

} // namespace

void seedCatalogue(Store& store)
{
    // The version of the catalogue below; a data folder seeded with an older one is seeded again
    // (songs keep their ids: new songs only come after the old ones).
    static constexpr const char* kCatalogueVersion = "2";
    // A missing key reads as nullopt, which is unequal to any version, so a fresh data folder goes
    // on to be seeded.
    if (store.locked([](Database& db) { return readMeta(db, "catalogue_seeded") == kCatalogueVersion; })) return;
    clearFolder(store.mediaDir());
    clearFolder(store.coverDir());

    store.locked([&](Database& db) {
        Database::Transaction tx(db);
        // Rows go before the rows they refer to: files, songs, albums, artists. The other way
        // round would break the schema's references where SQLite enforces them.
        db.exec("DELETE FROM song_files; DELETE FROM songs; DELETE FROM albums; DELETE FROM artists;");

        std::vector<Job> jobs;
        std::vector<std::string> artists;
        auto insertArtist = db.prepare("INSERT INTO artists(id, name) VALUES(?, ?)");
        auto insertAlbum =
            db.prepare("INSERT INTO albums(id, title, artist_id, cover_hq, cover_lq) VALUES(?, ?, ?, ?, ?)");
        auto insertSong =
            db.prepare("INSERT INTO songs(id, title, album_id, track, duration_ms) VALUES(?, ?, ?, ?, ?)");
        auto insertFile = db.prepare("INSERT INTO song_files(id, song_id, format, mime, path) VALUES(?, ?, ?, ?, ?)");
        const std::array formats{AudioFormat::Flac, AudioFormat::Mp3, AudioFormat::Ogg, AudioFormat::Wav};
        int64_t songId = 0;
        size_t formatTurn = 0;

        std::vector<std::pair<int64_t, const AlbumSpec*>> covers;
        for (size_t a = 0; a < catalogue().size(); ++a) {
            const AlbumSpec& album = catalogue()[a];
            // An artist's id is its position in this list plus one. "Aurora Lane" is added third
            // and gets id 3, and its second album finds it at index 2 and uses 3 again.
            auto artist = std::find(artists.begin(), artists.end(), album.artist);
            if (artist == artists.end()) {
                artists.emplace_back(album.artist);
                // Set anew because emplace_back may move the list and leave the old iterator
                // invalid.
                artist = artists.end() - 1;
                insertArtist.reset();
                insertArtist.with(static_cast<int64_t>(artists.size()), album.artist).run();
            }
            const auto albumId = static_cast<int64_t>(a + 1);
            insertAlbum.reset();
            insertAlbum.with(albumId, album.title, static_cast<int64_t>(artist - artists.begin() + 1));
            // Parameters 4 and 5 are bound in both branches, so no path from the album before can
            // carry over into one without a cover.
            if (album.cover) {
                insertAlbum.bind(4, "covers/" + std::to_string(albumId) + "-hq.jpg");
                insertAlbum.bind(5, "covers/" + std::to_string(albumId) + "-lq.jpg");
                covers.emplace_back(albumId, &album);
            } else {
                insertAlbum.bindNull(4).bindNull(5);
            }
            insertAlbum.run();

            for (size_t t = 0; t < album.songs.size(); ++t) {
                const SongSpec& song = album.songs[t];
                // Counts on across albums, and also for songs that get no file, so ids stay tied
                // to the position in the catalogue.
                ++songId;
                // Differs for each song, as songId rises every time and the album index doesn't
                // fall. It depends on positions alone, so seeding again gives a song the same
                // seed.
                const auto seed = static_cast<uint32_t>(songId * 7 + a);
                // Songs without a set length get 5 to 12 seconds. Song 2 in album 0 has seed 14;
                // 14 * 13 = 182, which leaves 6 when divided by 8, so it lasts 11 seconds.
                const double seconds = song.seconds > 0 ? song.seconds : 5 + (seed * 13) % 8;
                insertSong.reset();
                insertSong
                    .with(songId, song.title, albumId, static_cast<int64_t>(t + 1),
                          static_cast<int64_t>(seconds * 1000))
                    .run();
                // The song row stays, but there is neither a song_files row nor a job for it.
                if (!album.cover) continue;

                // value_or evaluates its argument even when the song names a format, so each song
                // with a file uses up a turn. "Money" is fixed to Ogg and takes turn 0; "Breathing
                // Room" then gets turn 1, MP3, and "Echo Chamber" gets turn 3, WAV.
                const AudioFormat format = song.format.value_or(formats[formatTurn++ % formats.size()]);
                const auto& info = formatInfo(format);
                const std::string relative = "media/" + std::to_string(songId) + "." + info.extension;
                insertFile.reset();
                insertFile.with(songId, songId, info.extension, info.mimeType, relative).run();
                jobs.push_back({store.dataDir() / relative, format, seconds, seed,
                                AudioTags{song.title, album.artist, album.title, static_cast<int>(t + 1),
                                          song.lyrics ? song.lyrics : "", song.replayGain},
                                song.levelDb});
            }
        }

        // Longest first, so that the threads finish together.
        std::sort(jobs.begin(), jobs.end(), [](const Job& l, const Job& r) { return l.seconds > r.seconds; });
        // Runs while the store is locked and the transaction is open. The workers must therefore
        // not call store.locked(), which would wait for this thread while it waits for them;
        // mediaDir, coverDir and dataDir take no lock.
        runInParallel(jobs.size() + covers.size(), [&](size_t i) {
            if (i < covers.size()) {
                const auto& [albumId, album] = covers[i];
                writeCover(store.coverDir() / (std::to_string(albumId) + "-hq.jpg"),
                           store.coverDir() / (std::to_string(albumId) + "-lq.jpg"), album->colour, *album->cover);
                return;
            }
            // Covers have the first indexes and songs follow. With nine covers, index 9 is
            // jobs[0], the 90-second "Time Signature".
            const Job& job = jobs[i - covers.size()];
            writeSong(job.path, job.format, job.seconds, job.seed, job.tags, job.levelDb);
        });

        // The marker shares the transaction with the rows and comes after the files. If a worker
        // fails, neither is committed, and the next start seeds again from the beginning.
        writeMeta(db, "catalogue_seeded", kCatalogueVersion);
        tx.commit();
    });
}

namespace {
// A large song in its own album "Large Files" of "Corvane Bench", written once per data folder.
void ensureLarge(Store& store, const std::string& title, const std::string& relative, const char* format,
                 const char* mime, const std::function<double(const std::filesystem::path&, const AudioTags&)>& write)
{
    const auto path = store.dataDir() / relative;
    store.locked([&](Database& db) {
        auto existing = db.prepare("SELECT 1 FROM song_files WHERE path = ?");
        existing.with(relative);
        // Three cases follow: row and file present means nothing to do, a row without its file
        // means writing just the file, and no row means writing both.
        const bool known = existing.step();
        if (known && std::filesystem::exists(path)) return;

        // The file comes before the rows, so a failed write leaves no song that points to nothing.
        // The store stays locked meanwhile, so other database users wait until the big file is
        // done. The result is the playing time in seconds.
        const double seconds = write(path, AudioTags{title, "Corvane Bench", "Large Files", 1, "", false});
        if (known) return;
        Database::Transaction tx(db);
        auto artist = db.prepare("SELECT id FROM artists WHERE name = 'Corvane Bench'");
        // Names aren't unique in the schema, so the check is what keeps a second size from adding
        // the artist again.
        if (!artist.step()) db.exec("INSERT INTO artists(name) VALUES('Corvane Bench')");
        // Inserts nothing if an album with this title exists, so songs of several sizes share one
        // album.
        db.exec(
            "INSERT INTO albums(title, artist_id) SELECT 'Large Files', id FROM artists WHERE name = 'Corvane Bench' "
            "AND NOT EXISTS (SELECT 1 FROM albums WHERE title = 'Large Files')");
        db.prepare("INSERT INTO songs(title, album_id, track, duration_ms) "
                   "SELECT ?, id, 1, ? FROM albums WHERE title = 'Large Files'")
            .with(title, static_cast<int64_t>(seconds * 1000))
            .run();
        // Has to be read before the next insert, which would replace it with the id of the
        // song_files row.
        const auto songId = static_cast<int64_t>(sqlite3_last_insert_rowid(db.handle()));
        db.prepare("INSERT INTO song_files(song_id, format, mime, path) VALUES(?, ?, ?, ?)")
            .with(songId, std::string(format), std::string(mime), relative)
            .run();
        tx.commit();
    });
}
} // namespace

// The size is part of the path, so each size becomes a song of its own: 64 gives
// "media/large-64.wav". The duration comes from largeWavSeconds, computed from the same size.
void ensureLargeSong(Store& store, int megabytes)
{
    ensureLarge(store, "Large File (" + std::to_string(megabytes) + " MB)",
                "media/large-" + std::to_string(megabytes) + ".wav", "wav", "audio/wav",
                [megabytes](const std::filesystem::path& path, const AudioTags& tags) {
                    writeLargeWav(path, megabytes, tags);
                    return largeWavSeconds(megabytes);
                });
}

// Here the writer itself returns the playing time, unlike the WAV case, where a second function
// works it out from the size.
void ensureLargeFlacSong(Store& store, int megabytes)
{
    ensureLarge(store, "Large FLAC (" + std::to_string(megabytes) + " MB)",
                "media/large-" + std::to_string(megabytes) + ".flac", "flac", "audio/flac",
                [megabytes](const std::filesystem::path& path, const AudioTags& tags) {
                    return writeLargeFlac(path, megabytes, tags);
                });
}

} // namespace corvane::server
