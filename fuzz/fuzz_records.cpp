// The catalogue readers on any text: the library tree and a playlist through both readers
// (parseJsonBody + fromJson, and the one-pass record_text reader), which must agree on every
// text, and the song and session readers on whatever parses as JSON.
#include "fuzz_support.h"

#include "model/playlist.h"
#include "model/playlist_folder.h"
#include "model/record_json.h"
#include "model/record_text_reader.h"
#include "model/song.h"
#include "model/user.h"
#include "service/http/http_client.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace {

enum class Reading { Records, Shape, Syntax };

struct Outcome {
    Reading reading;
    std::string detail; // the records written back as JSON, or the shape fault's message
};

const char* name(Reading r) { return r == Reading::Records ? "records" : r == Reading::Shape ? "shape" : "syntax"; }

// The document reader: a text that does not parse is a syntax fault; after parsing, only
// RecordFormatError may come out of fromJson (anything else escapes and stops the run).
template <typename Read>
Outcome viaDocument(const QByteArray& text, Read read)
{
    nlohmann::json document;
    try {
        document = parseJsonBody(text);
    } catch (const nlohmann::json::exception&) {
        return {Reading::Syntax, {}};
    } catch (const std::runtime_error&) { // nested too deeply
        return {Reading::Syntax, {}};
    }
    try {
        return {Reading::Records, read(document)->toJson().dump()};
    } catch (const RecordFormatError& e) {
        return {Reading::Shape, e.what()};
    }
}

template <typename Read>
Outcome viaText(const QByteArray& text, Read read)
{
    try {
        return {Reading::Records, read(text)->toJson().dump()};
    } catch (const RecordFormatError& e) {
        return {Reading::Shape, e.what()};
    } catch (const JsonSyntaxError&) {
        return {Reading::Syntax, {}};
    }
}

void agree(const Outcome& document, const Outcome& text, const char* record)
{
    FUZZ_CHECK(document.reading == text.reading && document.detail == text.detail,
               "%s: document reader %s %s, text reader %s %s", record, name(document.reading), document.detail.c_str(),
               name(text.reading), text.detail.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApplication(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    agree(viaDocument(text, [](const nlohmann::json& j) { return PlaylistFolder::fromJson(j); }),
          viaText(text, [](const QByteArray& t) { return record_text::readPlaylistFolder(t); }), "folder");
    agree(viaDocument(text, [](const nlohmann::json& j) { return Playlist::fromJson(j); }),
          viaText(text, [](const QByteArray& t) { return record_text::readPlaylist(t); }), "playlist");

    nlohmann::json document;
    try {
        document = parseJsonBody(text);
    } catch (const std::exception&) {
        return 0;
    }
    try {
        (void)Song::fromJson(document)->toVariant();
    } catch (const RecordFormatError&) {
    }
    try {
        (void)LoggedInUser::fromJson(document).toVariant();
    } catch (const nlohmann::json::type_error&) { // documented: a member of another type
    }
    if (const auto user = LoggedInUser::fromLoginAnswer(document)) {
        // The stored record reads back as the same user, without its token.
        const LoggedInUser again = LoggedInUser::fromJson(nlohmann::json::parse(user->recordText().toStdString()));
        FUZZ_CHECK(again.id == user->id && again.username == user->username && again.token.isEmpty(),
                   "session record does not read back");
    }
    return 0;
}
