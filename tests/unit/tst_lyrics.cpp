// Where a song's lyrics come from, first found wins: a Subsonic server's getLyricsBySongId when
// it announces "songLyrics", else its getLyrics, then the song file's own tags (a FLAC with a
// "LYRICS" comment, an MP3 with "SYLT" and "USLT" frames); what was found is kept in the local
// library and shows while the server is out of reach. Over a scripted loopback server, real
// files tagged with TagLib and a real SQLite file.
#undef QT_NO_CAST_FROM_ASCII

#include "service/api/status/server_kind.h"
#include "service/api/subsonic/subsonic_catalogue_api.h"
#include "service/http/http_client.h"
#include "service/library/library_database.h"
#include "service/lyrics/file_lyrics.h"
#include "service/lyrics/lrc_parser.h"
#include "service/lyrics/lyrics_repository.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_repository.h"

#include "lyrics_values.h"
#include "tagged_audio.h"
#include "subsonic_answer.h"
#include "test_http_server.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <QtTest>

using Reply = TestHttpServer::Reply;
using Request = TestHttpServer::Request;

namespace {

// These constants are members that subsonicAnswer wraps into a full reply. Here the unsynced entry
// comes first and the synced one has its lines out of order, so the expected result shows both the
// choice and the sorting. The offset is subtracted: 1100 - 100 = 1000 and 2100 - 100 = 2000.
const QByteArray kStructured = R"("lyricsList":{"structuredLyrics":[
    {"lang":"xxx","synced":false,"line":[{"value":"plain from the server"}]},
    {"lang":"eng","offset":100,"synced":true,"line":[{"start":2100,"value":"two"},{"start":1100,"value":"one"}]}]})";
const QByteArray kNoStructured = R"("lyricsList":{})";
// In the raw string "\n" is a JSON escape, which turns into a real line break only when the reply
// is parsed.
const QByteArray kLrcText =
    R"("lyrics":{"artist":"Someone","title":"Song","value":"[ar:Someone]\n[00:01.00]lrc one\n[00:02.50]lrc two"})";
// The member is there but has no text, unlike kNoMember below, where it is absent; both have to
// count as no lyrics.
const QByteArray kNoText = R"("lyrics":{})";
// Supysonic leaves the member out when it has nothing.
const QByteArray kNoMember = R"("type":"supysonic")";

// The language stays empty unless given, as for LRC text, which the parser returns without one.
Lyrics synced(QList<LyricLine> lines, QString language = {})
{
    return Lyrics{true, std::move(lines), std::move(language)};
}

enum class File { None, FlacSynced, FlacPlain, Mp3Sylt, Mp3Uslt };

// Holds what one test needs: a temporary folder, the scripted server and the chain from settings
// and server kind to the API and the repository. start() must succeed before the API or the
// repository is used, while makeFile() needs only the folder. Members go in reverse order of
// declaration, so the repository is destroyed before the database, the API and the kinds it was
// built on, and the folder goes last.
struct Rig {
    QTemporaryDir dir;
    TestHttpServer server;
    HttpClient http;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<SettingsRepository> settings;
    std::unique_ptr<ServerKindStore> kinds;
    std::unique_ptr<SubsonicCatalogueApi> api;
    LibraryDatabase database;
    std::unique_ptr<LyricsRepository> repository;
    // What the server answers; empty: a failure (500).
    QByteArray byId, byTitle;

    bool start(ServerKind kind, bool songLyrics)
    {
        // The handler looks at byId and byTitle when a request arrives, so a test may set them
        // after start(). A path other than these two leaves the members empty and gets the 500 as
        // well.
        server.setHandler([this](const Request& r) {
            const QByteArray& members = r.path == u"/rest/getLyricsBySongId.view" ? byId
                : r.path == u"/rest/getLyrics.view"                               ? byTitle
                                                                                  : QByteArray();
            return members.isEmpty() ? Reply::json(R"({"message":"no"})", 500) : Reply::json(subsonicAnswer(members));
        });
        // The server has to be running first, because its base address is known only then and both
        // the client and the settings need it.
        if (!server.start() || !http.setBaseUrl(server.baseUrl())) return false;
        prefs = Preferences::open(dir.filePath("prefs.ini"));
        settings = std::make_unique<SettingsRepository>(*prefs);
        await(settings->setServerURL(server.baseUrl()));
        kinds = std::make_unique<ServerKindStore>(*settings);
        ServerDescription description;
        description.kind = kind;
        description.apiVersion = "1.16.1";
        description.openSubsonic = songLyrics;
        description.songLyrics = songLyrics;
        // Stores the server's kind under the same address as the one set above. Writing it
        // directly means that nothing has to be asked of the server to learn it, which would show
        // up in the request lists that precedence() compares.
        await(kinds->keep(server.baseUrl(), description));
        api = std::make_unique<SubsonicCatalogueApi>(http, *kinds);
        repository = std::make_unique<LyricsRepository>(*api, *kinds, database,
                                                        [this] { return dir.filePath("server/library.sqlite"); });
        return true;
    }

    // An empty result means that the fixture could not be copied or tagged. File::None gives a
    // real path at which no file exists, so the two cases can be told apart.
    QString makeFile(File file)
    {
        const QString flac = dir.filePath("song.flac"), mp3 = dir.filePath("song.mp3");
        switch (file) {
        case File::None: return dir.filePath("missing.flac");
        case File::FlacSynced:
            return copyFixture("tone.flac", flac) &&
                    setVorbisComments(flac, {{"LYRICS", "[00:00.50]file one\n[00:00.90]file two"}})
                ? flac
                : QString();
        case File::FlacPlain:
            return copyFixture("tone.flac", flac) && setVorbisComments(flac, {{"UNSYNCEDLYRICS", "file plain\nsecond"}})
                ? flac
                : QString();
        // The timed lines are handed over with the later one first, and the file also gets a plain
        // USLT text; the expected value shows the lines sorted and the plain text ignored.
        case File::Mp3Sylt:
            return copyFixture("tone.mp3", mp3) &&
                    addId3Lyrics(mp3, {{900, "sylt two"}, {400, "sylt one"}}, "uslt plain")
                ? mp3
                : QString();
        // No timed frames here: the USLT text is itself LRC, so it should still come out as synced
        // lyrics.
        case File::Mp3Uslt:
            return copyFixture("tone.mp3", mp3) && addId3Lyrics(mp3, {}, "[00:00.25]uslt lrc") ? mp3 : QString();
        }
        return {};
    }
};

// The id, title and artist are the values that precedence() looks for in the requests.
SongPtr song() { return std::make_shared<const Song>("s1", "Song", "Someone", "Album", "al1", QList<RemoteFilePtr>{}); }

} // namespace

// Tests the lookup in three steps: reading a file's tags alone, choosing between server and file,
// and answering from what was stored earlier. Each test builds its own Rig, so no lyrics or
// requests carry over from one row to the next.
class TestLyrics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileTags_data()
    {
        QTest::addColumn<int>("file");
        QTest::addColumn<Lyrics>("expected");
        QTest::newRow("FLAC, LRC in LYRICS") << int(File::FlacSynced) << synced({{500, "file one"}, {900, "file two"}});
        QTest::newRow("FLAC, plain UNSYNCEDLYRICS")
            << int(File::FlacPlain) << Lyrics{false, {{0, "file plain"}, {0, "second"}}, {}};
        QTest::newRow("MP3, SYLT before a plain USLT")
            << int(File::Mp3Sylt) << synced({{400, "sylt one"}, {900, "sylt two"}}, "eng");
        QTest::newRow("MP3, LRC in USLT") << int(File::Mp3Uslt) << synced({{250, "uslt lrc"}});
        // A missing file gives empty lyrics and not an error.
        QTest::newRow("no file") << int(File::None) << Lyrics{};
    }
    void fileTags()
    {
        QFETCH(int, file);
        QFETCH(Lyrics, expected);
        // The rig is not started, since readFileLyrics takes only a path and no server is
        // involved.
        Rig rig;
        const QString path = rig.makeFile(File(file));
        QVERIFY(!path.isEmpty());
        QCOMPARE(readFileLyrics(path), expected);
    }

    // Which source wins, and which requests it took.
    void precedence_data()
    {
        QTest::addColumn<bool>("subsonic");
        QTest::addColumn<bool>("songLyrics");
        QTest::addColumn<QByteArray>("byId");
        QTest::addColumn<QByteArray>("byTitle");
        QTest::addColumn<int>("file");
        QTest::addColumn<Lyrics>("expected");
        // The full list of paths in order, so a needless extra request fails the row even when the
        // lyrics are right.
        QTest::addColumn<QStringList>("asked");

        const Lyrics fromFile = synced({{500, "file one"}, {900, "file two"}});
        QTest::newRow("songLyrics: the synced structured lyrics, offset applied, before the file")
            << true << true << kStructured << kLrcText << int(File::FlacSynced)
            << synced({{1000, "one"}, {2000, "two"}}, "eng") << QStringList{"/rest/getLyricsBySongId.view"};
        QTest::newRow("without songLyrics: getLyrics' LRC text, before the file")
            << true << false << kStructured << kLrcText << int(File::FlacSynced)
            << synced({{1000, "lrc one"}, {2500, "lrc two"}}) << QStringList{"/rest/getLyrics.view"};
        // getLyrics would have had text to give, yet it is not asked: a server with songLyrics
        // that finds nothing sends the search on to the file.
        QTest::newRow("songLyrics, none on the server: the FLAC's")
            << true << true << kNoStructured << kLrcText << int(File::FlacSynced) << fromFile
            << QStringList{"/rest/getLyricsBySongId.view"};
        QTest::newRow("none from getLyrics: the MP3's SYLT")
            << true << false << kStructured << kNoText << int(File::Mp3Sylt)
            << synced({{400, "sylt one"}, {900, "sylt two"}}, "eng") << QStringList{"/rest/getLyrics.view"};
        QTest::newRow("an answer without lyrics: the file's")
            << true << false << kStructured << kNoMember << int(File::FlacSynced) << fromFile
            << QStringList{"/rest/getLyrics.view"};
        // The empty arrays make the server answer 500, which must not end the search.
        QTest::newRow("a failing server: the file's")
            << true << false << QByteArray() << QByteArray() << int(File::FlacSynced) << fromFile
            << QStringList{"/rest/getLyrics.view"};
        // Both server answers are filled in here, so the empty request list shows that the kind of
        // server alone rules them out.
        QTest::newRow("Corvane's own server: the file's, nothing asked")
            << false << false << kStructured << kLrcText << int(File::FlacSynced) << fromFile << QStringList{};
        QTest::newRow("none anywhere") << true << true << kNoStructured << kNoText << int(File::None) << Lyrics{}
                                       << QStringList{"/rest/getLyricsBySongId.view"};
    }
    void precedence()
    {
        QFETCH(bool, subsonic);
        QFETCH(bool, songLyrics);
        QFETCH(QByteArray, byId);
        QFETCH(QByteArray, byTitle);
        QFETCH(int, file);
        QFETCH(Lyrics, expected);
        QFETCH(QStringList, asked);
        Rig rig;
        QVERIFY(rig.start(subsonic ? ServerKind::Subsonic : ServerKind::Corvane, songLyrics));
        rig.byId = byId;
        rig.byTitle = byTitle;
        const QString path = rig.makeFile(File(file));
        QCOMPARE(await(rig.repository->lyricsFor(song(), path)), expected);
        QStringList paths;
        for (const Request& r : rig.server.requests()) paths.append(r.path);
        QCOMPARE(paths, asked);
        // The two calls name the song differently: getLyricsBySongId by its id, getLyrics by
        // artist and title.
        if (subsonic && !asked.isEmpty()) {
            const Request& r = rig.server.requests().first();
            if (songLyrics) QCOMPARE(r.queryValue("id"), QString("s1"));
            else QCOMPARE(r.queryValue("artist") + "/" + r.queryValue("title"), QString("Someone/Song"));
        }
    }

    // Lyrics once found are kept: they show with the server out of reach and the file gone,
    // and the server is not asked again.
    void keptForOffline()
    {
        Rig rig;
        QVERIFY(rig.start(ServerKind::Subsonic, true));
        rig.byId = kStructured;
        // No file exists at this path, so the lyrics can only have come from the server.
        const Lyrics first = await(rig.repository->lyricsFor(song(), rig.makeFile(File::None)));
        QVERIFY(first.synced && !first.isEmpty());
        QVERIFY(rig.server.setReachable(false));
        // Cleared after the first lookup, so that the count below covers the second one alone.
        rig.server.clearRequests();
        QCOMPARE(await(rig.repository->lyricsFor(song(), rig.makeFile(File::None))), first);
        QCOMPARE(rig.server.requests().size(), 0);
        // A new repository over the same file reads the same.
        LyricsRepository again(*rig.api, *rig.kinds, rig.database,
                               [&rig] { return rig.dir.filePath("server/library.sqlite"); });
        QCOMPARE(await(again.kept("s1")), first);
        // An id that was never looked up gives empty lyrics, so what is kept is tied to the song.
        QCOMPARE(await(again.kept("other")), Lyrics{});
    }
};

// Needs an event loop for the server and the coroutines, but no display.
QTEST_GUILESS_MAIN(TestLyrics)
#include "tst_lyrics.moc"
