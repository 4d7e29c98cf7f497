#include "main.h"

#include "app_context.h"
#include "service/api/playlist/playlist_api.h"
#include "service/api/playlist/playlist_repository.h"
#include "service/api/playlists/playlists_api.h"
#include "service/api/playlists/playlists_cubit.h"
#include "service/api/playlists/playlists_repository.h"
#include "service/api/session_source.h"
#include "service/http/http_client.h"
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

namespace {
// Stands in for the session store until it is built in step 9: no one is logged in, so the
// library and playlist repositories send nothing.
class NoSession : public SessionSource {
public:
    std::optional<QString> loggedInUserId() const override { return std::nullopt; }
};
} // namespace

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

    // 13. The remaining services and state holders; none of them sends a request yet.
    // SongsApi, DownloadRepository, DownloadCubit, SearchRepository, SearchCubit: built here.
    if (!ctx.session) {
        static const NoSession noSession;
        ctx.session = &noSession;
    }
    ctx.playlistsApi = std::make_unique<PlaylistsApi>(*ctx.httpClient);
    ctx.playlistsRepository = std::make_unique<PlaylistsRepository>(*ctx.playlistsApi, *ctx.session);
    ctx.playlistsCubit = new PlaylistsCubit(*ctx.playlistsRepository, qApp);
    ctx.playlistApi = std::make_unique<PlaylistApi>(*ctx.httpClient);
    ctx.playlistRepository = new PlaylistRepository(*ctx.playlistApi, *ctx.session, qApp);
    // ArtworkRepository, RequestsRepository, RequestsCubit: built here.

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
