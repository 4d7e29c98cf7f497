#include "main.h"

#include "app_context.h"
#include "screens/router.h"
#include "screens/shell_controller.h"
#include "service/api/artwork/artwork_repository.h"
#include "service/api/auth/auth_api.h"
#include "service/api/auth/auth_cubit.h"
#include "service/api/auth/auth_repository.h"
#include "service/api/auth/keychain_credential_store.h"
#include "service/api/auth/session_request_rule.h"
#include "service/api/auth/subsonic_auth_api.h"
#include "service/api/download/download_cubit.h"
#include "service/api/download/download_file_source.h"
#include "service/api/download/download_repository.h"
#include "service/api/playlist/playlist_api.h"
#include "service/api/playlist/playlist_repository.h"
#include "service/api/playlist/subsonic_playlist_api.h"
#include "service/api/playlists/offline_library.h"
#include "service/api/playlists/playlists_api.h"
#include "service/api/playlists/playlists_cubit.h"
#include "service/api/playlists/playlists_repository.h"
#include "service/api/playlists/subsonic_playlists_api.h"
#include "service/api/requests/requests_cubit.h"
#include "service/api/search/search_cubit.h"
#include "service/api/session_source.h"
#include "service/api/server_paths.h"
#include "service/api/songs/songs_api.h"
#include "service/api/songs/subsonic_songs_api.h"
#include "service/api/status/server_status_api.h"
#include "service/api/status/server_probe.h"
#include "service/api/status/server_status_cubit.h"
#include "service/api/status/subsonic_status_api.h"
#include "service/api/subsonic/subsonic_catalogue_api.h"
#include "service/discord/discord_ipc_client.h"
#include "service/http/http_client.h"
#include "service/library/catalogue_actions.h"
#include "service/library/catalogue_repository.h"
#include "service/library/cover_image_provider.h"
#include "service/library/library_database.h"
#include "service/music/app_audio_handler.h"
#include "service/music/audio_session.h"
#include "service/music/media_session.h"
#include "service/music/mpv_audio_engine.h"
#include "service/music/music_player_controller.h"
#include "service/music/music_player_cubit.h"
#include "service/music/position_cubit.h"
#include "service/plays/listenbrainz_plays.h"
#include "service/plays/play_reporter.h"
#include "service/plays/subsonic_plays.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_cubit.h"
#include "service/preferences/settings_repository.h"
#include "service/storage/app_folders.h"
#include "service/storage/server_storage.h"
#include "theme/fonts.h"
#include "theme/system_color_scheme.h"
#include "util/logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QStandardPaths>

#include <QCoroQml>

#include <iostream>

void qml_register_types_Corvane();

namespace {
// Where the plays waiting for ListenBrainz are kept: a file per service address and user.
QString listenBrainzPendingFile(const QString& address, const QString& user)
{
    const QString owner = address.toLower() + QLatin1Char('\n') + user;
    const QByteArray key = QCryptographicHash::hash(owner.toUtf8(), QCryptographicHash::Sha256).toHex();
    return AppContext::get().appSupportPath + QStringLiteral("/plays/listenbrainz-") + QString::fromLatin1(key) +
        QStringLiteral(".json");
}
} // namespace

AppContext& AppContext::get()
{
    static AppContext context;
    return context;
}

QCoro::Task<> buildAppContext(StartupOptions startup)
{
    AppContext& ctx = AppContext::get();

    // 2-3. The application-support folder.
    ctx.appSupportPath = QDir::cleanPath(startup.appSupportPath.isEmpty()
                                             ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                             : startup.appSupportPath);
    if (ctx.appSupportPath.isEmpty() || !QDir().mkpath(ctx.appSupportPath))
        throw std::runtime_error("Cannot create the application-support folder " + ctx.appSupportPath.toStdString());
    ctx.appFolders = std::make_unique<AppFolders>(ctx.appSupportPath);

    // 5. The Discord rich-presence client, initialised once; the shell connects it.
    ctx.discordClient = new DiscordIpcClient(qApp);
    ctx.discordClient->initialize(QStringLiteral(CORVANE_DISCORD_APP_ID));

    // 6-7. Preferences and settings.
    ctx.preferences = Preferences::open(startup.preferencesPath);
    ctx.settingsRepository = new SettingsRepository(*ctx.preferences, qApp);
    ctx.settingsCubit = new SettingsCubit(*ctx.settingsRepository, qApp);

    // 8. The shared HTTP client, addressed to the stored server.
    ctx.httpClient = new HttpClient(qApp);
    if (!ctx.httpClient->setBaseUrl(ctx.settingsRepository->serverURL()))
        qCWarning(lcHttp) << "the stored server address is not usable; starting without one";

    // 8b. The kind of server kept with the address, and every kind's API classes. Each feature
    // chooses between them here, once, by the kind kept with the current address.
    ctx.serverKindStore = new ServerKindStore(*ctx.settingsRepository, qApp);
    const ServerKindStore& kinds = *ctx.serverKindStore;
    ctx.serverStatusApi = std::make_unique<ServerStatusApi>(*ctx.httpClient);
    ctx.subsonicStatusApi = std::make_unique<SubsonicStatusApi>(*ctx.httpClient);
    ctx.serverProbe = std::make_unique<ServerProbe>(*ctx.serverStatusApi, *ctx.subsonicStatusApi, *ctx.serverKindStore);
    ctx.corvaneAuthApi = std::make_unique<AuthAPI>(*ctx.httpClient);
    ctx.subsonicAuthApi = std::make_unique<SubsonicAuthApi>(*ctx.httpClient, kinds);
    ctx.corvaneSongsApi = std::make_unique<SongsApi>(*ctx.httpClient);
    ctx.subsonicSongsApi = std::make_unique<SubsonicSongsApi>(*ctx.httpClient, kinds);
    ctx.corvanePlaylistsApi = std::make_unique<PlaylistsApi>(*ctx.httpClient);
    ctx.subsonicPlaylistsApi = std::make_unique<SubsonicPlaylistsApi>(*ctx.httpClient, kinds);
    ctx.corvanePlaylistApi = std::make_unique<PlaylistApi>(*ctx.httpClient);
    ctx.subsonicPlaylistApi = std::make_unique<SubsonicPlaylistApi>(*ctx.httpClient, kinds);
    ctx.corvanePaths = std::make_unique<ServerPaths>();
    ctx.subsonicPaths = std::make_unique<SubsonicPaths>(kinds);
    ctx.serverPaths = std::make_unique<ServerPathsByKind>(
        ServerKindChoice<const ServerPaths>(kinds, *ctx.corvanePaths, *ctx.subsonicPaths));

    // 9. The session. Its token is read from the secret store while the first frame is drawn:
    // every request waits for it (the request gate), nothing else does. The auth holder starts
    // from the stored record, which is all it shows.
    if (!startup.credentialStore)
        ctx.credentialStore = std::make_unique<KeychainCredentialStore>(QStringLiteral("CorvaneApp"));
    CredentialStore& credentials = startup.credentialStore ? *startup.credentialStore : *ctx.credentialStore;
    ctx.authApi = std::make_unique<AuthApiByKind>(
        *ctx.httpClient, *ctx.serverProbe, ServerKindChoice<AuthAPI>(kinds, *ctx.corvaneAuthApi, *ctx.subsonicAuthApi));
    ctx.authRepository = std::make_unique<AuthRepository>(*ctx.authApi, *ctx.preferences, credentials);
    ctx.authRepository->loadSession();
    ctx.httpClient->setRequestGate([repository = ctx.authRepository.get()] { return repository->sessionLoaded(); });
    ctx.authCubit = new AuthCubit(*ctx.authRepository, qApp);

    // 9b. Where the current server's files lie (downloads, covers, the offline copy), by the
    // stored address and the logged-in user, read when needed. The files of versions that kept
    // one folder for every server move, once, to the stored address. The storage is told of
    // every change of the address or the session before anyone else.
    ctx.serverStorage = new ServerStorage(
        *ctx.appFolders, *ctx.authRepository, [settings = ctx.settingsRepository] { return settings->serverURL(); },
        qApp);
    ctx.serverStorage->moveEarlierLayout();
    QObject::connect(ctx.settingsCubit, &CubitBase::stateChanged, ctx.serverStorage, &ServerStorage::refresh);
    QObject::connect(ctx.authCubit, &CubitBase::stateChanged, ctx.serverStorage, &ServerStorage::refresh);

    // 10. The request rule: every request re-reads the address and the session, so nothing is
    // rebuilt when they change.
    ctx.httpClient->setRequestRule(
        sessionRequestRule(*ctx.settingsRepository, *ctx.authRepository, ctx.serverKindStore));

    // 11-12. Server information (and the server's kind, kept with the address), fetched
    // whenever an address is stored, with or without a session. The first frame does not wait
    // for it: a server that is slow or down shows in the screens (ServerStatusError) later.
    ctx.serverStatusCubit = new ServerStatusCubit(*ctx.serverStatusApi, *ctx.serverProbe, qApp);
    if (!ctx.settingsRepository->serverURL().isEmpty()) ctx.serverStatusCubit->getServerInfoTask();

    // 13. The remaining services and state holders, in their fixed order. None of them sends a
    // request while being built.
    ctx.songsApi = std::make_unique<SongsApiByKind>(
        *ctx.httpClient, ServerKindChoice<SongsApi>(kinds, *ctx.corvaneSongsApi, *ctx.subsonicSongsApi));
    ctx.downloadRepository = new DownloadRepository(*ctx.httpClient, *ctx.serverPaths, qApp);
    ctx.downloadService = new DownloadService(*ctx.downloadRepository, *ctx.serverStorage, qApp);
    ctx.downloadCubit = new DownloadCubit(*ctx.downloadService, qApp);
    ctx.searchRepository = std::make_unique<SearchRepository>(*ctx.songsApi);
    ctx.searchCubit = new SearchCubit(*ctx.searchRepository, qApp);
    ctx.session = ctx.authRepository.get();
    // The library and playlists as last seen, kept per stored address and user.
    ctx.offlineLibrary = new OfflineLibrary(*ctx.serverStorage, qApp);
    ctx.playlistsApi = std::make_unique<PlaylistsApiByKind>(
        *ctx.httpClient, ServerKindChoice<PlaylistsApi>(kinds, *ctx.corvanePlaylistsApi, *ctx.subsonicPlaylistsApi));
    ctx.playlistsRepository =
        std::make_unique<PlaylistsRepository>(*ctx.playlistsApi, *ctx.session, ctx.offlineLibrary);
    ctx.playlistsCubit = new PlaylistsCubit(*ctx.playlistsRepository, qApp);
    // While offline the library is asked for again from time to time, without a loading state.
    QObject::connect(ctx.offlineLibrary, &OfflineLibrary::retryDue, ctx.playlistsCubit,
                     [&ctx] { ctx.playlistsCubit->refreshPlaylistsTask(); });
    ctx.playlistApi = std::make_unique<PlaylistApiByKind>(
        *ctx.httpClient, ServerKindChoice<PlaylistApi>(kinds, *ctx.corvanePlaylistApi, *ctx.subsonicPlaylistApi));
    ctx.playlistRepository = new PlaylistRepository(*ctx.playlistApi, *ctx.session, ctx.offlineLibrary, qApp);
    ctx.artworkRepository = new ArtworkRepository(*ctx.httpClient, *ctx.serverPaths, *ctx.serverStorage, qApp);
    // The catalogue of a Subsonic-compatible server, kept in the local library of the current
    // server and user ("<server's folder>/library.sqlite").
    ctx.libraryDatabase = new LibraryDatabase(qApp);
    ctx.subsonicCatalogueApi = std::make_unique<SubsonicCatalogueApi>(*ctx.httpClient, kinds);
    ctx.catalogueRepository = new CatalogueRepository(
        *ctx.subsonicCatalogueApi, *ctx.libraryDatabase, [&ctx] { return ctx.serverStorage->libraryDatabaseFile(); },
        qApp);
    ctx.catalogueActions = new CatalogueActions(*ctx.catalogueRepository, *ctx.settingsRepository, qApp);
    ctx.requestsRepository = std::make_unique<RequestsRepository>(*ctx.httpClient);
    ctx.requestsCubit = new RequestsCubit(*ctx.requestsRepository, qApp);

    // 14. The audio engine, with its default settings. It starts after the first frame (see
    // appMain): opening libmpv is the slowest step of the start and nothing before the first
    // frame needs it. A song loaded sooner starts it.
    ctx.audioEngine = new MpvAudioEngine(qApp);

    // 15. The player controller.
    ctx.audioSession = new DesktopAudioSession(qApp);
    ctx.musicPlayerController =
        new MusicPlayerController(*ctx.audioEngine, *ctx.audioSession, *ctx.serverStorage, qApp);
    ctx.musicPlayerController->setDiscordClient(ctx.discordClient);
    // Queued songs not on disk yet come through the download service.
    ctx.songFileSource = std::make_unique<DownloadFileSource>(*ctx.downloadService);
    ctx.musicPlayerController->setFileSource(ctx.songFileSource.get());
    co_await MusicPlayerController::instance().init(*ctx.artworkRepository, *ctx.settingsRepository);

    // 16. The player's state holders.
    ctx.musicPlayerCubit = new MusicPlayerCubit(*ctx.musicPlayerController, qApp);
    ctx.positionCubit = new PositionCubit(*ctx.musicPlayerController, *ctx.musicPlayerCubit, qApp);

    // 17. The media session, mirrored by the audio handler.
    ctx.mediaSession =
        createPlatformMediaSession({QStringLiteral("Music playback"), QStringLiteral(CORVANE_MEDIA_SESSION_ID)})
            .release();
    ctx.mediaSession->setParent(qApp);
    ctx.audioHandler = new AppAudioHandler(*ctx.musicPlayerController, *ctx.mediaSession, qApp);

    // 17b. Plays: every pass that counts goes to the home server (Subsonic kind) and to
    // ListenBrainz, each through a file of its own that keeps what is not sent yet: the home
    // server's in that server's folder, ListenBrainz's per service address and user.
    ctx.playReporter = new PlayReporter(*ctx.musicPlayerController, {}, qApp);
    ctx.subsonicPlays = new SubsonicPlays(
        *ctx.httpClient, kinds, *ctx.session, *ctx.settingsRepository,
        [&ctx] { return ctx.serverStorage->pendingPlaysFile(); }, {}, qApp);
    ctx.listenBrainzHttp = new HttpClient(qApp);
    ctx.listenBrainzPlays = new ListenBrainzPlays(
        *ctx.listenBrainzHttp, credentials, *ctx.preferences,
        [&ctx]() -> QString {
            const QString user = ctx.listenBrainzPlays->userName();
            if (user.isEmpty()) return {};
            return listenBrainzPendingFile(ctx.listenBrainzPlays->address(), user);
        },
        {}, qApp);
    for (PlayDestination* destination :
         {static_cast<PlayDestination*>(ctx.subsonicPlays), static_cast<PlayDestination*>(ctx.listenBrainzPlays)}) {
        QObject::connect(ctx.playReporter, &PlayReporter::nowPlaying, destination, &PlayDestination::reportNowPlaying);
        QObject::connect(ctx.playReporter, &PlayReporter::played, destination, &PlayDestination::reportPlay);
    }
    ctx.listenBrainzPlays->load(); // not awaited: the secret store may be slow
    ctx.subsonicPlays->flush();

    // A server that answers again after being out of reach is asked what it is and offers again,
    // and takes the plays made meanwhile.
    QObject::connect(ctx.offlineLibrary, &OfflineLibrary::offlineChanged, ctx.serverStatusCubit, [&ctx] {
        if (ctx.offlineLibrary->offline()) return;
        ctx.serverStatusCubit->getServerInfoTask();
        ctx.subsonicPlays->flush();
    });

    // 18. The authentication listener, then the screens. The state the auth holder started in
    // does not count as a change.
    ctx.onAuthKindChanged = [&ctx] { ctx.playlistsCubit->fetchPlaylistsTask(); };
    // Each successful log-in asks for the server information again, without waiting; log-out
    // removes the offline copy of the library before the library is asked for again.
    watchAuthKind(*ctx.authCubit, [&ctx] {
        if (ctx.authCubit->is<AuthInitial>()) ctx.offlineLibrary->removeCopy();
        if (ctx.onAuthKindChanged) ctx.onAuthKindChanged();
        if (ctx.authCubit->is<AuthAuthenticated>()) ctx.serverStatusCubit->getServerInfoTask();
        ctx.subsonicPlays->flush(); // the plays kept for the user now logged in, if any
    });
    // 18. What the screens stand on: the system's light or dark setting (the first frame waits
    // briefly for it, so the program does not open in the wrong one), the routes and the shell.
    const QString portal = startup.colorSchemePortal.isEmpty() ? QString::fromLatin1(SystemColorScheme::kPortalService)
                                                               : startup.colorSchemePortal;
    ctx.systemColorScheme = new SystemColorScheme(portal, qApp);
    co_await ctx.systemColorScheme->load(startup.colorSchemeWaitMs);
    ctx.router = new Router(qApp);
    ctx.shellController = new ShellController(ctx.discordClient, qApp);

    // The pickers' completions: the library edit starts without waiting; the picker has
    // already closed.
    QObject::connect(ctx.router, &Router::playlistPicked, ctx.playlistsCubit,
                     [&ctx](const QString& playlistId, const QString& songId) {
                         ctx.playlistsCubit->addSongToPlaylistTask(playlistId, songId);
                     });
    QObject::connect(ctx.router, &Router::folderPicked, ctx.playlistsCubit,
                     [&ctx](const QString& itemId, bool isFolder, const QString& target) {
                         if (isFolder) ctx.playlistsCubit->moveFolderTask(itemId, target);
                         else ctx.playlistsCubit->movePlaylistTask(itemId, target);
                     });
}

void prepareQmlEngine(QQmlEngine* engine)
{
    static const bool processWide = [] {
        QCoro::Qml::registerTypes();
        qml_register_types_Corvane();
        QQuickStyle::setStyle(QStringLiteral("Material"));
        loadApplicationFonts();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        return true;
    }();
    Q_UNUSED(processWide)
    engine->setUiLanguage(QStringLiteral("en_US"));
    engine->addImportPath(QStringLiteral("qrc:/"));
    // The Browse pages' covers, at the size shown.
    AppContext& ctx = AppContext::get();
    if (ctx.subsonicCatalogueApi)
        engine->addImageProvider(QStringLiteral("cover"), new CoverImageProvider(*ctx.subsonicCatalogueApi, [&ctx] {
                                     return ctx.serverStorage->folder();
                                 }));
}

QCoro::Task<> appMain(QQuickView* view, StartupOptions startup)
{
    // 1. The UI engine is up: the host created the application object and the view.
    co_await buildAppContext(std::move(startup));

    // 18. The screens.
    prepareQmlEngine(view->engine());
    view->setTitle(QStringLiteral("CorvaneApp"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/Corvane/screens/AppRoot.qml")));
    if (view->status() != QQuickView::Ready) {
        std::string errors;
        for (const auto& e : view->errors()) errors += "\n" + e.toString().toStdString();
        throw std::runtime_error("Cannot load the screens:" + errors);
    }

    // The audio engine is started by the first list of songs shown, or by the first song played
    // (MusicPlayerController::prepareToPlay), not here: a client left on its library does not
    // load the codecs.
}

namespace {
QCoro::Task<int> runAppMain(QQuickView* view)
{
    try {
        co_await appMain(view);
        co_return 0;
    } catch (const std::exception& e) {
        std::cerr << "Start-up failed: " << e.what() << std::endl;
        co_return 1;
    }
}
} // namespace

extern "C" void corvane_app_main(QQuickView* view, void (*done)(int, void*), void* context)
{
    QCoro::connect(runAppMain(view), qApp, [done, context](int status) { done(status, context); });
}
