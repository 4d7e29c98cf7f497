#include "main.h"

#include "app_context.h"
#include "service/api/artwork/artwork_repository.h"
#include "service/api/download/download_cubit.h"
#include "service/api/download/download_repository.h"
#include "service/http/http_client.h"
#include "service/music/app_audio_handler.h"
#include "service/music/audio_session.h"
#include "service/music/media_session.h"
#include "service/music/mpv_audio_engine.h"
#include "service/music/music_player_controller.h"
#include "service/music/music_player_cubit.h"
#include "service/music/position_cubit.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_cubit.h"
#include "service/preferences/settings_repository.h"
#include "util/logging.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QStandardPaths>

#include <iostream>

void qml_register_types_Corvane();

AppContext& AppContext::get()
{
    static AppContext context;
    return context;
}

QCoro::Task<> appMain(QQuickView* view)
{
    AppContext& ctx = AppContext::get();

    // 1. The UI engine is up: the host created the application object and the view.
    // 2-3. The application-support folder.
    ctx.appSupportPath = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (ctx.appSupportPath.isEmpty() || !QDir().mkpath(ctx.appSupportPath))
        throw std::runtime_error("Cannot create the application-support folder " + ctx.appSupportPath.toStdString());

    // 6-7. Preferences and settings.
    ctx.preferences = Preferences::open();
    ctx.settingsRepository = new SettingsRepository(*ctx.preferences, qApp);
    ctx.settingsCubit = new SettingsCubit(*ctx.settingsRepository, qApp);

    // 8. The shared HTTP client, addressed to the stored server.
    ctx.httpClient = new HttpClient(qApp);
    if (!ctx.httpClient->setBaseUrl(ctx.settingsRepository->serverURL()))
        qCWarning(lcHttp) << "the stored server address is not usable; starting without one";

    // 10. The request rule: every request re-reads the address (and, once there is a session,
    // the token), so nothing is rebuilt when they change.
    SettingsRepository* settings = ctx.settingsRepository;
    ctx.httpClient->setRequestRule([settings](RequestOptions& options) {
        options.baseUrl = settings->serverURL();
        return true;
    });

    // 13. The remaining services and state holders, in their fixed order.
    // SongsApi (song search) comes first here.
    ctx.downloadRepository = new DownloadRepository(*ctx.httpClient, qApp);
    ctx.downloadCubit = new DownloadCubit(*ctx.downloadRepository, qApp);
    // SearchRepository, SearchCubit, PlaylistsApi, PlaylistsRepository, PlaylistsCubit,
    // PlaylistApi and PlaylistRepository come here.
    // --- artwork: after PlaylistRepository ---
    ctx.artworkRepository = new ArtworkRepository(*ctx.httpClient, qApp);
    // --- end of artwork ---
    // RequestsRepository and RequestsCubit come here.

    // 14. The audio engine, with its default settings.
    auto* engine = new MpvAudioEngine(qApp);
    ctx.audioEngine = engine;
    co_await engine->start();

    // 15. The player controller.
    ctx.audioSession = new DesktopAudioSession(qApp);
    ctx.musicPlayerController = new MusicPlayerController(*ctx.audioEngine, *ctx.audioSession, qApp);
    ctx.musicPlayerController->setDiscordClient(ctx.discordClient);
    co_await MusicPlayerController::instance().init(*ctx.artworkRepository, *ctx.settingsRepository);

    // 16. The player's state holders.
    ctx.musicPlayerCubit = new MusicPlayerCubit(*ctx.musicPlayerController, qApp);
    ctx.positionCubit = new PositionCubit(*ctx.musicPlayerController, *ctx.musicPlayerCubit, qApp);

    // 17. The media session, mirrored by the audio handler.
    ctx.mediaSession = createPlatformMediaSession(
                           {QStringLiteral("Music playback"), QStringLiteral(CORVANE_MEDIA_SESSION_ID)})
                           .release();
    ctx.mediaSession->setParent(qApp);
    ctx.audioHandler = new AppAudioHandler(*ctx.musicPlayerController, *ctx.mediaSession, qApp);

    // 18. The screens.
    qml_register_types_Corvane();
    QQuickStyle::setStyle(QStringLiteral("Material"));
    view->engine()->addImportPath(QStringLiteral("qrc:/"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl(QStringLiteral("qrc:/Corvane/screens/AppRoot.qml")));
    if (view->status() != QQuickView::Ready) {
        std::string errors;
        for (const auto& e : view->errors()) errors += "\n" + e.toString().toStdString();
        throw std::runtime_error("Cannot load the screens:" + errors);
    }
    co_return;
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
