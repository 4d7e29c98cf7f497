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
};

QTEST_GUILESS_MAIN(TestHostProcess)
#include "tst_host_process.moc"
