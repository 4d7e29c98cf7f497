// The Qt Quick Test runner: builds the program's real composition once, over a temporary
// application-support folder, a temporary preferences file, the scripted test HTTP server and a
// stand-in desktop portal, then runs every tst_*.qml file of this folder, each in a fresh QML
// engine prepared like the program's own.
//
// What a QML test can reach besides the `Corvane` module:
//   testServer  the HTTP server the program's client talks to (qml_test_server.h)
//   testPortal  the desktop portal that tells the program the system's light or dark setting
//               (testPortal.setColorScheme(1) = dark, 0 or 2 = light)
//   testComposition  the long-lived objects as the composition built them, by name, to check
//               that QML's singletons are these very objects
#include "crash_report.h"
#include "fake_desktop_portal.h"
#include "app_context.h"
#include "main.h"
#include "qml_test_server.h"
#include "screens/router.h"
#include "seatless_wayland.h"
#include "screens/shell_controller.h"
#include "service/api/auth/keychain_credential_store.h"
#include "service/api/status/server_status_cubit.h"
#include "service/preferences/settings_cubit.h"
#include "theme/system_color_scheme.h"
#include "test_http_server.h"

#include <QCoroTask>
#include <QQmlContext>
#include <QQmlPropertyMap>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QtQuickTest>

#include <memory>

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable()
    {
        installCrashReport();
        require(m_dir.isValid(), "no temporary folder");
        // Songs really play, into no device.
        if (qEnvironmentVariableIsEmpty("CORVANE_AUDIO_OUTPUT")) qputenv("CORVANE_AUDIO_OUTPUT", "null");
        require(m_server.start(), "the test HTTP server cannot listen");
        const QString preferences = m_dir.filePath(QStringLiteral("preferences.ini"));
        {
            QSettings seed(preferences, QSettings::IniFormat);
            seed.setValue(QStringLiteral("server_url"), m_server.baseUrl());
        }
        m_portal = std::make_unique<FakeDesktopPortal>();
        m_qmlServer = std::make_unique<QmlTestServer>(m_server);
        StartupOptions options;
        options.appSupportPath = m_dir.filePath(QStringLiteral("support"));
        options.preferencesPath = preferences;
        options.colorSchemeWaitMs = 2000;
        options.colorSchemePortal = m_portal->serviceName();
        // The real secret store, under an entry of this run's own: the test session's keyring
        // is shared with the unit tests that run beside this one, the program's entry included.
        m_credentials = std::make_unique<KeychainCredentialStore>(QStringLiteral("corvane-qml-") +
                                                                  QUuid::createUuid().toString(QUuid::WithoutBraces));
        options.credentialStore = m_credentials.get();
        QCoro::waitFor(buildAppContext(options));
        // Start-up asks for the server information without waiting for it; every test file
        // starts once that answer is in, so none meets a fetch it did not start.
        require(QTest::qWaitFor([] { return !AppContext::get().serverStatusCubit->is<ServerStatusLoading>(); }, 60000),
                "the start-up fetch of the server information did not end");

        const AppContext& ctx = AppContext::get();
        m_composition.insert(QStringLiteral("router"), QVariant::fromValue<QObject*>(ctx.router));
        m_composition.insert(QStringLiteral("settingsCubit"), QVariant::fromValue<QObject*>(ctx.settingsCubit));
        m_composition.insert(QStringLiteral("systemColorScheme"), QVariant::fromValue<QObject*>(ctx.systemColorScheme));
        m_composition.insert(QStringLiteral("shellController"), QVariant::fromValue<QObject*>(ctx.shellController));
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        prepareQmlEngine(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("testServer"), m_qmlServer.get());
        engine->rootContext()->setContextProperty(QStringLiteral("testPortal"), m_portal.get());
        engine->rootContext()->setContextProperty(QStringLiteral("testComposition"), &m_composition);
        // A folder for pictures of the screens under test (CORVANE_TEST_SHOTS), to look at by eye;
        // empty: none are saved.
        engine->rootContext()->setContextProperty(QStringLiteral("testShots"),
                                                  qEnvironmentVariable("CORVANE_TEST_SHOTS"));
    }

private:
    // Stops the run when the composition cannot be built: no test could mean anything.
    static void require(bool ok, const char* what)
    {
        if (!ok) qFatal("QML tests: %s", what);
    }

    QTemporaryDir m_dir;
    TestHttpServer m_server;
    std::unique_ptr<FakeDesktopPortal> m_portal;
    std::unique_ptr<KeychainCredentialStore> m_credentials; // outlives the composition
    std::unique_ptr<QmlTestServer> m_qmlServer;
    QQmlPropertyMap m_composition;
};

// The runner's own main: on a Wayland compositor without a seat (the headless one the Wayland
// runs use) Qt needs the same guard as the program before its application exists.
int main(int argc, char** argv)
{
    chooseComposeInputWithoutSeat();
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "corvane_qml", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_qml.moc"
