// The readers of a Subsonic server's answers on any bytes: the envelope reader, as a success
// and as an error answer, the ping's description of the server, and the records read from
// whatever the envelope reader accepts (songs, a playlist, the list of playlists). Every failure must come as a Failure or a RecordFormatError, and every
// record read must survive the offline copy: written in the records' own JSON form, read back
// by the copy's reader, it is the same record.
#include "fuzz_support.h"

#include "model/playlist.h"
#include "model/playlist_folder.h"
#include "model/record_json.h"
#include "model/record_text_reader.h"
#include "model/song.h"
#include "service/api/status/server_kind.h"
#include "service/api/subsonic/subsonic_protocol.h"
#include "service/api/subsonic/subsonic_records.h"
#include "service/http/http_client.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace {

// The copy's reader gives back what was written.
void survivesTheCopy(const PlaylistPtr& playlist)
{
    const std::string written = playlist->toJson().dump();
    const std::string again = record_text::readPlaylist(QByteArray::fromStdString(written))->toJson().dump();
    FUZZ_CHECK(again == written, "playlist copy reads back as %s, written as %s", again.c_str(), written.c_str());
}

void survivesTheCopy(const PlaylistFolderPtr& root)
{
    const std::string written = root->toJson().dump();
    const std::string again = record_text::readPlaylistFolder(QByteArray::fromStdString(written))->toJson().dump();
    FUZZ_CHECK(again == written, "library copy reads back as %s, written as %s", again.c_str(), written.c_str());
}

// A song's one file is named by the song and carries a format only when the server gave one.
void checkSongs(const QList<SongPtr>& songs)
{
    for (const SongPtr& song : songs) {
        FUZZ_CHECK(song->songFiles.size() <= 1, "a song with %lld files",
                   static_cast<long long>(song->songFiles.size()));
        for (const RemoteFilePtr& file : song->songFiles)
            FUZZ_CHECK(file->id == song->id && !file->format.isEmpty(), "a song's file is not the song's");
        (void)song->toVariant();
    }
}

template <typename Read>
void readRecords(Read read)
{
    try {
        read();
    } catch (const RecordFormatError&) {
    } catch (const std::runtime_error&) { // an id that is neither text nor a whole number
    }
}

void readContent(const nlohmann::json& body)
{
    readRecords([&] {
        const auto result = body.find("searchResult3");
        if (result != body.end()) checkSongs(subsonic::readSongs(*result, "song"));
    });
    readRecords([&] {
        const auto playlist = body.find("playlist");
        if (playlist == body.end()) return;
        const PlaylistPtr read = subsonic::readPlaylist(*playlist);
        checkSongs(read->songs);
        survivesTheCopy(read);
    });
    readRecords([&] {
        const auto playlists = body.find("playlists");
        if (playlists != body.end()) survivesTheCopy(subsonic::readPlaylists(*playlists));
    });
    // Any member may be handed to the readers, as a broken server may put anything anywhere.
    readRecords([&] { checkSongs({subsonic::readSong(body)}); });
    readRecords([&] { survivesTheCopy(subsonic::readPlaylist(body)); });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApplication(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));

    HttpResponse response;
    response.status = 200;
    response.contentType = "application/json";
    response.body = body;
    const auto answer = subsonic::readAnswer(HttpResult(response));
    if (const auto* failure = std::get_if<subsonic::Failure>(&answer)) {
        FUZZ_CHECK(!failure->message.isEmpty(), "a failure without a message");
    } else {
        const nlohmann::json& content = std::get<nlohmann::json>(answer);
        FUZZ_CHECK(content.is_object(), "an accepted answer is not an object");
        (void)subsonic::announces(content, "apiKeyAuthentication");
        readContent(content);
    }

    // The same body as the answer to a ping: a description has a version, which is compared
    // with the versions the client knows.
    if (const auto described = subsonic::readPing(HttpResult(response))) {
        FUZZ_CHECK(described->kind == ServerKind::Subsonic && !described->apiVersion.isEmpty(), "an empty description");
        (void)described->versionText();
        (void)described->acceptsTokens();
        (void)subsonic::commonParameters(described->apiVersion);
    }

    // The same body as the body of a refusal: never a success.
    HttpError error;
    error.status = 500;
    error.message = QStringLiteral("The server answered with status 500 (server error)");
    error.body = body;
    const auto refused = subsonic::readAnswer(HttpResult(error));
    const auto* failure = std::get_if<subsonic::Failure>(&refused);
    FUZZ_CHECK(failure && !failure->message.isEmpty(), "an error status read as a success");
    return 0;
}
