#pragma once

#include "model/playlist.h"
#include "model/playlist_folder.h"

#include <QByteArrayView>

#include <stdexcept>

// The text given is not JSON (or nests deeper than 512 levels, the limit of parseJsonBody).
class JsonSyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads records straight from the text of a JSON answer in one pass, with no JSON document in
// between: the library tree of 10,000 playlists is read several times faster this way. It
// accepts exactly the texts that parseJsonBody followed by fromJson accepts and builds the
// same records (a repeated key counts with its last value, as in the document); a wrong shape
// raises RecordFormatError with the same message, a text that is not JSON raises
// JsonSyntaxError with a message of its own.
namespace record_text {
PlaylistFolderPtr readPlaylistFolder(QByteArrayView text);
PlaylistPtr readPlaylist(QByteArrayView text);
} // namespace record_text
