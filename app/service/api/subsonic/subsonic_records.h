#pragma once

#include "model/catalogue.h"
#include "model/playlist.h"
#include "model/playlist_folder.h"
#include "model/song.h"
#include "service/lyrics/lyrics.h"

#include <nlohmann/json.hpp>

// The client's records read from a Subsonic server's answers. Ids stay opaque text (numbers are
// written as text). A song's cover id is its "coverArt" (empty when it has none); its one file
// is the original, named by the song's id, with its "suffix" as the format. Throws
// RecordFormatError or std::exception on a shape that cannot be read.
namespace subsonic {

// The id of the one folder that holds a Subsonic user's playlists: the server has no folders.
inline constexpr const char* kRootFolderId = "subsonic-playlists";

SongPtr readSong(const nlohmann::json& child);
// getLyricsBySongId's "lyricsList": its first synced "structuredLyrics" with the "offset"
// applied (a positive offset shows the lines sooner), else its first plain one; none when
// the list is empty.
Lyrics readLyricsList(const nlohmann::json& list);
// getLyrics' "lyrics": its "value" read as LRC text (plain text stays plain); none when it has
// no value.
Lyrics readLyrics(const nlohmann::json& lyrics);
// A list of songs: a missing or null member is empty, one object alone is a list of one.
QList<SongPtr> readSongs(const nlohmann::json& parent, const char* member);
// "playlist" of getPlaylist: the playlist with its "entry" songs in playlist order.
PlaylistPtr readPlaylist(const nlohmann::json& playlist);
// "playlists" of getPlaylists: the root folder holding every playlist.
PlaylistFolderPtr readPlaylists(const nlohmann::json& playlists);
PlaylistFolderPtr emptyRoot();

// The catalogue, in the ID3 form of the API. Lists follow readSongs: missing or null is empty,
// one object alone is a list of one. Numbers are whole numbers when present; "starred" is a
// date text when present.
ArtistPtr readArtist(const nlohmann::json& artist, const QString& indexLetter = {});
AlbumPtr readAlbum(const nlohmann::json& album);
TrackPtr readTrack(const nlohmann::json& child);
QList<TrackPtr> readTracks(const nlohmann::json& parent, const char* member);
// "artists" of getArtists: the index's artists in its order, each with its index letter.
ArtistIndex readArtistIndex(const nlohmann::json& artists);
// "artist" of getArtist, with its "album" list.
ArtistPage readArtistPage(const nlohmann::json& artist);
// "album" of getAlbum, with its "song" list.
AlbumPage readAlbumPage(const nlohmann::json& album);
// "albumList2" of getAlbumList2.
QList<AlbumPtr> readAlbumList(const nlohmann::json& list);
// "genres" of getGenres.
QList<Genre> readGenres(const nlohmann::json& genres);
// "starred2" of getStarred2.
Starred readStarred(const nlohmann::json& starred);
// "searchResult3" of search3: its artists and albums.
SearchFindings readFindings(const nlohmann::json& result);

} // namespace subsonic
