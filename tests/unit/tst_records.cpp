// Reading and writing the catalogue records: Song, RemoteFile, Playlist, PlaylistFolder.
#include "model/playlist.h"
#include "model/playlist_folder.h"
#include "model/record_json.h"
#include "model/remote_file.h"
#include "model/song.h"

#include <QTest>

#include <nlohmann/json.hpp>

#include <functional>

using nlohmann::json;

namespace {
json parse(const char* text) { return json::parse(text); }

const char* kSong = R"({"ID":"s1","Title":"Song One","Extra":1,
    "Album":{"ID":"a1","Title":"Album One","Year":1999,"Artist":{"Name":"Artist One","ID":"x"}},
    "SongFiles":[{"ID":"f1","Format":"flac","Size":10},{"ID":"f2","Format":"mp3"}]})";
} // namespace

class TestRecords : public QObject {
    Q_OBJECT
private slots:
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

        const SongPtr bare = Song::fromJson(parse(R"({"ID":"s","Title":"t","Album":{"ID":"a","Title":"b","Artist":{"Name":"n"}}})"));
        QVERIFY(bare->songFiles.isEmpty());
    }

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
        QVERIFY(!playlist->playlistFolderId.has_value());
    }

    void readsPlaylistWithFolderIdAndSongs()
    {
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
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("mentions");
        const QString song = QStringLiteral("song"), playlist = QStringLiteral("playlist"),
                      folder = QStringLiteral("folder"), file = QStringLiteral("file");
        QTest::newRow("song without Album") << song << QByteArray(R"({"ID":"s","Title":"t"})") << QByteArray("\"Album\"");
        QTest::newRow("song with null Album") << song << QByteArray(R"({"ID":"s","Title":"t","Album":null})") << QByteArray("\"Album\"");
        QTest::newRow("album without Artist")
            << song << QByteArray(R"({"ID":"s","Title":"t","Album":{"ID":"a","Title":"b"}})") << QByteArray("\"Artist\"");
        QTest::newRow("artist without Name")
            << song << QByteArray(R"({"ID":"s","Title":"t","Album":{"ID":"a","Title":"b","Artist":{}}})") << QByteArray("\"Name\"");
        QTest::newRow("album without Title")
            << song << QByteArray(R"({"ID":"s","Title":"t","Album":{"ID":"a","Artist":{"Name":"n"}}})") << QByteArray("\"Title\"");
        QTest::newRow("file with numeric ID") << file << QByteArray(R"({"ID":42,"Format":"flac"})") << QByteArray("\"ID\"");
        QTest::newRow("file without Format") << file << QByteArray(R"({"ID":"42"})") << QByteArray("\"Format\"");
        QTest::newRow("song with a bad file")
            << song << QByteArray(R"({"ID":"s","Title":"t","Album":{"ID":"a","Title":"b","Artist":{"Name":"n"}},"SongFiles":[{"ID":"f"}]})")
            << QByteArray("\"Format\"");
        QTest::newRow("SongFiles not a list")
            << song << QByteArray(R"({"ID":"s","Title":"t","Album":{"ID":"a","Title":"b","Artist":{"Name":"n"}},"SongFiles":{}})")
            << QByteArray("\"SongFiles\"");
        QTest::newRow("playlist with null Name") << playlist << QByteArray(R"({"ID":"p","Name":null})") << QByteArray("\"Name\"");
        QTest::newRow("playlist with numeric folder id")
            << playlist << QByteArray(R"({"ID":"p","Name":"n","PlaylistFolderID":7})") << QByteArray("\"PlaylistFolderID\"");
        QTest::newRow("playlist with a song without Artist")
            << playlist << QByteArray(R"({"ID":"p","Name":"n","Songs":[{"ID":"s","Title":"t","Album":{"ID":"a","Title":"b"}}]})")
            << QByteArray("\"Artist\"");
        QTest::newRow("song element not an object") << playlist << QByteArray(R"({"ID":"p","Name":"n","Songs":["s1"]})") << QByteArray("object");
        QTest::newRow("folder with numeric ID") << folder << QByteArray(R"({"ID":1,"Name":"n"})") << QByteArray("\"ID\"");
        QTest::newRow("folder without Name") << folder << QByteArray(R"({"ID":"r"})") << QByteArray("\"Name\"");
        QTest::newRow("Folders is a text") << folder << QByteArray(R"({"ID":"r","Name":"n","Folders":"x"})") << QByteArray("\"Folders\"");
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
        const std::map<QString, std::function<void()>> readers{
            {QStringLiteral("song"), [&] { Song::fromJson(value); }},
            {QStringLiteral("file"), [&] { RemoteFile::fromJson(value); }},
            {QStringLiteral("playlist"), [&] { Playlist::fromJson(value); }},
            {QStringLiteral("folder"), [&] { PlaylistFolder::fromJson(value); }},
        };
        try {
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
            json folder = {{"ID", prefix}, {"Name", "Folder " + prefix}, {"Colour", "red"}, {"Meta", {{"x", 1}}}};
            folder["Playlists"] = json::array({{{"ID", prefix + "/p0"}, {"Name", "P0"}, {"Owner", 3}},
                                               {{"ID", prefix + "/p1"}, {"Name", "P1"}, {"Songs", json::array()}}});
            folder["Folders"] = json::array();
            if (depth > 0)
                for (int i = 0; i < 2; ++i) folder["Folders"].push_back(level(depth - 1, prefix + "/" + std::to_string(i)));
            return folder;
        };
        const PlaylistFolderPtr root = PlaylistFolder::fromJson(level(5, "r"));

        int folders = 0, playlists = 0;
        std::function<void(const PlaylistFolderPtr&, int)> walk = [&](const PlaylistFolderPtr& f, int depth) {
            ++folders;
            playlists += int(f->playlists.size());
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
        QCOMPARE(folders, 63);
        QCOMPARE(playlists, 126);

        const PlaylistFolderPtr found = PlaylistFolder::find(root, QStringLiteral("r/1/0/1"));
        QVERIFY(found);
        QCOMPARE(found->name, QStringLiteral("Folder r/1/0/1"));
        QCOMPARE(PlaylistFolder::find(root, QStringLiteral("r")), root);
        QVERIFY(!PlaylistFolder::find(root, QStringLiteral("nowhere")));
    }

    void writersUseTheReadersKeysAndReadBack()
    {
        const json text = parse((std::string(R"({"ID":"r","Name":"root","Folders":[{"ID":"f","Name":"sub",
            "Playlists":[{"ID":"p","Name":"list","PlaylistFolderID":"f","Songs":[)") + kSong + "]}]}],"
            R"("Playlists":[{"ID":"q","Name":"top"}]})").c_str());
        const PlaylistFolderPtr root = PlaylistFolder::fromJson(text);
        const nlohmann::ordered_json written = root->toJson();

        std::vector<std::string> keys;
        for (const auto& item : written.items()) keys.push_back(item.key());
        QVERIFY(keys == (std::vector<std::string>{"ID", "Name", "Folders", "Playlists"}));
        keys.clear();
        for (const auto& item : written["Playlists"][0].items()) keys.push_back(item.key());
        QVERIFY(keys == (std::vector<std::string>{"ID", "Name", "PlaylistFolderID", "Songs"}));
        QVERIFY(written["Playlists"][0]["PlaylistFolderID"].is_null());

        const PlaylistFolderPtr again = PlaylistFolder::fromJson(json::parse(written.dump()));
        QVERIFY(json::parse(again->toJson().dump()) == json::parse(written.dump()));
        const SongPtr song = again->folders[0]->playlists[0]->songs[0];
        QCOMPARE(song->artist, QStringLiteral("Artist One"));
        QCOMPARE(song->songFiles[1]->format, QStringLiteral("mp3"));
        QCOMPARE(again->folders[0]->playlists[0]->playlistFolderId, std::optional<QString>(QStringLiteral("f")));
    }

    void variantsAreShallowForFolders()
    {
        const PlaylistFolderPtr root = PlaylistFolder::fromJson(
            parse(R"({"ID":"r","Name":"root","Folders":[{"ID":"f","Name":"sub"}],"Playlists":[{"ID":"p","Name":"a"},{"ID":"q","Name":"b"}]})"));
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
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
