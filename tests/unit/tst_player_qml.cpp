// The player as the screens reach it: QML hands a song handle back to MusicPlayerCubit,
// waits for the answers with .then(), reads the state, and creates its own ArtworkCubit.
#include "app_context.h"
#include "model/song_handle.h"
#include "service/api/artwork/artwork_cubit.h"
#include "service/api/auth/auth_api.h"
#include "service/api/auth/auth_repository.h"
#include "service/api/auth/credential_store.h"
#include "service/api/playlist/playlist_api.h"
#include "service/api/playlists/playlists_api.h"
#include "service/api/playlists/playlists_repository.h"
#include "service/api/requests/requests_repository.h"
#include "service/api/search/search_repository.h"
#include "service/api/songs/songs_api.h"
#include "service/api/server_paths.h"
#include "service/api/status/server_probe.h"
#include "service/api/status/server_status_api.h"
#include "service/api/status/subsonic_status_api.h"
#include "service/api/subsonic/subsonic_catalogue_api.h"
#include "service/lyrics/lyrics_repository.h"
#include "service/api/artwork/artwork_repository.h"
#include "service/http/http_client.h"
#include "service/music/audio_session.h"
#include "service/music/mpv_audio_engine.h"
#include "service/music/music_player_controller.h"
#include "service/music/music_player_cubit.h"
#include "service/music/position_cubit.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_repository.h"
#include "test_storage.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>

// Builds the whole player stack over a temporary folder, puts it into AppContext and drives it
// from a small QML object, the way a screen would. A song handle goes from C++ into the QML
// function `start`, which asks the player two things and keeps each answer in a property for the
// test to read. The song's file is put in the downloads folder beforehand, so playing needs no
// server. AppContext holds plain addresses of objects on this function's stack, so the QML object
// goes first and the context is emptied before those objects end.
void qml_register_types_Corvane();

class TestPlayerQml : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void screensReachThePlayer()
    {
        QTemporaryDir support;
        AppContext& ctx = AppContext::get();
        ctx.appSupportPath = support.path(); // the default cover
        TestStorage storage(support.path());
        auto prefs = Preferences::open(support.filePath("prefs.ini"));
        SettingsRepository settings(*prefs);
        HttpClient http; // no server: covers fall back to the default one
        ArtworkRepository artwork(http, storage.storage);
        MpvAudioEngine engine({QStringLiteral("null"), false});
        // The engine has finished starting before the controller is built on it, and the
        // controller has finished `init` before the two cubits are.
        await(engine.start());
        DesktopAudioSession session;
        MusicPlayerController controller(engine, session, storage.storage);
        await(controller.init(artwork, settings));
        MusicPlayerCubit player(controller);
        PositionCubit position(controller, player);
        ctx.artworkRepository = &artwork;
        ctx.musicPlayerController = &controller;
        ctx.musicPlayerCubit = &player;
        ctx.positionCubit = &position;

        auto file = std::make_shared<const RemoteFile>("q1", "ogg");
        QVERIFY(QDir().mkpath(storage.downloads()));
        // The copy lands on the very path `pathOf` gives for this RemoteFile, which is what lets
        // `isFileAvailableLocally` answer true. The folder is made first because QFile::copy
        // creates none.
        QVERIFY(QFile::copy(QStringLiteral(CORVANE_FIXTURES_DIR "/tone.ogg"), storage.pathOf(*file)));
        auto song = std::make_shared<const Song>("s1", "Tone", "Sine", "Tests", "al", QList<RemoteFilePtr>{file});

        // Called before the engine loads anything, so that `import Corvane` in the text below
        // finds the C++ types.
        qml_register_types_Corvane();
        QQmlEngine engineQml;
        engineQml.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engineQml);
        component.setData(R"(
            import QtQml
            import Corvane
            QtObject {
                property var played: undefined
                property var onDisk: undefined
                property string title: MusicPlayerCubit.state.currentSong ? MusicPlayerCubit.state.currentSong.title : ""
                property bool playing: MusicPlayerCubit.state.isPlaying
                property string fileId
                property ArtworkCubit art: ArtworkCubit {}
                function start(song) {
                    fileId = song.firstFile.id
                    MusicPlayerCubit.isFileAvailableLocally(song.firstFile).then(function(v) { onDisk = v })
                    MusicPlayerCubit.playSong(song).then(function(ok) { played = ok })
                }
            })",
                          QUrl());
        std::unique_ptr<QObject> screen(component.create());
        QVERIFY2(screen, qPrintable(component.errorString()));

        // A QML function with untyped parameters takes QVariant arguments, so the handle is
        // wrapped in one; passing SongHandle directly would find no matching method.
        QVERIFY(
            QMetaObject::invokeMethod(screen.get(), "start", Q_ARG(QVariant, QVariant::fromValue(SongHandle(song)))));
        // The `.then()` callbacks run from the event loop, which QTRY_COMPARE keeps turning.
        // `onDisk` is then read without waiting, because it was asked for before `playSong`.
        QTRY_COMPARE(screen->property("played"), QVariant(true));
        QCOMPARE(screen->property("onDisk"), QVariant(true));
        QCOMPARE(screen->property("fileId").toString(), QString("q1"));
        // Compares shared pointers: the controller holds the same Song object that went through
        // QML inside the handle.
        QCOMPARE(controller.state()->currentSong, song);
        QTRY_COMPARE(screen->property("title").toString(), QString("Tone"));
        QVERIFY(screen->property("playing").toBool());

        // A thumbnail's own holder uses the repository built at start-up.
        auto* art = screen->property("art").value<ArtworkCubit*>();
        QVERIFY(art);
        // Nothing has asked this cubit for a picture, so it is still in its first state.
        QCOMPARE(art->kind(), QString("ArtworkInitial"));

        // The QML object is bound to the cubits and owns an ArtworkCubit, so it is destroyed while
        // they and the context still exist.
        screen.reset();
        ctx = AppContext{};
    }
};

QTEST_MAIN(TestPlayerQml)
#include "tst_player_qml.moc"
