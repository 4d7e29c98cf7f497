// Reading and writing the catalogue records: Song, RemoteFile, Playlist, PlaylistFolder.
#include "model/playlist.h"
#include "model/playlist_folder.h"
#include "model/record_json.h"
#include "model/record_text_reader.h"
#include "model/remote_file.h"
#include "model/song.h"

#include "service/http/http_client.h"

#include <QRandomGenerator>
#include <QTest>

#include <nlohmann/json.hpp>

#include <functional>

using nlohmann::json;

namespace {
// Feeds JSON texts to the record types and checks what they make of them: fields, shape faults,
// written JSON and QVariant maps. The later tests run one text through two readers, one that
// parses a whole document and then builds records from it, and one that goes from text to records
// directly. readBoth calls both, outcome turns each result or exception into a comparable Outcome,
// and the tests demand that the two agree, first on a table of chosen texts, then on thousands of
// randomly damaged ones. The damage comes from a fixed seed, so a failure can be reproduced.
json parse(const char* text) { return json::parse(text); }

// What a reader made of a text: the records written back, or the kind of failure.
enum class Reading { Records, Shape, Syntax };
// Equality covers both members, so two shape faults are equal only when their messages are the
// same. A syntax failure leaves detail empty, which lets the two parsers word such errors
// differently and still compare equal.
struct Outcome {
    Reading reading;
    std::string detail; // the records as JSON, or the shape fault's message

    bool operator==(const Outcome&) const = default;
};
const char* name(Reading r) { return r == Reading::Records ? "records" : r == Reading::Shape ? "shape" : "syntax"; }

// Runs one reader and sorts the result by the exception that comes out of it. The
// RecordFormatError handler has to stand before the general one: handlers are tried in order, and
// std::exception first would swallow any shape fault that derives from it and report it as Syntax.
template <typename Read>
Outcome outcome(Read read)
{
    try {
        return {Reading::Records, read()};
    } catch (const RecordFormatError& e) {
        return {Reading::Shape, e.what()};
    } catch (const std::exception&) { // parse errors, overflow, nesting
        // The parser's own message is dropped on purpose, since only the kind of failure is
        // compared.
        return {Reading::Syntax, {}};
    }
}

// The same text through the document reader (parseJsonBody + fromJson) and the text reader.
std::pair<Outcome, Outcome> readBoth(const QByteArray& text, bool playlist)
{
    // The records are written back and dumped, so the comparison takes in each field that toJson
    // writes, as one string. The document reader's outcome is first in the pair and the text
    // reader's second; callers unpack them by position.
    if (playlist)
        return {outcome([&] { return Playlist::fromJson(parseJsonBody(text))->toJson().dump(); }),
                outcome([&] { return record_text::readPlaylist(text)->toJson().dump(); })};
    return {outcome([&] { return PlaylistFolder::fromJson(parseJsonBody(text))->toJson().dump(); }),
            outcome([&] { return record_text::readPlaylistFolder(text)->toJson().dump(); })};
}

// A complete song with keys the tests never ask for, such as Extra and Year, and an artist whose
// ID comes after its Name. The second file has no Size, and the song must still be read. Several
// tests paste this text into a larger playlist or folder.
const char* kSong = R"({"ID":"s1","Title":"Song One","Extra":1,
    "Album":{"ID":"a1","Title":"Album One","Year":1999,"Artist":{"Name":"Artist One","ID":"x"}},
    "SongFiles":[{"ID":"f1","Format":"flac","Size":10},{"ID":"f2","Format":"mp3"}]})";
} // namespace

class TestRecords : public QObject {
    Q_OBJECT
private slots:
    // Album.Title, Album.ID and Album.Artist.Name end up as albumTitle, albumId and artist on the
    // song itself, so no album object has to be followed afterwards.
    void readsSongFlatteningTheAlbum()
    {
        const SongPtr song = Song::fromJson(parse(kSong));
        QCOMPARE(song->id, QStringLiteral("s1"));
        QCOMPARE(song->title, QStringLiteral("Song One"));
        QCOMPARE(song->artist, QStringLiteral("Artist One"));
        QCOMPARE(song->albumTitle, QStringLiteral("Album One"));
        QCOMPARE(song->albumId, QStringLiteral("a1"));
        QCOMPARE(song->songFiles.size(), 2);
        QCOMPARE(song->songFiles[0]->id, QStringLiteral("f1"));
        QCOMPARE(song->songFiles[0]->format, QStringLiteral("flac"));
        QCOMPARE(song->songFiles[1]->format, QStringLiteral("mp3"));

        // SongFiles is the one list here that may be absent: the song is read and its list is
        // empty. Album, Title and the artist's Name are required, as rejectsWrongShapes shows.
        const SongPtr bare =
            Song::fromJson(parse(R"({"ID":"s","Title":"t","Album":{"ID":"a","Title":"b","Artist":{"Name":"n"}}})"));
        QVERIFY(bare->songFiles.isEmpty());
    }

    // A list that is missing, null or [] must give the same empty list. Each row holds one folder
    // text and one playlist text, and the null row also sets PlaylistFolderID to null, which has
    // to read as no value.
    void readsMinimalAndNullLists_data()
    {
        QTest::addColumn<QByteArray>("folderJson");
        QTest::addColumn<QByteArray>("playlistJson");
        QTest::newRow("missing") << QByteArray(R"({"ID":"r","Name":"root"})")
                                 << QByteArray(R"({"ID":"p","Name":"list"})");
        QTest::newRow("null") << QByteArray(R"({"ID":"r","Name":"root","Folders":null,"Playlists":null})")
                              << QByteArray(R"({"ID":"p","Name":"list","Songs":null,"PlaylistFolderID":null})");
        QTest::newRow("empty") << QByteArray(R"({"ID":"r","Name":"root","Folders":[],"Playlists":[]})")
                               << QByteArray(R"({"ID":"p","Name":"list","Songs":[]})");
    }
    void readsMinimalAndNullLists()
    {
        QFETCH(QByteArray, folderJson);
        QFETCH(QByteArray, playlistJson);
        const PlaylistFolderPtr folder = PlaylistFolder::fromJson(json::parse(folderJson.constData()));
        QCOMPARE(folder->id, QStringLiteral("r"));
        QCOMPARE(folder->name, QStringLiteral("root"));
        QVERIFY(folder->folders.isEmpty());
        QVERIFY(folder->playlists.isEmpty());
        const PlaylistPtr playlist = Playlist::fromJson(json::parse(playlistJson.constData()));
        QCOMPARE(playlist->name, QStringLiteral("list"));
        QVERIFY(playlist->songs.isEmpty());
        // No row gives a folder id, so the optional must be unset, not an empty string.
        QVERIFY(!playlist->playlistFolderId.has_value());
    }

    void readsPlaylistWithFolderIdAndSongs()
    {
        // The joined std::string is a temporary that lives until the end of the full expression,
        // so the pointer from c_str() stays valid while parse runs.
        const PlaylistPtr playlist = Playlist::fromJson(
            parse((std::string(R"({"ID":"p","Name":"n","PlaylistFolderID":"f","Songs":[)") + kSong + "]}").c_str()));
        QCOMPARE(playlist->playlistFolderId, std::optional<QString>(QStringLiteral("f")));
        QCOMPARE(playlist->songs.size(), 1);
        QCOMPARE(playlist->songs[0]->artist, QStringLiteral("Artist One"));
    }

    // Anything but the expected shape fails the record, and a bad element fails everything
    // that holds it.
    void rejectsWrongShapes_data()
    {
        // reader selects the fromJson to call, and mentions is a piece of text the fault's message
        // must contain. Key names are given with their quotes, so "Name" has to appear as a quoted
        // key and not merely as a word in the message.
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("mentions");
        const QString song = QStringLiteral("song"), playlist = QStringLiteral("playlist"),
                      folder = QStringLiteral("folder"), file = QStringLiteral("file");
        QTest::newRow("song without Album")
            << song << QByteArray(R"({"ID":"s","Title":"t"})") << QByteArray("\"Album\"");
        QTest::newRow("song with null Album")
            << song << QByteArray(R"({"ID":"s","Title":"t","Album":null})") << QByteArray("\"Album\"");
        QTest::newRow("album without Artist")
            << song << QByteArray(R"({"ID":"s","Title":"t","Album":{"ID":"a","Title":"b"}})")
            << QByteArray("\"Artist\"");
        QTest::newRow("artist without Name")
            << song << QByteArray(R"({"ID":"s","Title":"t","Album":{"ID":"a","Title":"b","Artist":{}}})")
            << QByteArray("\"Name\"");
        QTest::newRow("album without Title")
            << song << QByteArray(R"({"ID":"s","Title":"t","Album":{"ID":"a","Artist":{"Name":"n"}}})")
            << QByteArray("\"Title\"");
        QTest::newRow("file with numeric ID")
            << file << QByteArray(R"({"ID":42,"Format":"flac"})") << QByteArray("\"ID\"");
        QTest::newRow("file without Format") << file << QByteArray(R"({"ID":"42"})") << QByteArray("\"Format\"");
        // The fault lies in the file, not in the song: {"ID":"f"} has no Format, and the message
        // must name the inner key that is really missing.
        QTest::newRow("song with a bad file")
            << song
            << QByteArray(
                   R"({"ID":"s","Title":"t","Album":{"ID":"a","Title":"b","Artist":{"Name":"n"}},"SongFiles":[{"ID":"f"}]})")
            << QByteArray("\"Format\"");
        QTest::newRow("SongFiles not a list")
            << song
            << QByteArray(
                   R"({"ID":"s","Title":"t","Album":{"ID":"a","Title":"b","Artist":{"Name":"n"}},"SongFiles":{}})")
            << QByteArray("\"SongFiles\"");
        QTest::newRow("playlist with null Name")
            << playlist << QByteArray(R"({"ID":"p","Name":null})") << QByteArray("\"Name\"");
        QTest::newRow("playlist with numeric folder id")
            << playlist << QByteArray(R"({"ID":"p","Name":"n","PlaylistFolderID":7})")
            << QByteArray("\"PlaylistFolderID\"");
        QTest::newRow("playlist with a song without Artist")
            << playlist
            << QByteArray(R"({"ID":"p","Name":"n","Songs":[{"ID":"s","Title":"t","Album":{"ID":"a","Title":"b"}}]})")
            << QByteArray("\"Artist\"");
        // The bad element is a bare text in a list, with no key of its own, so the message is
        // checked for the word object, without quotes. The two rows with a wrong top level do the
        // same.
        QTest::newRow("song element not an object")
            << playlist << QByteArray(R"({"ID":"p","Name":"n","Songs":["s1"]})") << QByteArray("object");
        QTest::newRow("folder with numeric ID")
            << folder << QByteArray(R"({"ID":1,"Name":"n"})") << QByteArray("\"ID\"");
        QTest::newRow("folder without Name") << folder << QByteArray(R"({"ID":"r"})") << QByteArray("\"Name\"");
        QTest::newRow("Folders is a text")
            << folder << QByteArray(R"({"ID":"r","Name":"n","Folders":"x"})") << QByteArray("\"Folders\"");
        // The fault sits three folders down, in the second playlist of folder b. Its sibling p is
        // fine, as are r, a and b, yet the whole tree must be refused and Name reported.
        QTest::newRow("bad playlist deep in the tree")
            << folder
            << QByteArray(R"({"ID":"r","Name":"n","Folders":[{"ID":"a","Name":"a","Folders":[{"ID":"b","Name":"b",
                 "Playlists":[{"ID":"p","Name":"ok"},{"ID":"q"}]}]}]})")
            << QByteArray("\"Name\"");
        QTest::newRow("tree is an array") << folder << QByteArray(R"([{"ID":"r","Name":"n"}])") << QByteArray("object");
        QTest::newRow("tree is null") << folder << QByteArray("null") << QByteArray("object");
    }
    void rejectsWrongShapes()
    {
        QFETCH(QString, reader);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, mentions);
        const json value = json::parse(text.constData());
        // Maps the reader column to a call. The lambdas drop the record they build, because only
        // the exception matters here.
        const std::map<QString, std::function<void()>> readers{
            {QStringLiteral("song"), [&] { Song::fromJson(value); }},
            {QStringLiteral("file"), [&] { RemoteFile::fromJson(value); }},
            {QStringLiteral("playlist"), [&] { Playlist::fromJson(value); }},
            {QStringLiteral("folder"), [&] { PlaylistFolder::fromJson(value); }},
        };
        try {
            // at() throws std::out_of_range for an unknown reader name. The handler below does not
            // catch that, so a misspelt row fails instead of passing.
            readers.at(reader)();
            QFAIL("the record was read");
        } catch (const RecordFormatError& e) {
            QVERIFY2(QByteArray(e.what()).contains(mentions), e.what());
        }
    }

    void readsDeepTreeCompletelyInOrderIgnoringExtraKeys()
    {
        // Five levels; each level has two folders and two playlists, with unknown keys around.
        std::function<json(int, const std::string&)> level = [&](int depth, const std::string& prefix) {
            // The json library turns a braced list of pairs that begin with a string into an
            // object, so this is a folder object, and Meta is an object inside it. Colour and Meta
            // are the unknown keys to be skipped.
            json folder = {{"ID", prefix}, {"Name", "Folder " + prefix}, {"Colour", "red"}, {"Meta", {{"x", 1}}}};
            folder["Playlists"] = json::array({{{"ID", prefix + "/p0"}, {"Name", "P0"}, {"Owner", 3}},
                                               {{"ID", prefix + "/p1"}, {"Name", "P1"}, {"Songs", json::array()}}});
            // Set before the depth check, so the deepest folders carry an empty list instead of
            // lacking the key.
            folder["Folders"] = json::array();
            if (depth > 0)
                for (int i = 0; i < 2; ++i)
                    folder["Folders"].push_back(level(depth - 1, prefix + "/" + std::to_string(i)));
            return folder;
        };
        const PlaylistFolderPtr root = PlaylistFolder::fromJson(level(5, "r"));

        int folders = 0, playlists = 0;
        // A std::function is needed because the lambda calls itself. A failing QCOMPARE returns
        // from this lambda only, so the walk may go on with other folders while the test is
        // already marked as failed. The size checks come before the indexing and keep it in range.
        std::function<void(const PlaylistFolderPtr&, int)> walk = [&](const PlaylistFolderPtr& f, int depth) {
            ++folders;
            playlists += int(f->playlists.size());
            // Each folder's id is its path from the root, as in r/1/0, and its name is built from
            // the same path. A folder attached in the wrong place or out of order therefore shows
            // up here or in the child check below.
            QCOMPARE(f->name, QStringLiteral("Folder ") + f->id);
            QCOMPARE(f->playlists.size(), 2);
            QCOMPARE(f->playlists[0]->id, f->id + QStringLiteral("/p0"));
            QCOMPARE(f->playlists[1]->id, f->id + QStringLiteral("/p1"));
            QCOMPARE(f->folders.size(), depth > 0 ? 2 : 0);
            for (int i = 0; i < f->folders.size(); ++i) {
                QCOMPARE(f->folders[i]->id, f->id + QLatin1Char('/') + QString::number(i));
                walk(f->folders[i], depth - 1);
            }
        };
        walk(root, 5);
        // Depth 5 gives the root and five generations under it: 1 + 2 + 4 + 8 + 16 + 32 = 63
        // folders. With two playlists in each, that makes 126.
        QCOMPARE(folders, 63);
        QCOMPARE(playlists, 126);

        // The search goes down through the tree: this id is three levels below the root. The
        // folder it starts from is a candidate too, and an unknown id gives a null pointer.
        const PlaylistFolderPtr found = PlaylistFolder::find(root, QStringLiteral("r/1/0/1"));
        QVERIFY(found);
        QCOMPARE(found->name, QStringLiteral("Folder r/1/0/1"));
        QCOMPARE(PlaylistFolder::find(root, QStringLiteral("r")), root);
        QVERIFY(!PlaylistFolder::find(root, QStringLiteral("nowhere")));
    }

    void writersUseTheReadersKeysAndReadBack()
    {
        const json text = parse((std::string(R"({"ID":"r","Name":"root","Folders":[{"ID":"f","Name":"sub",
            "Playlists":[{"ID":"p","Name":"list","PlaylistFolderID":"f","Songs":[)") +
                                 kSong +
                                 "]}]}],"
                                 R"("Playlists":[{"ID":"q","Name":"top"}]})")
                                    .c_str());
        const PlaylistFolderPtr root = PlaylistFolder::fromJson(text);
        // ordered_json keeps keys in the order they were written, where plain json sorts them. The
        // checks of key order below depend on that.
        const nlohmann::ordered_json written = root->toJson();

        std::vector<std::string> keys;
        for (const auto& item : written.items()) keys.push_back(item.key());
        // The vector is wrapped in parentheses because the preprocessor would otherwise split the
        // macro argument at the commas inside the braces. This check also proves that Playlists
        // exists before the const operator[] below asks for it; on a const object a missing key is
        // not allowed there.
        QVERIFY(keys == (std::vector<std::string>{"ID", "Name", "Folders", "Playlists"}));
        keys.clear();
        for (const auto& item : written["Playlists"][0].items()) keys.push_back(item.key());
        QVERIFY(keys == (std::vector<std::string>{"ID", "Name", "PlaylistFolderID", "Songs"}));
        // Playlist q was read without a PlaylistFolderID, and the writer still puts the key out,
        // as null.
        QVERIFY(written["Playlists"][0]["PlaylistFolderID"].is_null());

        const PlaylistFolderPtr again = PlaylistFolder::fromJson(json::parse(written.dump()));
        // Both sides are parsed into plain json first, so the comparison is by content and does
        // not depend on key order.
        QVERIFY(json::parse(again->toJson().dump()) == json::parse(written.dump()));
        const SongPtr song = again->folders[0]->playlists[0]->songs[0];
        QCOMPARE(song->artist, QStringLiteral("Artist One"));
        QCOMPARE(song->songFiles[1]->format, QStringLiteral("mp3"));
        QCOMPARE(again->folders[0]->playlists[0]->playlistFolderId, std::optional<QString>(QStringLiteral("f")));
    }

    // A folder's variant gives the number of its folders and playlists in place of the lists, so
    // turning a large tree into variants does not copy everything below it. A song's variant does
    // carry its files.
    void variantsAreShallowForFolders()
    {
        const PlaylistFolderPtr root = PlaylistFolder::fromJson(parse(
            R"({"ID":"r","Name":"root","Folders":[{"ID":"f","Name":"sub"}],"Playlists":[{"ID":"p","Name":"a"},{"ID":"q","Name":"b"}]})"));
        const QVariantMap map = root->toVariant();
        QCOMPARE(map.value(QStringLiteral("id")).toString(), QStringLiteral("r"));
        QCOMPARE(map.value(QStringLiteral("folderCount")).toInt(), 1);
        QCOMPARE(map.value(QStringLiteral("playlistCount")).toInt(), 2);
        QVERIFY(!map.contains(QStringLiteral("folders")));

        const QVariantMap playlist = root->playlists[0]->toVariant();
        QVERIFY(playlist.value(QStringLiteral("playlistFolderId")).isNull());
        const QVariantMap song = Song::fromJson(parse(kSong))->toVariant();
        QCOMPARE(song.value(QStringLiteral("albumId")).toString(), QStringLiteral("a1"));
        QCOMPARE(song.value(QStringLiteral("songFiles")).toList().size(), 2);
    }

    // The text reader accepts and rejects exactly what the document reader does, builds the
    // same records, and names the same shape faults.
    void textReaderAgreesWithDocumentReader_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("playlist");
        // Held as a QByteArray so that the + in the row below joins strings; two plain literals
        // and a char pointer could not be added.
        const QByteArray song = kSong;
        // A literal passed here becomes a QByteArray that ends at its first NUL. Rows with a NUL
        // byte must therefore build the QByteArray themselves, with an explicit length.
        const auto folder = [&](const char* name, QByteArray text) { QTest::newRow(name) << text << false; };
        const auto playlist = [&](const char* name, QByteArray text) { QTest::newRow(name) << text << true; };
        // Records and shapes.
        folder("minimal", R"({"ID":"r","Name":"root"})");
        folder("null lists", R"({"ID":"r","Name":"root","Folders":null,"Playlists":null})");
        folder(
            "nested",
            R"({"ID":"r","Name":"n","Folders":[{"ID":"a","Name":"a","Folders":[{"ID":"b","Name":"b","Playlists":[{"ID":"p","Name":"x","PlaylistFolderID":"b"}]}]}],"Playlists":[{"ID":"q","Name":"y"}]})");
        playlist("with songs", R"({"ID":"p","Name":"n","PlaylistFolderID":null,"Songs":[)" + song + "," + song + "]}");
        folder("extra keys of every kind",
               R"({"x":{"a":[1,2.5e3,-0.0,true,false,null,{"b":"\u00e9"}]},"ID":"r","y":[],"Name":"n","z":-12})");
        folder("escapes in values",
               "{\"ID\":\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\",\"Name\":\"\\u00e9\\u4e2d\\ud83c\\udfb5 é中🎵\"}");
        folder("escaped keys", R"({"I\u0044":"r","\u004eame":"n"})");
        // The first ID is a number and the first Folders list holds a broken folder, but good
        // values replace both. A reader that gave up at the first bad value would differ from one
        // that looks at the finished object.
        folder("repeated keys, last wins",
               R"({"ID":1,"ID":"r","Name":"n","Folders":[{"bad":1}],"Folders":null,"Name":"m"})");
        folder("repeated key, last is wrong", R"({"ID":"r","ID":null,"Name":"n"})");
        playlist(
            "repeated Album",
            R"({"ID":"p","Name":"n","Songs":[{"ID":"s","Title":"t","Album":{"ID":"a"},"Album":{"ID":"a","Title":"b","Artist":{"Name":"n"}}}]})");
        // The second Artist replaces the first as a whole. A reader that merged them would still
        // hold the Name "n" and accept the song.
        playlist(
            "repeated Artist, last empty",
            R"({"ID":"p","Name":"n","Songs":[{"ID":"s","Title":"t","Album":{"ID":"a","Title":"b","Artist":{"Name":"n"},"Artist":{}}}]})");
        folder("missing ID", R"({"Name":"n"})");
        folder("numeric ID", R"({"ID":7,"Name":"n"})");
        folder("Folders a text", R"({"ID":"r","Name":"n","Folders":"x"})");
        folder("Playlists an object", R"({"ID":"r","Name":"n","Playlists":{}})");
        folder("playlist element a number", R"({"ID":"r","Name":"n","Playlists":[{"ID":"p","Name":"x"},3]})");
        folder("bad playlist deep",
               R"({"ID":"r","Name":"n","Folders":[{"ID":"a","Name":"a","Playlists":[{"ID":"p"}]}]})");
        folder(
            "bad song deep",
            R"({"ID":"r","Name":"n","Playlists":[{"ID":"p","Name":"x","Songs":[{"ID":"s","Title":"t","Album":{"ID":"a","Title":"b","Artist":[]}}]}]})");
        playlist("folder id a number", R"({"ID":"p","Name":"n","PlaylistFolderID":1})");
        playlist("song without Album", R"({"ID":"p","Name":"n","Songs":[{"ID":"s","Title":"t"}]})");
        playlist("Album null", R"({"ID":"p","Name":"n","Songs":[{"ID":"s","Title":"t","Album":null}]})");
        playlist(
            "file without Format",
            R"({"ID":"p","Name":"n","Songs":[{"ID":"s","Title":"t","Album":{"ID":"a","Title":"b","Artist":{"Name":"n"}},"SongFiles":[{"ID":"f"}]}]})");
        folder("top-level array", R"([{"ID":"r","Name":"n"}])");
        folder("top-level text", R"("r")");
        // The ID is missing and stray text follows the object. The document reader parses the
        // whole text before it looks at shapes, so the syntax error wins there, and the text
        // reader may not report its shape fault until the rest has been parsed.
        folder("shape fault then bad syntax", R"({"Name":"n"} x)");
        // Syntax.
        folder("empty", "");
        folder("spaces", " \n\t ");
        folder("byte order mark", "\xEF\xBB\xBF{\"ID\":\"r\",\"Name\":\"n\"}");
        folder("half a byte order mark", "\xEF\xBB{\"ID\":\"r\",\"Name\":\"n\"}");
        folder("trailing comma", R"({"ID":"r","Name":"n",})");
        folder("trailing text", R"({"ID":"r","Name":"n"}{})");
        folder("single quotes", "{\x27ID\x27:\"r\",\"Name\":\"n\"}");
        folder("unquoted key", R"({ID:"r","Name":"n"})");
        folder("leading zero", R"({"ID":"r","Name":"n","x":01})");
        folder("bare point", R"({"ID":"r","Name":"n","x":1.})");
        // x is not a key of the record, but its number is still parsed. 1e999 is beyond the range
        // of a double, while 1e-999 in the next row is merely too small to represent.
        folder("number overflow", R"({"ID":"r","Name":"n","x":1e999})");
        folder("tiny number", R"({"ID":"r","Name":"n","x":1e-999})");
        folder("long integer", R"({"ID":"r","Name":"n","x":123456789012345678901234567890})");
        // A 1 with 400 zeros has no exponent, yet is as far out of a double's range as 1e400. The
        // 30 digits in the row above fit a double but no 64-bit integer.
        folder("huge integer", "{\"ID\":\"r\",\"Name\":\"n\",\"x\":1" + QByteArray(400, '0') + "}");
        folder("bad literal", R"({"ID":"r","Name":"n","x":tru})");
        folder("control character", "{\"ID\":\"r\t\",\"Name\":\"n\"}");
        folder("bad escape", R"({"ID":"r\q","Name":"n"})");
        folder("lone high surrogate", R"({"ID":"\ud83c","Name":"n"})");
        folder("lone low surrogate", R"({"ID":"\udfb5","Name":"n"})");
        // This escape is valid JSON and gives an ID of three characters with a NUL in the middle.
        // Handling it as a C string would cut it to "a".
        folder("NUL escape", R"({"ID":"a\u0000b","Name":"n"})");
        // C3 opens a two-byte sequence, but 28 is a plain parenthesis and cannot continue it. The
        // next rows are well formed in length but forbidden: C0 AF is a long spelling of a slash,
        // ED A0 80 is the surrogate U+D800, and F4 90 80 80 is U+110000.
        folder("invalid UTF-8", "{\"ID\":\"\xC3\x28\",\"Name\":\"n\"}");
        folder("overlong UTF-8", "{\"ID\":\"\xC0\xAF\",\"Name\":\"n\"}");
        folder("encoded surrogate", "{\"ID\":\"\xED\xA0\x80\",\"Name\":\"n\"}");
        folder("above U+10FFFF", "{\"ID\":\"\xF4\x90\x80\x80\",\"Name\":\"n\"}");
        folder("cut short", "{\"ID\":\"r\",\"Name\":\"n");
        // The text has 21 characters, so a length of 22 takes in the NUL after it. The next row
        // adds three more bytes for 25, and the last has its NUL between the two members.
        folder("NUL byte", QByteArray("{\"ID\":\"r\",\"Name\":\"n\"}\0", 22));
        folder("NUL byte, then more", QByteArray("{\"ID\":\"r\",\"Name\":\"n\"}\0xyz", 25));
        folder("NUL byte inside", QByteArray("{\"ID\":\"r\",\0\"Name\":\"n\"}", 22));
        QByteArray deep = R"({"ID":"r","Name":"n","x":)";
        // The outer object counts as a level, so 511 arrays inside it make 512 and 512 arrays make
        // 513.
        folder("512 levels", deep + QByteArray(511, '[') + QByteArray(511, ']') + "}");
        folder("513 levels", deep + QByteArray(512, '[') + QByteArray(512, ']') + "}");
    }
    void textReaderAgreesWithDocumentReader()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, playlist);
        const auto [document, direct] = readBoth(text, playlist);
        // Compares the detail as well as the kind, so the wording of shape faults must agree. All
        // four values go into one arg() call, which keeps a percent sign inside a detail from
        // being taken for a placeholder.
        QVERIFY2(
            direct == document,
            qPrintable(QStringLiteral("document: %1 %2, text reader: %3 %4")
                           .arg(QString::fromLatin1(name(document.reading)), QString::fromStdString(document.detail),
                                QString::fromLatin1(name(direct.reading)), QString::fromStdString(direct.detail))));
    }

    // Thousands of damaged copies of a rich tree: the two readers never disagree on whether a
    // text is read, and read it the same.
    void textReaderAgreesOnDamagedTexts()
    {
        // Mixes extra keys, null lists, escapes, raw multi-byte characters and a nested song, so
        // that damage can hit many kinds of token. The QByteArray copies the characters before the
        // temporary string is gone.
        const QByteArray base =
            (std::string(R"({"ID":"r","Name":"Root \u00e9","x":[1,-2.5e-3,true,null,{"k":"v"}],"Folders":[
            {"ID":"f","Name":"Sub","Folders":null,"Playlists":[{"ID":"p","Name":"P q","PlaylistFolderID":"f","Songs":[)") +
             kSong + R"(]}]}],"Playlists":[{"ID":"q","Name":"中🎵","PlaylistFolderID":null}]})")
                .c_str();
        // The undamaged text has to be readable; otherwise every copy would start out broken and
        // the comparison would say little.
        QCOMPARE(readBoth(base, false).first.reading, Reading::Records);
        // Mostly characters that mean something in JSON, in numbers, in true, false and null or in
        // the record keys, so that an edit often gives a near miss. The high bytes at the end
        // disturb the UTF-8.
        static const char kAlphabet[] = "{}[]\",:\\ 0123456789.eE+-tfnulraIDNm\x80\xC3\xA9\xED\xFF";
        const QByteArray alphabet(kAlphabet, sizeof kAlphabet - 1); // every character but the final NUL
        // The fixed seed gives the same texts on each run.
        QRandomGenerator random(20240611);
        // Counts of the document reader's outcomes. The conditional expression at the end of the
        // loop selects one of these three variables and adds to it.
        int read = 0, shape = 0, syntax = 0;
        for (int i = 0; i < 4000; ++i) {
            QByteArray text = base;
            // One to three edits for each copy, since bounded(n) stays below n. The edits work on
            // bytes, not characters, and may cut a multi-byte character in half.
            for (int edits = 1 + random.bounded(3); edits > 0; --edits) {
                // bounded needs a size above zero. That holds because three edits remove at most
                // 12 bytes, far fewer than the base has.
                const int at = random.bounded(int(text.size()));
                switch (random.bounded(4)) {
                case 0: text.remove(at, 1 + random.bounded(4)); break;
                case 1: text.insert(at, alphabet[random.bounded(int(alphabet.size()))]); break;
                case 2: text[at] = alphabet[random.bounded(int(alphabet.size()))]; break;
                // Copies 1 to 12 bytes from one place to another, which can repeat a key, a
                // bracket or part of a value. mid() clips at the end of the text.
                default: text.insert(at, text.mid(random.bounded(int(text.size())), 1 + random.bounded(12))); break;
                }
            }
            const auto [document, direct] = readBoth(text, false);
            // Shape messages are not compared here, unlike in the table test: a damaged text can
            // hold several faults. For texts that are read, the records must be identical.
            if (direct.reading != document.reading ||
                (direct.reading == Reading::Records && direct.detail != document.detail))
                QFAIL(qPrintable(QStringLiteral("readers disagree (document: %1, text reader: %2) on: %3")
                                     .arg(QString::fromLatin1(name(document.reading)),
                                          QString::fromLatin1(name(direct.reading)),
                                          QString::fromLatin1(text.toPercentEncoding()))));
            (document.reading == Reading::Records ? read : document.reading == Reading::Shape ? shape : syntax) += 1;
        }
        // The damage reached every outcome.
        QVERIFY(read > 50);
        QVERIFY(shape > 50);
        QVERIFY(syntax > 50);
    }
};

// Starts the tests with a QCoreApplication and no GUI. The moc output is included after it because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
