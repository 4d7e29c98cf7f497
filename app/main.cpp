#include "main.h"

#include "app_context.h"
#include "screens/router.h"
#include "screens/shell_controller.h"
#include "service/discord/discord_ipc_client.h"
#include "service/http/http_client.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_cubit.h"
#include "service/preferences/settings_repository.h"
#include "theme/fonts.h"
#include "theme/system_color_scheme.h"
#include "util/logging.h"

#include <QDir>
#include <QGuiApplication>
#include <QLocale>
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

QCoro::Task<> buildAppContext(StartupOptions startup)
{
    AppContext& ctx = AppContext::get();

    // 2-3. The application-support folder.
    ctx.appSupportPath = QDir::cleanPath(startup.appSupportPath.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        : startup.appSupportPath);
    if (ctx.appSupportPath.isEmpty() || !QDir().mkpath(ctx.appSupportPath))
        throw std::runtime_error("Cannot create the application-support folder " + ctx.appSupportPath.toStdString());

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

    // 10. The request rule: every request re-reads the address (and, once there is a session,
    // the token), so nothing is rebuilt when they change.
    SettingsRepository* settings = ctx.settingsRepository;
    ctx.httpClient->setRequestRule([settings](RequestOptions& options) {
        options.baseUrl = settings->serverURL();
        return true;
    });

    // 18. What the screens stand on: the system's light or dark setting (the first frame waits
    // briefly for it, so the program does not open in the wrong one), the routes and the shell.
    const QString portal = startup.colorSchemePortal.isEmpty() ? QString::fromLatin1(SystemColorScheme::kPortalService)
                                                                 : startup.colorSchemePortal;
    ctx.systemColorScheme = new SystemColorScheme(portal, qApp);
    co_await ctx.systemColorScheme->load(startup.colorSchemeWaitMs);
    ctx.router = new Router(qApp);
    ctx.shellController = new ShellController(ctx.discordClient, qApp);
}

void prepareQmlEngine(QQmlEngine* engine)
{
    static const bool processWide = [] {
        qml_register_types_Corvane();
        QQuickStyle::setStyle(QStringLiteral("Material"));
        loadApplicationFonts();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        return true;
    }();
    Q_UNUSED(processWide)
    engine->setUiLanguage(QStringLiteral("en_US"));
    engine->addImportPath(QStringLiteral("qrc:/"));
}

QCoro::Task<> appMain(QQuickView* view)
{
    // 1. The UI engine is up: the host created the application object and the view.
    co_await buildAppContext({});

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
