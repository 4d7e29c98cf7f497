// The real CorvaneApp under Xvfb, watched from outside through the X server: when its window
// is mapped, where and how large, and how the process ends.
#include <QtTest>

#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// A second client on the test's X server that reports the top-level windows being mapped.
class XWatcher {
public:
    XWatcher()
    {
        _connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(_connection)) return;
        _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(_connection, _root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(_connection);
    }
    ~XWatcher() { xcb_disconnect(_connection); }

    int error() const { return xcb_connection_has_error(_connection); }

    // Forgets the windows mapped so far.
    void drain()
    {
        while (waitForMap(std::chrono::milliseconds(0))) { }
    }

    // The next top-level window mapped within `timeout`, or 0.
    xcb_window_t waitForMap(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            while (auto* event = xcb_poll_for_event(_connection)) {
                const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
                const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                std::free(event);
                if (mapped) return window;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return 0;
            pollfd fd{xcb_get_file_descriptor(_connection), POLLIN, 0};
            if (poll(&fd, 1, int(left.count())) <= 0) return 0;
        }
    }

    QString title(xcb_window_t window)
    {
        XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(
                _connection,
                xcb_get_property(_connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr),
            &std::free);
        if (!reply) return {};
        return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                 xcb_get_property_value_length(reply.get()));
    }

    QRect geometry(xcb_window_t window)
    {
        XcbReply<xcb_get_geometry_reply_t> reply(
            xcb_get_geometry_reply(_connection, xcb_get_geometry(_connection, window), nullptr), &std::free);
        return reply ? QRect(reply->x, reply->y, reply->width, reply->height) : QRect();
    }

    // The pixel at (x, y) of the window as it is on screen, as 0xRRGGBB.
    std::optional<quint32> pixel(xcb_window_t window, int x, int y)
    {
        XcbReply<xcb_get_image_reply_t> reply(
            xcb_get_image_reply(
                _connection,
                xcb_get_image(_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x), int16_t(y), 1, 1, ~0u),
                nullptr),
            &std::free);
        if (!reply || xcb_get_image_data_length(reply.get()) < 4) return std::nullopt;
        const uint8_t* data = xcb_get_image_data(reply.get());
        return quint32(data[2]) << 16 | quint32(data[1]) << 8 | data[0];
    }

    // A plain window of this client's own over the whole screen, mapped on top of the others.
    xcb_window_t mapCover()
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data;
        const xcb_window_t window = xcb_generate_id(_connection);
        xcb_create_window(_connection, XCB_COPY_FROM_PARENT, window, _root, 0, 0, screen->width_in_pixels,
                          screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(_connection, window);
        xcb_flush(_connection);
        return window;
    }

    void destroy(xcb_window_t window)
    {
        xcb_destroy_window(_connection, window);
        xcb_flush(_connection);
    }

    // Whether `upper` lies above `lower` among the top-level windows.
    bool isAbove(xcb_window_t upper, xcb_window_t lower)
    {
        XcbReply<xcb_query_tree_reply_t> reply(
            xcb_query_tree_reply(_connection, xcb_query_tree(_connection, _root), nullptr), &std::free);
        if (!reply) return false;
        const xcb_window_t* children = xcb_query_tree_children(reply.get()); // bottom to top
        const int count = xcb_query_tree_children_length(reply.get());
        int upperAt = -1, lowerAt = -1;
        for (int i = 0; i < count; ++i) {
            if (children[i] == upper) upperAt = i;
            if (children[i] == lower) lowerAt = i;
        }
        return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
    }

    // Asks the window to close, as a window manager's close button does.
    void requestClose(xcb_window_t window)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(_connection);
    }

private:
    xcb_atom_t atom(const char* name)
    {
        XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(_connection, xcb_intern_atom(_connection, 0, uint16_t(strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : XCB_ATOM_NONE;
    }

    xcb_connection_t* _connection = nullptr;
    xcb_window_t _root = 0;
};

QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A user's runtime folder as the desktop makes it: theirs alone.
bool makePrivate(const QTemporaryDir& folder)
{
    return folder.isValid() &&
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Whether the program's lock or socket (named after its data folder) is in `runtime`.
bool instanceFileIn(const QTemporaryDir& runtime, const char* extension)
{
    const QString pattern = QStringLiteral("CorvaneApp-*.") + QLatin1String(extension);
    return !QDir(runtime.path()).entryList({pattern}, QDir::Files | QDir::System | QDir::Hidden).isEmpty();
}

} // namespace

class TestHostProcess : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // One connection for the whole run: Xvfb resets itself whenever its last client leaves, and
    // refuses connections meanwhile.
    std::unique_ptr<XWatcher> x;

    QString errorLog() const { return dir.filePath(QStringLiteral("stderr.txt")); }

    void start(QProcess& host, const QStringList& environment)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_STARTUP_TRACE"), QStringLiteral("1"));
        for (const QString& entry : environment) env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        host.setProcessEnvironment(env);
        host.setStandardErrorFile(errorLog());
        host.start(QStringLiteral(CORVANE_APP_EXECUTABLE), {});
        QVERIFY(host.waitForStarted());
    }

    // CorvaneApp with `arguments`, with its own error log and the runtime folder `runtime`.
    void launch(QProcess& host, const QString& runtime, const QString& log, const QStringList& arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("exitcode=0")); // (see the first test)
        host.setProcessEnvironment(env);
        host.setStandardErrorFile(log);
        host.start(QStringLiteral(CORVANE_APP_EXECUTABLE), arguments);
        QVERIFY(host.waitForStarted());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(qEnvironmentVariableIsSet("DISPLAY"));
        QVERIFY(dir.isValid());
        x = std::make_unique<XWatcher>();
        QCOMPARE(x->error(), 0);
    }

    void init() { x->drain(); }

    void showsTheWindowWhenTheScreensAreBuilt_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("100 %") << QStringLiteral("1") << QRect(10, 10, 1280, 720);
        QTest::newRow("150 %") << QStringLiteral("1.5") << QRect(15, 15, 1920, 1080);
    }

    void showsTheWindowWhenTheScreensAreBuilt()
    {
        QFETCH(QString, scale);
        QFETCH(QRect, expected);
        QProcess host;
        // Under the address sanitizer: the GL driver that drew the frame is unloaded at exit and
        // leaves allocations the leak checker cannot name. The host's own objects are checked
        // for leaks in tst_host_window.
        start(host, {QStringLiteral("QT_SCALE_FACTOR=") + scale, QStringLiteral("LSAN_OPTIONS=exitcode=0")});

        const xcb_window_t window = x->waitForMap(std::chrono::seconds(30));
        QVERIFY2(window, qPrintable(readFile(errorLog())));
        // Mapped only once the application has built its screens, at the scaled size.
        QVERIFY2(readFile(errorLog()).contains(QStringLiteral("startup: scene ready")),
                 qPrintable(readFile(errorLog())));
        QCOMPARE(x->title(window), QStringLiteral("CorvaneApp"));
        QCOMPARE(x->geometry(window), expected);

        QTRY_VERIFY_WITH_TIMEOUT(readFile(errorLog()).contains(QStringLiteral("startup: first frame")), 30000);
        // The view fills the window: it shows the drawn frame, not the black screen behind.
        const auto drawn = x->pixel(window, 40, 40);
        QVERIFY(drawn);
        QVERIFY2(*drawn != 0, qPrintable(QString::number(*drawn, 16)));

        x->requestClose(window);
        QVERIFY(host.waitForFinished(30000));
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QVERIFY2(host.exitCode() == 0, qPrintable(readFile(errorLog())));
    }

    void exitsWithoutAWindowWhenTheViewCannotBeMade_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("missing library") << QStringLiteral("/nonexistent.so");
        QTest::newRow("not an application library") << QStringLiteral("libm.so.6");
    }

    void exitsWithoutAWindowWhenTheViewCannotBeMade()
    {
        QFETCH(QString, library);
        QProcess host;
        start(host, {QStringLiteral("CORVANE_APP_LIBRARY=") + library});
        QVERIFY(host.waitForFinished(30000));
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 1);
        QVERIFY(readFile(errorLog()).contains(QStringLiteral("Failed to create view controller.\n")));
        QCOMPARE(x->waitForMap(std::chrono::milliseconds(0)), xcb_window_t(0));
    }

    void answersVersionAndHelpWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        const QString version = QStringLiteral("CorvaneApp " CORVANE_APP_VERSION "\n");
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << version;
        QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << version;
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << QStringLiteral("Usage: CorvaneApp");
        QTest::newRow("-h after Qt's options")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("wayland"), QStringLiteral("-h")}
            << QStringLiteral("Usage: CorvaneApp");
    }

    void answersVersionAndHelpWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(CORVANE_APP_EXECUTABLE), arguments);
        QVERIFY(host.waitForFinished(30000));
        const QString output = QString::fromUtf8(host.readAllStandardOutput());
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QVERIFY2(host.exitCode() == 0, qPrintable(QString::fromUtf8(host.readAllStandardError())));
        QVERIFY2(output.startsWith(expected), qPrintable(output));
        QCOMPARE(x->waitForMap(std::chrono::milliseconds(0)), xcb_window_t(0));
    }

    // A second launch hands its arguments to the program that runs and ends without a window of
    // its own; the running program raises its window. --version still answers by itself.
    void secondLaunchRaisesTheRunningWindow()
    {
        QTemporaryDir runtime;
        QVERIFY(makePrivate(runtime));
        const QString firstLog = dir.filePath(QStringLiteral("first.txt"));
        const QString secondLog = dir.filePath(QStringLiteral("second.txt"));
        QProcess first;
        launch(first, runtime.path(), firstLog);
        const xcb_window_t window = x->waitForMap(std::chrono::seconds(30));
        QVERIFY2(window, qPrintable(readFile(firstLog)));
        const xcb_window_t cover = x->mapCover();
        QTRY_VERIFY(x->isAbove(cover, window));
        x->drain();

        QProcess version;
        launch(version, runtime.path(), dir.filePath(QStringLiteral("version.txt")), {QStringLiteral("--version")});
        QVERIFY(version.waitForFinished(30000));
        QCOMPARE(version.exitCode(), 0);
        QVERIFY(QString::fromUtf8(version.readAllStandardOutput()).startsWith(QStringLiteral("CorvaneApp ")));

        QProcess second;
        QElapsedTimer took;
        took.start();
        launch(second, runtime.path(), secondLog, {QStringLiteral("first argument"), QStringLiteral("second")});
        QVERIFY(second.waitForFinished(30000));
        qInfo("the second launch ended after %lld ms", took.elapsed());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.exitCode() == 0, qPrintable(readFile(secondLog)));
        QTRY_VERIFY_WITH_TIMEOUT(readFile(firstLog).contains(
                                     QStringLiteral(R"(Launched again with 2 arguments: "first argument" "second")")),
                                 30000);
        QCOMPARE(readFile(firstLog).count(QStringLiteral("Launched again")), 1); // not by --version
        QTRY_VERIFY_WITH_TIMEOUT(x->isAbove(window, cover), 30000);
        QCOMPARE(x->waitForMap(std::chrono::milliseconds(0)), xcb_window_t(0));

        x->destroy(cover);
        x->requestClose(window);
        QVERIFY(first.waitForFinished(30000));
        QVERIFY2(first.exitCode() == 0, qPrintable(readFile(firstLog)));
        // The lock and the socket end with the program.
        QVERIFY(!instanceFileIn(runtime, "lock"));
        QVERIFY(!instanceFileIn(runtime, "socket"));
    }

    // The lock and the socket of a program that crashed do not keep the next one from starting.
    void crashedInstanceDoesNotBlockTheNext()
    {
        QTemporaryDir runtime;
        QVERIFY(makePrivate(runtime));
        const QString log = dir.filePath(QStringLiteral("crashed.txt"));
        QProcess crashed;
        launch(crashed, runtime.path(), log);
        QVERIFY2(x->waitForMap(std::chrono::seconds(30)), qPrintable(readFile(log)));
        crashed.kill();
        QVERIFY(crashed.waitForFinished(30000));
        QVERIFY(instanceFileIn(runtime, "lock"));
        QVERIFY(instanceFileIn(runtime, "socket"));
        x->drain();

        const QString nextLog = dir.filePath(QStringLiteral("next.txt"));
        QProcess next;
        launch(next, runtime.path(), nextLog);
        const xcb_window_t window = x->waitForMap(std::chrono::seconds(30));
        QVERIFY2(window, qPrintable(readFile(nextLog)));
        x->requestClose(window);
        QVERIFY(next.waitForFinished(30000));
        QVERIFY2(next.exitCode() == 0, qPrintable(readFile(nextLog)));
    }
};

QTEST_GUILESS_MAIN(TestHostProcess)
#include "tst_host_process.moc"
