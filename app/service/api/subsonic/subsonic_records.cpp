/*
 * Turns the JSON content of Subsonic answers into the model's records: songs, tracks, lyrics,
 * playlists, artists, albums, genres and the groups made of them. The page and list readers walk a
 * member through elements and hand its objects to the single-record readers, which take their
 * fields through the small helpers at the top. Those helpers set the strictness: an absent or null
 * optional field becomes empty or 0, while a wrong type throws, so one malformed element fails the
 * whole answer. Replay gain and some lyrics fields are read leniently instead. No state is kept
 * between calls.
 */
#include "service/api/subsonic/subsonic_records.h"

#include "service/lyrics/lrc_parser.h"

#include "model/record_json.h"
#include "service/api/subsonic/subsonic_protocol.h"

#include <algorithm>
#include <cmath>
#include <climits>

namespace subsonic {

namespace {
// Being noreturn lets requiredName end in this call without a return value, and lets code after a
// check use the iterator it has just tested.
[[noreturn]] void fail(const QString& why) { throw RecordFormatError(why.toStdString()); }

// Null counts as absent, and both give an empty string, so a caller cannot tell them from a text
// that was sent empty. A number or a boolean throws.
QString optionalText(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return QString();
    if (!it->is_string()) fail(QStringLiteral("\"%1\" is not text").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

QString requiredId(const nlohmann::json& object)
{
    const auto it = object.find("id");
    if (it == object.end()) fail(QStringLiteral("a record has no \"id\""));
    return idText(*it);
}

// The elements of a list member; JSON renderings of some servers give one element alone.
QList<const nlohmann::json*> elements(const nlohmann::json& parent, const char* member)
{
    // The pointers lead into parent, which must outlive the list and stay unchanged while it is
    // used. An absent or null member gives an empty list, and a lone object gives a list of one:
    // "album": {...} reads like "album": [{...}]. An array element that is not an object throws.
    QList<const nlohmann::json*> out;
    if (!parent.is_object()) fail(QStringLiteral("an answer is not an object"));
    const auto it = parent.find(member);
    if (it == parent.end() || it->is_null()) return out;
    if (it->is_object()) return {&*it};
    if (!it->is_array()) fail(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(member)));
    for (const auto& element : *it) {
        if (!element.is_object()) fail(QStringLiteral("a list element is not an object"));
        out.append(&element);
    }
    return out;
}
int optionalNumber(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return 0;
    if (!it->is_number_integer()) fail(QStringLiteral("\"%1\" is not a whole number").arg(QLatin1String(key)));
    // An unsigned value is capped before the conversion to qint64, since 18446744073709551615
    // would otherwise turn into -1. The clamp then brings signed values into int range, so
    // 3000000000 gives 2147483647 instead of wrapping.
    const qint64 value =
        it->is_number_unsigned() ? qint64(std::min<quint64>(it->get<quint64>(), INT_MAX)) : it->get<qint64>();
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

// Goes through idText because an id may be sent as a number, where optionalText would throw.
QString optionalId(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? QString() : idText(*it);
}

// The server marks a starred item with a text, the time it was starred, and leaves the member out
// otherwise. Any text that is not empty counts; its value is not parsed.
bool isStarred(const nlohmann::json& object) { return !optionalText(object, "starred").isEmpty(); }

QString requiredName(const nlohmann::json& object, const char* record)
{
    const auto it = object.find("name");
    if (it != object.end() && it->is_string()) return QString::fromStdString(it->get<std::string>());
    fail(QStringLiteral("%1 has no name").arg(QLatin1String(record)));
}
// OpenSubsonic "replayGain": its numbers; anything else in it is passed over (it only tunes
// the loudness, and a song plays without it).
ReplayGain readReplayGain(const nlohmann::json& child)
{
    ReplayGain gain;
    const auto it = child.find("replayGain");
    if (it == child.end() || !it->is_object()) return gain;
    // An absent, non-numeric or non-finite value gives nullopt and not 0, since a gain of 0 dB is
    // a real value that must stay distinct from an unknown one.
    const auto number = [&](const char* key) -> std::optional<double> {
        const auto value = it->find(key);
        if (value == it->end() || !value->is_number()) return std::nullopt;
        const double v = value->get<double>();
        return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    };
    gain.trackGain = number("trackGain");
    gain.albumGain = number("albumGain");
    gain.trackPeak = number("trackPeak");
    gain.albumPeak = number("albumPeak");
    gain.fallbackGain = number("fallbackGain");
    return gain;
}
} // namespace

// Needs an id and a title that is text, though the title may be empty; artist, album and cover may
// be missing.
SongPtr readSong(const nlohmann::json& child)
{
    if (!child.is_object()) fail(QStringLiteral("a song is not an object"));
    const QString id = requiredId(child);
    const auto title = child.find("title");
    if (title == child.end() || !title->is_string()) fail(QStringLiteral("a song has no title"));
    const QString suffix = optionalText(child, "suffix");
    QList<RemoteFilePtr> files;
    // The file takes the song's own id, so a song has at most one. Without a suffix the list stays
    // empty and the song is still returned.
    if (!suffix.isEmpty()) files.append(std::make_shared<const RemoteFile>(id, suffix));
    const auto cover = child.find("coverArt");
    const QString coverId = cover == child.end() || cover->is_null() ? QString() : idText(*cover);
    return std::make_shared<const Song>(id, QString::fromStdString(title->get<std::string>()),
                                        optionalText(child, "artist"), optionalText(child, "album"), coverId,
                                        std::move(files), readReplayGain(child));
}

// Reads the entries in the server's order, then picks one: the first synced entry, else the first
// plain one, else empty lyrics. Entries without content are dropped before the choice, so an empty
// synced entry cannot hide a plain one that has text.
Lyrics readLyricsList(const nlohmann::json& list)
{
    QList<Lyrics> found;
    for (const nlohmann::json* structured : elements(list, "structuredLyrics")) {
        Lyrics lyrics;
        const auto synced = structured->find("synced");
        lyrics.synced = synced != structured->end() && synced->is_boolean() && synced->get<bool>();
        lyrics.language = optionalText(*structured, "lang");
        // Both codes stand for an unknown language, so they are treated like a missing one.
        if (lyrics.language == QLatin1String("xxx") || lyrics.language == QLatin1String("und")) lyrics.language.clear();
        qint64 offset = 0;
        if (const auto it = structured->find("offset"); it != structured->end() && it->is_number())
            offset = qint64(it->get<double>());
        for (const nlohmann::json* line : elements(*structured, "line")) {
            qint64 start = 0;
            // A positive offset makes lines appear earlier: start 1000 with offset 200 gives 800,
            // and start 100 gives 0 because times do not go below zero. Lines of plain lyrics stay
            // at 0 whatever they carry, as does a synced line without a start.
            if (const auto it = line->find("start"); lyrics.synced && it != line->end() && it->is_number())
                start = std::max<qint64>(0, qint64(it->get<double>()) - offset);
            lyrics.lines.append({start, optionalText(*line, "value").trimmed()});
        }
        // The sort is stable so that lines with the same start keep the server's order, also those
        // that the offset has pushed to 0. Plain lyrics are left alone, as their order is their
        // only sequence.
        if (lyrics.synced)
            std::stable_sort(lyrics.lines.begin(), lyrics.lines.end(),
                             [](const LyricLine& a, const LyricLine& b) { return a.startMs < b.startMs; });
        if (!lyrics.isEmpty()) found.append(std::move(lyrics));
    }
    for (const Lyrics& lyrics : found)
        if (lyrics.synced) return lyrics;
    return found.isEmpty() ? Lyrics{} : found.first();
}

// The text goes to the parser whether it is plain or LRC; a missing "value" reaches it as an empty
// string.
Lyrics readLyrics(const nlohmann::json& lyrics)
{
    if (!lyrics.is_object()) fail(QStringLiteral("the lyrics are not an object"));
    return LrcParser::parse(optionalText(lyrics, "value"));
}

QList<SongPtr> readSongs(const nlohmann::json& parent, const char* member)
{
    QList<SongPtr> songs;
    for (const nlohmann::json* child : elements(parent, member)) songs.append(readSong(*child));
    return songs;
}

// Reads one playlist with its songs from "entry". A missing name or entry list gives an empty one,
// while a missing id throws.
PlaylistPtr readPlaylist(const nlohmann::json& playlist)
{
    if (!playlist.is_object()) fail(QStringLiteral("a playlist is not an object"));
    return std::make_shared<const Playlist>(requiredId(playlist), optionalText(playlist, "name"),
                                            QString::fromLatin1(kRootFolderId), readSongs(playlist, "entry"));
}

// Puts the playlists flat into a single root folder, with no subfolders. Their song lists are left
// empty even if the answer has entries; readPlaylist is the one that fills them.
PlaylistFolderPtr readPlaylists(const nlohmann::json& playlists)
{
    QList<PlaylistPtr> list;
    for (const nlohmann::json* playlist : elements(playlists, "playlist")) {
        list.append(std::make_shared<const Playlist>(requiredId(*playlist), optionalText(*playlist, "name"),
                                                     QString::fromLatin1(kRootFolderId), QList<SongPtr>{}));
    }
    return std::make_shared<const PlaylistFolder>(QString::fromLatin1(kRootFolderId), QString(),
                                                  QList<PlaylistFolderPtr>{}, std::move(list));
}

// Uses the same folder id as the root from readPlaylists, so the two can stand in for each other.
PlaylistFolderPtr emptyRoot()
{
    return std::make_shared<const PlaylistFolder>(QString::fromLatin1(kRootFolderId), QString(),
                                                  QList<PlaylistFolderPtr>{}, QList<PlaylistPtr>{});
}

// The letter comes from the caller, because it belongs to the index group around the artist and
// not to the artist's own object.
ArtistPtr readArtist(const nlohmann::json& artist, const QString& indexLetter)
{
    if (!artist.is_object()) fail(QStringLiteral("an artist is not an object"));
    auto out = std::make_shared<Artist>();
    out->id = requiredId(artist);
    out->name = requiredName(artist, "an artist");
    out->albumCount = optionalNumber(artist, "albumCount");
    out->coverArt = optionalId(artist, "coverArt");
    out->indexLetter = indexLetter;
    out->starred = isStarred(artist);
    out->rating = optionalNumber(artist, "userRating");
    return out;
}

// The title is used only when the "name" key is absent and "title" is there. A "name" that is null
// still counts as present, so requiredName throws; so does an album with neither key.
AlbumPtr readAlbum(const nlohmann::json& album)
{
    if (!album.is_object()) fail(QStringLiteral("an album is not an object"));
    auto out = std::make_shared<Album>();
    out->id = requiredId(album);
    // Older servers name an album by its "title".
    out->name = album.contains("name") || !album.contains("title") ? requiredName(album, "an album")
                                                                   : optionalText(album, "title");
    out->artist = optionalText(album, "artist");
    out->artistId = optionalId(album, "artistId");
    out->coverArt = optionalId(album, "coverArt");
    out->genre = optionalText(album, "genre");
    out->year = optionalNumber(album, "year");
    out->songCount = optionalNumber(album, "songCount");
    out->durationSeconds = optionalNumber(album, "duration");
    out->starred = isStarred(album);
    out->rating = optionalNumber(album, "userRating");
    return out;
}

// readSong comes first because it throws unless child is an object with an id and a title; the
// fields after it are read from a checked object.
TrackPtr readTrack(const nlohmann::json& child)
{
    auto out = std::make_shared<Track>();
    out->song = readSong(child);
    out->albumId = optionalId(child, "albumId");
    out->artistId = optionalId(child, "artistId");
    out->track = optionalNumber(child, "track");
    out->disc = optionalNumber(child, "discNumber");
    out->durationSeconds = optionalNumber(child, "duration");
    out->year = optionalNumber(child, "year");
    out->genre = optionalText(child, "genre");
    out->suffix = optionalText(child, "suffix");
    out->starred = isStarred(child);
    out->rating = optionalNumber(child, "userRating");
    return out;
}

QList<TrackPtr> readTracks(const nlohmann::json& parent, const char* member)
{
    QList<TrackPtr> tracks;
    for (const nlohmann::json* child : elements(parent, member)) tracks.append(readTrack(*child));
    return tracks;
}

// Flattens the groups into one list in the server's order, with the group's name kept on each
// artist: a group "A" with two artists gives two entries with indexLetter "A". A group without
// artists adds nothing.
ArtistIndex readArtistIndex(const nlohmann::json& artists)
{
    ArtistIndex out;
    for (const nlohmann::json* index : elements(artists, "index")) {
        const QString letter = optionalText(*index, "name");
        for (const nlohmann::json* artist : elements(*index, "artist")) out.artists.append(readArtist(*artist, letter));
    }
    out.ignoredArticles = optionalText(artists, "ignoredArticles");
    return out;
}

// The same object is both the artist and the holder of its albums. The artist has no index letter
// here, as there is no group to take it from.
ArtistPage readArtistPage(const nlohmann::json& artist)
{
    ArtistPage out;
    out.artist = readArtist(artist);
    for (const nlohmann::json* album : elements(artist, "album")) out.albums.append(readAlbum(*album));
    return out;
}

// Tracks come from the album object's own "song" member; without it the page has an album and no
// tracks.
AlbumPage readAlbumPage(const nlohmann::json& album)
{
    AlbumPage out;
    out.album = readAlbum(album);
    out.tracks = readTracks(album, "song");
    return out;
}

QList<AlbumPtr> readAlbumList(const nlohmann::json& list)
{
    QList<AlbumPtr> albums;
    for (const nlohmann::json* album : elements(list, "album")) albums.append(readAlbum(*album));
    return albums;
}

// A genre has its name under "value", not "name", and no id. Missing counts read as 0, but a
// missing name fails the whole list.
QList<Genre> readGenres(const nlohmann::json& genres)
{
    QList<Genre> out;
    for (const nlohmann::json* genre : elements(genres, "genre")) {
        const auto value = genre->find("value");
        if (value == genre->end() || !value->is_string()) fail(QStringLiteral("a genre has no name"));
        out.append({QString::fromStdString(value->get<std::string>()), optionalNumber(*genre, "albumCount"),
                    optionalNumber(*genre, "songCount")});
    }
    return out;
}

// The three lists are independent: a kind with nothing starred may be absent from the answer and
// gives an empty list.
Starred readStarred(const nlohmann::json& starred)
{
    Starred out;
    for (const nlohmann::json* artist : elements(starred, "artist")) out.artists.append(readArtist(*artist));
    for (const nlohmann::json* album : elements(starred, "album")) out.albums.append(readAlbum(*album));
    out.tracks = readTracks(starred, "song");
    return out;
}

// Takes artists and albums only; a "song" member in the result is not read.
SearchFindings readFindings(const nlohmann::json& result)
{
    SearchFindings out;
    for (const nlohmann::json* artist : elements(result, "artist")) out.artists.append(readArtist(*artist));
    for (const nlohmann::json* album : elements(result, "album")) out.albums.append(readAlbum(*album));
    return out;
}

} // namespace subsonic
