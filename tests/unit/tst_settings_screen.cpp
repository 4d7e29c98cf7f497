// The settings page, loaded as the program loads it, over the real state holders, a loopback
// HTTP server and the real secret store of the test session; driven with the mouse and the
// keyboard under Xvfb.
#include "app_context.h"
#include "service/api/auth/auth_api.h"
#include "service/api/auth/auth_cubit.h"
#include "service/api/auth/auth_repository.h"
#include "service/api/auth/keychain_credential_store.h"
#include "service/api/auth/session_request_rule.h"
#include "service/api/download/download_cubit.h"
#include "service/api/download/download_repository.h"
#include "service/api/download/download_service.h"
#include "service/api/status/server_status_api.h"
#include "service/api/status/server_status_cubit.h"
#include "service/api/status/server_kind.h"
#include "service/http/http_client.h"
#include "service/plays/listenbrainz_plays.h"
#include "service/plays/subsonic_plays.h"
#include "service/preferences/preferences.h"
#include "service/preferences/settings_cubit.h"
#include "service/preferences/settings_repository.h"
#include "service/storage/app_folders.h"
#include "service/storage/server_storage.h"

#include "test_http_server.h"
#include "test_support.h"

#include <QFileInfo>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <QCoroQml>

// Checks what the settings page shows and what its rows and dialogs change: the cubit states, the
// stored preferences, the secret store and the requests that reach the test server. A test calls
// `show` first, which fills the AppContext singleton through a new Program and only then loads the
// QML that reads it. The test then clicks and types through the helpers, which look objects up by
// name, and waits for the states that follow. `cleanup` destroys the Program, emptying the context
// again, so one test's objects never meet the next one's. The server and the temporary folder are
// shared by the whole run.
void qml_register_types_Corvane();

using namespace Qt::StringLiterals;

namespace {

// The name matters to the tests: the snackbar and the profile header are expected to show "alice"
// from this answer.
const QByteArray kLoginAnswer = R"({"id":"42","username":"alice","token":"tok-1"})";
// The version badge shows this version as it stands; a test that needs an answer without a version
// replaces the route.
const QByteArray kInfo = R"({"version":"3.1.0","request_mail_announcement":""})";

// The objects start-up builds for this page, in its order, handed to QML through AppContext.
struct Program {
    // A null `serverUrl` or `record` leaves its key out of the preferences, as on a first start.
    // Both are written before the repositories are built, so these find them as they would after a
    // restart.
    Program(const QString& prefsPath, const QString& service, const QString& serverUrl, const QString& record)
    {
        AppContext& ctx = AppContext::get();
        ctx.preferences = Preferences::open(prefsPath);
        // Tests for null, not for empty: an empty but non-null address would be stored as a value.
        if (!serverUrl.isNull()) await(ctx.preferences->setString(u"server_url"_s, serverUrl));
        if (!record.isNull()) await(ctx.preferences->setString(u"logged_in_user"_s, record));
        ctx.settingsRepository = new SettingsRepository(*ctx.preferences, &owner);
        ctx.settingsCubit = new SettingsCubit(*ctx.settingsRepository, &owner);
        ctx.httpClient = new HttpClient(&owner);
        ctx.credentialStore = std::make_unique<KeychainCredentialStore>(service);
        ctx.authApi = std::make_unique<AuthAPI>(*ctx.httpClient);
        ctx.authRepository = std::make_unique<AuthRepository>(*ctx.authApi, *ctx.preferences, *ctx.credentialStore);
        // Has to finish before the AuthCubit is built: tests that pass a stored user expect
        // AuthAuthenticated as soon as the page shows.
        await(ctx.authRepository->loadSession());
        ctx.authCubit = new AuthCubit(*ctx.authRepository, &owner);
        // The rule needs both repositories, so it is set once they exist. It belongs to this
        // client only.
        ctx.httpClient->setRequestRule(sessionRequestRule(*ctx.settingsRepository, *ctx.authRepository));
        ctx.serverStatusApi = std::make_unique<ServerStatusApi>(*ctx.httpClient);
        ctx.serverStatusCubit = new ServerStatusCubit(*ctx.serverStatusApi, &owner);
        // The downloads row counts the songs on disk (none here).
        ctx.downloadRepository = new DownloadRepository(*ctx.httpClient, &owner);
        // The folders lie beside the preferences file, so inside the test's temporary directory.
        folders = std::make_unique<AppFolders>(QFileInfo(prefsPath).absolutePath());
        // The address is passed as a function, read anew at each call, so a new address saved on
        // the page is seen without rebuilding the storage.
        storage = new ServerStorage(
            *folders, *ctx.authRepository, [settings = ctx.settingsRepository] { return settings->serverURL(); },
            &owner);
        ctx.downloadService = new DownloadService(*ctx.downloadRepository, *storage, &owner);
        ctx.downloadCubit = new DownloadCubit(*ctx.downloadService, &owner);
        // Where plays are reported (kept in no file here).
        ctx.serverKindStore = new ServerKindStore(*ctx.settingsRepository, &owner);
        ctx.subsonicPlays = new SubsonicPlays(*ctx.httpClient, *ctx.serverKindStore, *ctx.authRepository,
                                              *ctx.settingsRepository, {}, {}, &owner);
        // A second client, without the session rule set on the first one: requests to ListenBrainz
        // carry their own "Token ..." authorization.
        ctx.listenBrainzHttp = new HttpClient(&owner);
        ctx.listenBrainzPlays =
            new ListenBrainzPlays(*ctx.listenBrainzHttp, *ctx.credentialStore, *ctx.preferences, {}, {}, &owner);
    }
    // The order counts. After the view, the context's pointers are cleared and the children of
    // `owner` deleted while the credential store, the auth repository and the preferences they
    // were given still exist. The members, `folders` among them, go only after this body has
    // ended.
    ~Program()
    {
        AppContext& ctx = AppContext::get();
        delete view; // the page first: it reads the holders while it goes
        ctx.authCubit = nullptr;
        ctx.serverStatusCubit = nullptr;
        ctx.downloadCubit = nullptr;
        ctx.downloadService = nullptr;
        ctx.downloadRepository = nullptr;
        ctx.settingsCubit = nullptr;
        ctx.settingsRepository = nullptr;
        ctx.httpClient = nullptr;
        ctx.serverKindStore = nullptr;
        ctx.subsonicPlays = nullptr;
        ctx.listenBrainzHttp = nullptr;
        ctx.listenBrainzPlays = nullptr;
        qDeleteAll(owner.children());
        // From here on the reverse of the order of construction: the auth repository holds on to
        // the API, the preferences and the credential store, so it goes before all three.
        ctx.serverStatusApi.reset();
        ctx.authRepository.reset();
        ctx.authApi.reset();
        ctx.credentialStore.reset();
        ctx.preferences.reset();
    }

    // A member rather than a local of the constructor, because the storage is built on it and is
    // used after the constructor has returned.
    std::unique_ptr<AppFolders> folders;
    ServerStorage* storage = nullptr;

    // These three read the context at each call, so they work only while a Program exists: its
    // destructor sets the pointers to null.
    AuthCubit& auth() const { return *AppContext::get().authCubit; }
    SettingsCubit& settings() const { return *AppContext::get().settingsCubit; }
    ServerStatusCubit& status() const { return *AppContext::get().serverStatusCubit; }

    // Parent of the QObjects built above, which the destructor deletes through it.
    QObject owner;
    // Set by `show` after construction, since the page can load only once the context is filled.
    // It has no parent, so the destructor deletes it; if it was never set, deleting null does
    // nothing.
    QQuickView* view = nullptr;
};

} // namespace

// One slot is one scenario with its own Program, preferences file and secret store name. Routes
// replaced by a test stay on the shared server until `init` or another test sets them again.
class TestSettingsScreen : public QObject {
    Q_OBJECT

private:
    // Holds the preferences files of the whole run, one for each `show`.
    QTemporaryDir m_dir;
    // Name under which the secret store keeps this test's entries. Tests and `cleanup` open a
    // second store with it to reach the same secrets.
    QString m_service;
    TestHttpServer m_server;
    std::unique_ptr<Program> m_program;

    QQuickItem* page() const { return m_program->view->rootObject(); }
    // Searches the whole tree below the page by objectName. It returns null after the warning;
    // `click` turns that into a test failure, while `text` uses the result directly, so the
    // warning is what tells which name was wrong.
    QObject* find(const char* name) const
    {
        auto* object = page()->findChild<QObject*>(QString::fromLatin1(name));
        if (!object) qWarning() << "no object named" << name;
        return object;
    }
    // Narrows the search to one parent, for a name such as "cancelButton" that must be the one of
    // a given dialog.
    QObject* findIn(const char* parent, const char* name) const
    {
        auto* object = find(parent)->findChild<QObject*>(QString::fromLatin1(name));
        if (!object) qWarning() << "no object named" << name << "in" << parent;
        return object;
    }
    // A property that does not exist reads as an invalid QVariant and so as an empty string. A
    // comparison with QString() therefore also passes when the property name is misspelt.
    QString text(const char* name, const char* property = "text") const
    {
        return find(name)->property(property).toString();
    }

    // Builds the program's objects over a fresh preferences file and shows the page.
    void show(const QString& serverUrl, const QString& record = QString())
    {
        // A random name gives each call an empty store, even within the shared directory.
        const QString prefsPath = m_dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + u".ini"_s);
        // Comes before the view is created: the page reads its state holders from the context
        // while it loads.
        m_program = std::make_unique<Program>(prefsPath, m_service, serverUrl, record);
        auto* view = new QQuickView;
        m_program->view = view;
        // Lets the engine find the Corvane module among the compiled-in resources.
        view->engine()->addImportPath(u"qrc:/"_s);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(1280, 720);
        view->setSource(QUrl(u"qrc:/Corvane/screens/settings/SettingsScreen.qml"_s));
        // Loading from qrc is synchronous, so the status is final here; if it is not Ready, the
        // first QML error becomes the failure text.
        QVERIFY2(view->status() == QQuickView::Ready, qPrintable(view->errors().value(0).toString()));
        view->show();
        // Synthetic mouse and key events need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(view));
    }

    void click(QObject* object)
    {
        auto* item = qobject_cast<QQuickItem*>(object);
        QVERIFY(item);
        // A dialog's buttons may still be moving in: click once they have settled.
        QTRY_VERIFY(item->isVisible() && item->window());
        // Aims at the middle of the item in window coordinates: an item of 200 by 40 whose corner
        // is at (100, 50) is clicked at (200, 70). The event goes to the window, not to the item,
        // so a disabled or covered item reacts as it would to a user.
        QTest::mouseClick(item->window(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // A popup's "opened" turns true only when its opening transition has ended, so the dialog is
    // in place when this returns.
    void waitOpened(const char* dialog) { QTRY_VERIFY(find(dialog)->property("opened").toBool()); }
    // Asks for "visible" instead, which stays true until the closing transition has ended.
    void waitClosed(const char* dialog) { QTRY_VERIFY(!find(dialog)->property("visible").toBool()); }

    // Returns when the dialog has gone, not when the login is done: callers still have to wait for
    // the auth state.
    void logInThroughDialog(const QString& typedName, const QString& typedPassword)
    {
        click(find("loginRow"));
        waitOpened("loginDialog");
        for (const QChar c : typedName) // the name field has focus when it opens
            QTest::keyClick(m_program->view, c.toLatin1());
        // Set directly instead of typed, because a Tab key press, as for " pw\t", would normally
        // move the focus rather than add a character.
        find("passwordField")->setProperty("text", typedPassword);
        click(find("loginButton"));
        waitClosed("loginDialog");
    }

private Q_SLOTS:
    // Runs once. The types and the style must be in place before the first page loads: the style
    // cannot be changed after Qt Quick Controls have been loaded.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_server.start());
        QCoro::Qml::registerTypes();
        qml_register_types_Corvane();
        QQuickStyle::setStyle(u"Material"_s);
    }

    void init()
    {
        // A new name for each test keeps its secrets apart from those of other tests, of parallel
        // runs and of the user.
        m_service = u"corvane-test-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Set again before each test, since some replace these two routes with slow or failing
        // answers.
        m_server.route("POST", u"/api/users/login"_s, TestHttpServer::Reply::json(kLoginAnswer));
        m_server.route("GET", u"/api/info"_s, TestHttpServer::Reply::json(kInfo));
        // Lets tests take `requests().last()` or an empty list as being about their own actions.
        m_server.clearRequests();
    }

    // Runs after failed tests too. The program goes first, so nothing can store a secret again
    // after the removal. The results are not checked, as a test may have stored neither entry.
    void cleanup()
    {
        m_program.reset();
        KeychainCredentialStore store(m_service);
        await(store.remove(u"session-token"_s));
        await(store.remove(QString::fromLatin1(ListenBrainzPlays::kTokenKey)));
    }

    void withoutAddress()
    {
        // The null address means that the preferences hold no "server_url" at all.
        show(QString());
        QCOMPARE(text("loginRow", "title"), u"Log in"_s);
        QCOMPARE(text("loginRow", "badgeText"), u"⚠️ Not logged in"_s);
        QVERIFY(!find("loginRow")->property("enabled").toBool());
        QCOMPARE(text("serverUrlRow", "badgeText"), u"⚠️ Not set"_s);
        QCOMPARE(text("versionRow", "badgeText"), u"Disconnected"_s);
        QVERIFY(!find("profileHeader")->property("visible").toBool());
        QCOMPARE(text("footerText"),
                 u"Corvane everything... except for this beta\nv"_s + QStringLiteral(CORVANE_APP_VERSION));

        click(find("loginRow")); // disabled: nothing opens
        QVERIFY(!find("loginDialog")->property("visible").toBool());
    }

    // The version badge: neutral until the server has answered (never asked, or asked and
    // waiting), then the version or "Disconnected".
    void versionBadge_data()
    {
        QTest::addColumn<QString>("address"); // "server": the test server's
        QTest::addColumn<int>("infoStatus"); // 0: not asked; negative: read before the answer
        QTest::addColumn<QString>("badge");
        QTest::newRow("never asked") << u"server"_s << 0 << u"…"_s;
        QTest::newRow("no address, never asked") << QString() << 0 << u"Disconnected"_s;
        QTest::newRow("waiting for the answer") << u"server"_s << -1 << u"…"_s;
        QTest::newRow("answered") << u"server"_s << 200 << u"3.1.0"_s;
        QTest::newRow("failed fetch") << u"server"_s << 500 << u"Disconnected"_s;
        // 200 only keeps the normal route on the test server; this row's address points elsewhere,
        // so the fetch fails before any status is received.
        QTest::newRow("unreachable") << u"http://127.0.0.1:1"_s << 200 << u"Disconnected"_s;
    }
    void versionBadge()
    {
        QFETCH(QString, address);
        QFETCH(int, infoStatus);
        QFETCH(QString, badge);
        // Every value but 200 sets the failing route. For -1 that answer comes after the badge has
        // been read, and for 0 nothing is fetched, so it matters only to the 500 row.
        if (infoStatus != 200) m_server.route("GET", u"/api/info"_s, TestHttpServer::Reply::text("down", 500));
        // The word "server" stands for the test server's address; the null address of the second
        // row is passed on and leaves the setting out.
        show(address == u"server" ? m_server.baseUrl() : address);
        if (infoStatus < 0) {
            // Read while the fetch is under way: it emits its loading state before it returns.
            auto fetch = m_program->status().getServerInfoTask();
            QCOMPARE(m_program->status().kind(), u"ServerStatusLoading"_s);
            QCOMPARE(text("versionRow", "badgeText"), badge);
            // The fetch must end before `cleanup` destroys the objects it works with.
            await(std::move(fetch));
            return;
        }
        if (infoStatus != 0) await(m_program->status().getServerInfoTask());
        QCOMPARE(text("versionRow", "badgeText"), badge);
    }

    // The name and the password are sent trimmed; the row is disabled while the attempt runs
    // and the outcome is told at the bottom of the window.
    void logInTrimsAndReports()
    {
        auto slow = TestHttpServer::Reply::json(kLoginAnswer);
        // Keeps the attempt running long enough to be seen. It has to outlast the dialog's
        // closing, because AuthLoading is looked for only after `logInThroughDialog` has returned.
        slow.delayMs = 300;
        m_server.route("POST", u"/api/users/login"_s, slow);
        show(m_server.baseUrl());
        QVERIFY(find("loginRow")->property("enabled").toBool());

        logInThroughDialog(u"  alice "_s, u" pw\t"_s);
        QTRY_COMPARE(m_program->auth().kind(), u"AuthLoading"_s);
        QVERIFY(!find("loginRow")->property("enabled").toBool());
        QTRY_COMPARE(m_program->auth().kind(), u"AuthAuthenticated"_s);
        QVERIFY(find("loginRow")->property("enabled").toBool());
        // "  alice " and " pw\t" were entered; the exact body shows that blanks and the tab were
        // cut from both ends.
        QCOMPARE(m_server.requests().last().body, QByteArray(R"({"username":"alice","password":"pw"})"));

        QTRY_VERIFY(find("snackbar")->property("opened").toBool());
        QCOMPARE(text("snackbar"), u"Logged in successfully as alice"_s);
        QCOMPARE(text("loginRow", "title"), u"Log out"_s);
        QCOMPARE(text("loginRow", "badgeText"), QString());
        QVERIFY(find("profileHeader")->property("visible").toBool());
        QCOMPARE(text("profileName"), u"alice"_s);
        // Fields keep nothing once the dialog has closed.
        QCOMPARE(text("passwordField"), QString());

        click(find("loginRow")); // "Log out": at once, no question asked
        QTRY_COMPARE(m_program->auth().kind(), u"AuthInitial"_s);
        QCOMPARE(text("loginRow", "title"), u"Log in"_s);
        QVERIFY(!find("profileHeader")->property("visible").toBool());
    }

    void failedLogInShowsItsText()
    {
        // The answer has no body, so the text shown below comes from the program and not from the
        // server.
        m_server.route("POST", u"/api/users/login"_s, TestHttpServer::Reply::empty(401));
        show(m_server.baseUrl());
        logInThroughDialog(u"alice"_s, u"wrong"_s);
        QTRY_VERIFY(find("snackbar")->property("opened").toBool());
        // Shown without the stored text's "Exception: " prefix.
        QCOMPARE(text("snackbar"), u"Invalid username or password"_s);
        QCOMPARE(m_program->auth().kind(), u"AuthError"_s);
        QCOMPARE(m_program->auth().stateMap().value(u"message"_s).toString(),
                 u"Exception: Invalid username or password"_s);
    }

    // Three blanks trim to an empty name: the dialog still closes, but no attempt starts. The
    // empty request list also shows that loading the page fetches nothing by itself.
    void blankNameDoesNothing()
    {
        show(m_server.baseUrl());
        logInThroughDialog(u"   "_s, u"pw"_s);
        QCOMPARE(m_program->auth().kind(), u"AuthInitial"_s);
        QVERIFY(m_server.requests().isEmpty());
    }

    // Saving an address while logged in logs out first, also when it did not change; then the
    // address is stored and the server information fetched again.
    void savingAddressWhileLoggedInLogsOut()
    {
        // The stored record makes the page start logged in, without a login request.
        show(m_server.baseUrl(), uR"({"id":"42","username":"alice"})"_s);
        QCOMPARE(m_program->auth().kind(), u"AuthAuthenticated"_s);

        click(find("serverUrlRow"));
        waitOpened("serverUrlDialog");
        QVERIFY(find("logoutWarning")->property("visible").toBool());
        QCOMPARE(text("urlField"), m_server.baseUrl());
        click(find("saveButton"));

        // The fetch is the last step of saving, so once its state has arrived the earlier steps
        // can be compared without waiting.
        QTRY_COMPARE(m_program->status().kind(), u"ServerStatusLoaded"_s);
        QCOMPARE(m_program->auth().kind(), u"AuthInitial"_s);
        QCOMPARE(m_program->settings().state().serverURL, m_server.baseUrl());
        QVERIFY(!m_server.requests().last().hasHeader("Authorization")); // logged out before the fetch
        QCOMPARE(text("versionRow", "badgeText"), u"3.1.0"_s);
    }

    void savingAddressWhileLoggedOut()
    {
        show(u"http://old.example"_s);
        int authStates = 0;
        // Connected after the page has loaded, so it counts only what saving causes. A count of 0
        // shows that no logout runs when nobody is logged in.
        connect(&m_program->auth(), &CubitBase::stateChanged, this, [&authStates] { ++authStates; });
        m_server.route("GET", u"/api/info"_s, TestHttpServer::Reply::json(R"({"request_mail_announcement":""})"));

        click(find("serverUrlRow"));
        waitOpened("serverUrlDialog");
        QVERIFY(!find("logoutWarning")->property("visible").toBool());
        // Blanks and a tab around the address: the stored value must equal the bare one.
        find("urlField")->setProperty("text", u"  "_s + m_server.baseUrl() + u" \t"_s);
        click(find("saveButton"));

        QTRY_COMPARE(m_program->status().kind(), u"ServerStatusLoaded"_s);
        QCOMPARE(m_program->settings().state().serverURL, m_server.baseUrl());
        QCOMPARE(authStates, 0);
        QCOMPARE(text("versionRow", "badgeText"), u"unknown"_s); // the server did not say its version
        QCOMPARE(text("serverUrlRow", "subtitle"), m_server.baseUrl());
    }

    void cancelledAddressDialogChangesNothing()
    {
        show(m_server.baseUrl(), uR"({"id":"42","username":"alice"})"_s);
        click(find("serverUrlRow"));
        waitOpened("serverUrlDialog");
        find("urlField")->setProperty("text", u"http://elsewhere.example"_s);
        click(findIn("serverUrlDialog", "cancelButton"));
        waitClosed("serverUrlDialog");
        QCOMPARE(m_program->auth().kind(), u"AuthAuthenticated"_s);
        QCOMPARE(m_program->settings().state().serverURL, m_server.baseUrl());
        // Still the initial state: cancelling started no fetch either.
        QCOMPARE(m_program->status().kind(), u"ServerStatusInitial"_s);
    }

    // A stored user without a name: the profile shows an empty name, the row reads "Log out"
    // and still warns.
    void userWithoutName()
    {
        show(m_server.baseUrl(), uR"({"id":"42","username":""})"_s);
        QVERIFY(find("profileHeader")->property("visible").toBool());
        QCOMPARE(text("profileName"), QString());
        QCOMPARE(text("loginRow", "title"), u"Log out"_s);
        QCOMPARE(text("loginRow", "badgeText"), u"⚠️ Not logged in"_s);
    }

    void switchesStoreTheLastValue()
    {
        show(m_server.baseUrl());
        QObject* discord = find("discordSwitch");
        QVERIFY(discord->property("checked").toBool());
        click(discord);
        // The second click brings the switch back, on to off to on, so the value stored last must
        // be true.
        click(discord);
        click(find("soundSwitch"));
        // The sound switch is waited for first because its value really differs from the start.
        // The Discord value is true both before and after, so waiting for it alone could pass
        // before the clicks had been handled.
        QTRY_VERIFY(m_program->settings().state().dummySoundEnabled);
        QTRY_VERIFY(m_program->settings().state().discordRPCEnabled);
        QVERIFY(discord->property("checked").toBool());
        // Compared with a filled optional: the default value shown on the page is not enough, the
        // key must have been written.
        QCOMPARE(AppContext::get().preferences->getBool(u"discord_rpc_enabled"_s), std::optional(true));
        QCOMPARE(AppContext::get().preferences->getBool(u"dummy_sound_enabled"_s), std::optional(true));
    }

    // "Report plays to the server" shows for a Subsonic server only; turning it off is kept.
    void reportPlaysRow()
    {
        show(m_server.baseUrl());
        QVERIFY(!find("reportPlaysRow")->property("visible").toBool());
        ServerDescription subsonic;
        subsonic.kind = ServerKind::Subsonic;
        // Records the kind directly, without asking the server; the row has to appear on the page
        // already shown.
        await(AppContext::get().serverKindStore->keep(m_server.baseUrl(), subsonic));
        QTRY_VERIFY(find("reportPlaysRow")->property("visible").toBool());
        QObject* on = find("reportPlaysSwitch");
        QVERIFY(on->property("checked").toBool());
        click(on);
        QTRY_COMPARE(AppContext::get().preferences->getBool(u"report_plays"_s), std::optional(false));
        QVERIFY(!on->property("checked").toBool());
    }

    // The ListenBrainz row: off (and why a forwarding server makes it needless), a refused
    // token with the reason, then a good one with the user's name; the token only in the
    // secret store.
    void listenBrainzRow()
    {
        show(m_server.baseUrl());
        QVERIFY(text("listenBrainzRow", "subtitle").contains(u"would count twice"_s));
        // Goes through the dialog once and returns when it has closed. The server's verdict may
        // come later, so callers wait for the row's texts.
        const auto connectWith = [&](const QString& token) {
            click(find("listenBrainzRow"));
            waitOpened("listenBrainzDialog");
            QVERIFY(find("twiceWarning")->property("visible").toBool());
            find("tokenField")->setProperty("text", token);
            // Sends the token check to the test server instead of the public service.
            find("addressField")->setProperty("text", m_server.baseUrl());
            click(find("connectButton"));
            waitClosed("listenBrainzDialog");
        };
        // The refusal is in the body, "valid":false with code 200, and its message becomes the end
        // of the row's subtitle.
        m_server.route("GET", u"/1/validate-token"_s,
                       TestHttpServer::Reply::json(R"({"code":200,"message":"Token invalid.","valid":false})"));
        connectWith(u"tok-bad"_s);
        QTRY_COMPARE(text("listenBrainzRow", "badgeText"), u"Token refused"_s);
        QCOMPARE(text("listenBrainzRow", "subtitle"), u"ListenBrainz refused the token: Token invalid."_s);

        m_server.route(
            "GET", u"/1/validate-token"_s,
            TestHttpServer::Reply::json(R"({"code":200,"message":"Token valid.","valid":true,"user_name":"alice"})"));
        connectWith(u"tok-good"_s);
        QTRY_COMPARE(text("listenBrainzRow", "subtitle"), u"Reporting plays as alice"_s);
        QCOMPARE(text("listenBrainzRow", "badgeText"), QString());
        QCOMPARE(m_server.requests().last().header("Authorization"), QByteArray("Token tok-good"));
        // A separate store object under the same service name reads what the page has saved.
        KeychainCredentialStore store(m_service);
        QCOMPARE(await(store.read(QString::fromLatin1(ListenBrainzPlays::kTokenKey))).secret, u"tok-good"_s);
        QFile prefs(AppContext::get().preferences->filePath());
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        // The prefix "tok-" covers both the refused and the accepted token.
        QVERIFY(!prefs.readAll().contains("tok-"));

        click(find("listenBrainzRow"));
        waitOpened("listenBrainzDialog");
        click(find("turnOffButton"));
        // Waits for the row to change before looking into the store, where the token must be gone.
        QTRY_VERIFY(text("listenBrainzRow", "subtitle").startsWith(u"Off."_s));
        QCOMPARE(await(store.read(QString::fromLatin1(ListenBrainzPlays::kTokenKey))).status,
                 CredentialStore::Status::NotFound);
    }

    void showLegalAndAbout()
    {
        show(m_server.baseUrl());
        // The default is false, so it is set to true first; otherwise the wait after the click
        // would pass without the row doing anything.
        await(m_program->settings().setHasAcceptedEulaTask(true));
        click(find("legalRow"));
        QTRY_VERIFY(!m_program->settings().state().hasAcceptedEula);

        click(find("aboutRow"));
        waitOpened("aboutDialog");
        QCOMPARE(text("aboutName"), u"CorvaneApp"_s);
        QCOMPARE(text("aboutVersion"), u"v"_s + QStringLiteral(CORVANE_APP_VERSION));
        click(find("licensesButton"));
        auto* list = find("licenseList");
        QTRY_VERIFY(list->property("visible").toBool());
        // A lower bound, so that adding a license does not break the test.
        QVERIFY(list->property("count").toInt() >= 6);
        click(find("closeButton"));
        waitClosed("aboutDialog");
        // Enter closes it too, pressed as soon as it shows.
        click(find("aboutRow"));
        // Waits for "visible" and not for "opened", so that the key arrives while the dialog may
        // still be moving in.
        QTRY_VERIFY(find("aboutDialog")->property("visible").toBool());
        QTest::keyClick(m_program->view, Qt::Key_Return);
        waitClosed("aboutDialog");
    }
};

// Creates a GUI application, which QQuickView needs.
QTEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
