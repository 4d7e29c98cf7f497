// The host window's logic (Win32Window, HostWindow and the helpers) over a recording test double
// of the windowing layer and of the UI engine: the system windowing itself cannot run here.
#include "host/command_line.h"
#include "host/host_support.h"
#include "host/host_window.h"

#include <QtTest>

#include <deque>
#include <iostream>
#include <map>
#include <sstream>

using namespace host;

namespace {

// One native window as the double keeps it. Its address is the WindowHandle given to the code
// under test, and destroying it merely sets a flag, so a test can still read its state afterwards.
struct FakeWindow {
    std::u16string title;
    Rect bounds;
    bool visible = false;
    bool destroyed = false;
    FakeWindow* parent = nullptr;
    void* userData = nullptr;
};

// There is no message loop: a message runs through the real Win32Window::WindowProcedure at once,
// inside Send, and the window procedure may call back into this object before Send returns.
class FakePlatform : public Platform {
public:
    int dpi = 96;
    // Empty stands for a registry value that cannot be read, which is a different case from 0
    // (dark) and 1 (light).
    std::optional<std::uint32_t> appsUseLightTheme;
    std::optional<std::vector<std::u16string>> commandLine;
    bool failCreate = false;

    // Handles are pointers to these elements, so the container must not move them: push_back on a
    // deque keeps references valid, where a growing vector would leave earlier handles dangling.
    std::deque<FakeWindow> windows;
    int registered = 0;
    int unregistered = 0;
    Point dpiAskedAt;
    std::vector<std::pair<WindowHandle, bool>> darkMode;
    std::vector<int> quits;
    WindowHandle focus = nullptr;
    // Holds the calls whose order or absence tests check (show, front, caption scaling); the other
    // calls leave their mark in the fields above or in the window itself.
    std::vector<std::string> log;

    // The handle must come from AddWindow; null is not checked for here.
    FakeWindow& window(WindowHandle handle) { return *static_cast<FakeWindow*>(handle); }

    // Sends no message, so the engine's views can be made with it too: they never pass through the
    // host's window procedure on creation.
    WindowHandle AddWindow(Rect bounds)
    {
        windows.push_back({});
        windows.back().bounds = bounds;
        return &windows.back();
    }

    LResult Send(WindowHandle window, Message message, WParam wparam = 0, LParam lparam = 0)
    {
        return Win32Window::WindowProcedure(*this, window, message, wparam, lparam);
    }

    // The incremented count converts to true, so registration succeeds, and the count shows
    // whether a second window registered the class again.
    bool RegisterWindowClass() override { return ++registered; }
    void UnregisterWindowClass() override { ++unregistered; }
    int MonitorDpiNear(Point point) override
    {
        dpiAskedAt = point;
        return dpi;
    }
    WindowHandle CreateHostWindow(std::u16string_view title, Point position, Size size, void* parameter) override
    {
        // Fails before a window is added or a message sent, so the host gets neither a handle nor
        // a NonClientCreate.
        if (failCreate) return nullptr;
        // Rect holds edges, not a size: position (10, 10) with size 1280 x 720 becomes {10, 10,
        // 1290, 730}.
        WindowHandle handle = AddWindow({position.x, position.y, position.x + size.width, position.y + size.height});
        window(handle).title = title;
        // As on Windows, this message arrives before the creating call has returned its handle.
        // Here lparam is the creation parameter itself, which CreationParameter turns back into a
        // pointer.
        Send(handle, msg::NonClientCreate, 0, reinterpret_cast<LParam>(parameter));
        return handle;
    }
    void DestroyWindow(WindowHandle handle) override
    {
        // The message goes first, while the user data is still in place, so the window procedure
        // can find its object; the flags change after it has returned.
        Send(handle, msg::Destroy);
        window(handle).destroyed = true;
        window(handle).visible = false;
    }
    bool ShowNormal(WindowHandle handle) override
    {
        log.push_back("show");
        // Returns the earlier visibility, as the Windows call does: false the first time a window
        // is shown.
        return std::exchange(window(handle).visible, true);
    }
    void BringToFront(WindowHandle) override { log.push_back("front"); }
    // Sends no Size message, unlike real windowing; a test that needs one sends it after the move.
    void Move(WindowHandle handle, const Rect& bounds) override { window(handle).bounds = bounds; }
    Rect ClientRect(WindowHandle handle) override
    {
        // The double has no frame or title bar, so the client size equals the window size: bounds
        // {10, 10, 810, 610} give {0, 0, 800, 600}.
        const Rect& b = window(handle).bounds;
        return {0, 0, b.Width(), b.Height()};
    }
    void SetParent(WindowHandle child, WindowHandle parent) override { window(child).parent = &window(parent); }
    void SetFocus(WindowHandle handle) override { focus = handle; }
    void SetUserData(WindowHandle handle, void* data) override { window(handle).userData = data; }
    void* UserData(WindowHandle handle) override { return window(handle).userData; }
    void* CreationParameter(LParam lparam) override { return reinterpret_cast<void*>(lparam); }
    LResult DefaultHandling(WindowHandle handle, Message message, WParam, LParam) override
    {
        // The default answer to Close destroys the window, which sends Destroy from within the
        // Close call. A closing test therefore covers both messages with one Send.
        if (message == msg::Close) DestroyWindow(handle);
        return 0;
    }
    std::optional<std::uint32_t> ReadUserDword(std::u16string_view key, std::u16string_view value) override
    {
        // Answers for this exact key and value; a read from another place looks like a missing
        // value, so the theme tests also check where the host looks.
        if (key != u"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize" ||
            value != u"AppsUseLightTheme")
            return std::nullopt;
        return appsUseLightTheme;
    }
    void SetWindowManagerAttribute(WindowHandle handle, std::uint32_t attribute, bool value) override
    {
        // One entry per call, repeated values included, so tests can count how often the theme was
        // applied.
        if (attribute == kDarkModeAttribute) darkMode.emplace_back(handle, value);
    }
    void EnableCaptionDpiScaling(WindowHandle) override { log.push_back("caption scaling"); }
    void PostQuit(int exitCode) override { quits.push_back(exitCode); }
    std::optional<std::vector<std::u16string>> CommandLineArguments() override { return commandLine; }
};

// What the engine saw, kept beyond the view controller's life.
struct EngineRecord {
    // Set by the view controller's constructor and cleared by its destructor, which shows when the
    // host let go of it.
    bool alive = false;
    Size createdAt;
    EngineSettings settings;
    // Stored and not run: a test calls it to play the engine's first drawn frame.
    std::function<void()> nextFrame;
    int forcedRedraws = 0;
    int fontReloads = 0;
    // Messages offered to the engine, in order, whether it then handled them or not.
    std::vector<Message> offered;
    // Scripted answers: a message listed here counts as handled with this result, any other is
    // left to the host.
    std::map<Message, LResult> handles;
};

// Writes through a reference to the record inside FakeEngine, even in its destructor, so the
// engine must outlive the controller.
class FakeViewController : public ViewController {
public:
    FakeViewController(EngineRecord& record, WindowHandle view, bool hasEngine)
        : _record(record), _view(view), _hasEngine(hasEngine)
    {
        _record.alive = true;
    }
    ~FakeViewController() override { _record.alive = false; }

    bool HasEngine() const override { return _hasEngine; }
    WindowHandle ViewWindow() const override { return _view; }
    void SetNextFrameCallback(std::function<void()> callback) override { _record.nextFrame = std::move(callback); }
    void ForceRedraw() override { ++_record.forcedRedraws; }
    std::optional<LResult> HandleTopLevelMessage(WindowHandle, Message message, WParam, LParam) override
    {
        _record.offered.push_back(message);
        if (auto it = _record.handles.find(message); it != _record.handles.end()) return it->second;
        return std::nullopt;
    }
    void ReloadSystemFonts() override { ++_record.fontReloads; }

private:
    EngineRecord& _record;
    WindowHandle _view;
    bool _hasEngine;
};

class FakeEngine : public Engine {
public:
    explicit FakeEngine(FakePlatform& platform) : _platform(platform) { }

    // NoController yields a null controller, NoEngine a controller with a view but without an
    // engine, and NoView a controller with an engine but a null view handle.
    enum class Outcome { Works, NoController, NoEngine, NoView };
    Outcome outcome = Outcome::Works;
    EngineRecord record;

    std::unique_ptr<ViewController> CreateViewController(const EngineSettings& settings, int width, int height) override
    {
        // Recorded before the outcome is looked at, so a failing creation leaves its size and
        // settings here too.
        record.createdAt = {width, height};
        record.settings = settings;
        if (outcome == Outcome::NoController) return nullptr;
        WindowHandle view = outcome == Outcome::NoView ? nullptr : _platform.AddWindow({0, 0, width, height});
        return std::make_unique<FakeViewController>(record, view, outcome != Outcome::NoEngine);
    }
    void ResyncOutputStreams() override { }

private:
    FakePlatform& _platform;
};

// Captures what is written to std::cerr while alive.
class CerrCapture {
public:
    // The buffer is declared before _old and so already exists when this initializer redirects the
    // stream to it.
    CerrCapture() : _old(std::cerr.rdbuf(_buffer.rdbuf())) { }
    // Without this std::cerr would go on writing to a buffer that is gone.
    ~CerrCapture() { std::cerr.rdbuf(_old); }
    std::string text() const { return _buffer.str(); }

private:
    std::ostringstream _buffer;
    std::streambuf* _old;
};

} // namespace

// The data-driven tests carry these types as columns, which pass through Qt's meta-type system.
Q_DECLARE_METATYPE(host::Rect)
Q_DECLARE_METATYPE(std::optional<std::uint32_t>)
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::u16string)
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(FakeEngine::Outcome)

class TestHostWindow : public QObject {
    Q_OBJECT

    FakePlatform* platform = nullptr;
    FakeEngine* engine = nullptr;
    HostWindow* window = nullptr;

    // Needs a live native window: NativeWindow() is null once the window has been closed, so tests
    // that close it keep the handle beforehand.
    FakeWindow& native() { return platform->window(window->NativeWindow()); }

    void open() { QVERIFY(window->Open(u"CorvaneApp", {10, 10}, {1280, 720})); }

private slots:
    // Runs before each test function and each data row. The platform comes first because the
    // engine and the window hold references to it.
    void init()
    {
        platform = new FakePlatform;
        engine = new FakeEngine(*platform);
        window = new HostWindow(*platform, *engine, {u"data/app", {"--flag"}});
    }

    // The window goes first, since its destruction still calls into the platform and releases a
    // controller that writes to the engine's record. A test may have set the window to null;
    // deleting null does nothing.
    void cleanup()
    {
        delete window;
        delete engine;
        delete platform;
        // These two are static state shared by the tests, so a window or class left behind would
        // carry over into the next one.
        QCOMPARE(Win32Window::LiveWindowCount(), 0);
        QVERIFY(!Win32Window::WindowClassRegistered());
    }

    void scaleToDpi_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("factor");
        QTest::addColumn<int>("expected");
        QTest::newRow("100 %") << 1280.0 << 1.0 << 1280;
        // 10 x 1.25 = 12.5 gives 12, where rounding to nearest could give 13.
        QTest::newRow("125 % truncated") << 10.0 << 1.25 << 12;
        QTest::newRow("175 % truncated") << 7.0 << 1.75 << 12;
        // -10 x 1.25 = -12.5 gives -12; rounding down would give -13.
        QTest::newRow("negative truncates toward zero") << -10.0 << 1.25 << -12;
    }

    void scaleToDpi()
    {
        QFETCH(double, value);
        QFETCH(double, factor);
        QFETCH(int, expected);
        QCOMPARE(ScaleToDpi(value, factor), expected);
    }

    void openScalesTheWindowToTheMonitor_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<Rect>("expected");
        QTest::newRow("100 %") << 96 << Rect{10, 10, 1290, 730};
        // 120 / 96 = 1.25: the origin 12.5 is cut to 12, the size becomes 1600 x 900, and the far
        // edges are 12 + 1600 = 1612 and 12 + 900 = 912.
        QTest::newRow("125 %") << 120 << Rect{12, 12, 1612, 912};
        QTest::newRow("150 %") << 144 << Rect{15, 15, 1935, 1095};
    }

    void openScalesTheWindowToTheMonitor()
    {
        QFETCH(int, dpi);
        QFETCH(Rect, expected);
        platform->dpi = dpi;
        open();

        // The monitor is looked up at the position as requested, before scaling, because the scale
        // is not known until it answers.
        QCOMPARE(platform->dpiAskedAt.x, 10);
        QCOMPARE(platform->dpiAskedAt.y, 10);
        QVERIFY(native().bounds == expected);
        QVERIFY(native().title == u"CorvaneApp");
        // The engine's view is made at the client size in physical pixels and fills the window.
        QCOMPARE(engine->record.createdAt.width, expected.Width());
        QCOMPARE(engine->record.createdAt.height, expected.Height());
        QVERIFY(engine->record.settings.appLibrary == u"data/app");
        QCOMPARE(engine->record.settings.arguments, std::vector<std::string>{"--flag"});
    }

    void staysHiddenUntilTheFirstFrame()
    {
        open();
        FakeWindow& view = platform->window(window->Content());
        QCOMPARE(view.parent, &native());
        QVERIFY(view.bounds == (Rect{0, 0, 1280, 720}));
        QCOMPARE(platform->focus, window->Content());
        QVERIFY(!native().visible);
        // The redraw is asked for after the callback is in place, so a frame is always pending.
        QVERIFY(engine->record.nextFrame);
        QCOMPARE(engine->record.forcedRedraws, 1);
        // Neither "show" nor "front" has been logged yet.
        QCOMPARE(platform->log, std::vector<std::string>{"caption scaling"});

        // Takes the callback out of the record before running it, so it runs once and one set
        // during the call would be kept.
        std::exchange(engine->record.nextFrame, {})();
        QVERIFY(native().visible);
        QCOMPARE(platform->log.back(), std::string("show"));
    }

    void titleBarFollowsTheAppMode_data()
    {
        QTest::addColumn<std::optional<std::uint32_t>>("appsUseLightTheme");
        QTest::addColumn<QList<bool>>("darkMode");
        QTest::newRow("dark") << std::optional<std::uint32_t>(0) << QList<bool>{true};
        QTest::newRow("light") << std::optional<std::uint32_t>(1) << QList<bool>{false};
        QTest::newRow("unreadable: unchanged") << std::optional<std::uint32_t>() << QList<bool>{};
    }

    void titleBarFollowsTheAppMode()
    {
        QFETCH(std::optional<std::uint32_t>, appsUseLightTheme);
        QFETCH(QList<bool>, darkMode);
        platform->appsUseLightTheme = appsUseLightTheme;
        open();
        QList<bool> applied;
        // Comparing the whole list also checks the count: opening applies the theme once, or not
        // at all when the value is unreadable.
        for (const auto& [handle, dark] : platform->darkMode) {
            QCOMPARE(handle, window->NativeWindow());
            applied << dark;
        }
        QCOMPARE(applied, darkMode);
    }

    void closingPostsQuitWhenExitOnClose_data()
    {
        QTest::addColumn<bool>("exitOnClose");
        QTest::addColumn<std::vector<int>>("quits");
        QTest::newRow("exit on close") << true << std::vector<int>{0};
        QTest::newRow("not set") << false << std::vector<int>{};
    }

    void closingPostsQuitWhenExitOnClose()
    {
        QFETCH(bool, exitOnClose);
        QFETCH(std::vector<int>, quits);
        open();
        window->SetExitOnClose(exitOnClose);
        // Kept now because NativeWindow() is null after the close, while the double still holds
        // the destroyed window's state.
        WindowHandle handle = window->NativeWindow();

        // The user closes the window: its default handling destroys it.
        platform->Send(handle, msg::Close);
        QVERIFY(platform->window(handle).destroyed);
        QCOMPARE(window->NativeWindow(), nullptr);
        QVERIFY(!engine->record.alive);
        QCOMPARE(platform->quits, quits);
        // The class stays registered while the window object lives.
        QCOMPARE(platform->unregistered, 0);
    }

    void messagesReachTheEngineFirst()
    {
        open();
        WindowHandle handle = window->NativeWindow();
        const Rect before = native().bounds;
        const Rect suggested{100, 50, 2020, 1130};
        // The engine claims the message with an arbitrary result, which must come back unchanged
        // while the host leaves the bounds alone.
        engine->record.handles[msg::DpiChanged] = 42;
        QCOMPARE(platform->Send(handle, msg::DpiChanged, 0, reinterpret_cast<LParam>(&suggested)), LResult(42));
        QVERIFY(native().bounds == before);

        // The engine now declines, so the host itself handles the message and takes the suggested
        // rectangle passed through lparam.
        engine->record.handles.clear();
        QCOMPARE(platform->Send(handle, msg::DpiChanged, 0, reinterpret_cast<LParam>(&suggested)), LResult(0));
        QVERIFY(native().bounds == suggested);
        QCOMPARE(engine->record.offered, (std::vector<Message>{msg::DpiChanged, msg::DpiChanged}));
    }

    void sizeAndActivateKeepTheViewFillingAndFocused()
    {
        open();
        WindowHandle handle = window->NativeWindow();
        platform->Move(handle, {10, 10, 810, 610});
        platform->Send(handle, msg::Size);
        QVERIFY(platform->window(window->Content()).bounds == (Rect{0, 0, 800, 600}));

        // Clears the focus that opening had set, so the check below can pass only through
        // Activate.
        platform->focus = nullptr;
        platform->Send(handle, msg::Activate, 1);
        QCOMPARE(platform->focus, window->Content());
    }

    void colourizationChangeReappliesTheTheme()
    {
        platform->appsUseLightTheme = 1;
        open();
        platform->appsUseLightTheme = 0;
        platform->Send(window->NativeWindow(), msg::DwmColorizationColorChanged);
        // One entry from opening and one from the message, the second with the changed setting.
        QCOMPARE(platform->darkMode.size(), size_t(2));
        QCOMPARE(platform->darkMode.back().second, true);
    }

    void fontChangeReloadsTheEngineFonts()
    {
        open();
        platform->Send(window->NativeWindow(), msg::FontChange);
        QCOMPARE(engine->record.fontReloads, 1);
    }

    void failsWithoutAView_data()
    {
        QTest::addColumn<FakeEngine::Outcome>("outcome");
        QTest::newRow("no view controller") << FakeEngine::Outcome::NoController;
        QTest::newRow("no engine") << FakeEngine::Outcome::NoEngine;
        QTest::newRow("no view") << FakeEngine::Outcome::NoView;
    }

    void failsWithoutAView()
    {
        QFETCH(FakeEngine::Outcome, outcome);
        engine->outcome = outcome;
        CerrCapture cerr;
        QVERIFY(!window->Open(u"CorvaneApp", {10, 10}, {1280, 720}));
        QCOMPARE(cerr.text(), std::string("Failed to create view controller.\n"));
        // The native window was created before the engine failed and is still there, but hidden.
        QVERIFY(!native().visible);
        QCOMPARE(platform->log, std::vector<std::string>{"caption scaling"});
    }

    // The failure comes before the engine is asked for a view, so the message about the view
    // controller must not appear.
    void failsSilentlyWithoutANativeWindow()
    {
        platform->failCreate = true;
        CerrCapture cerr;
        QVERIFY(!window->Open(u"CorvaneApp", {10, 10}, {1280, 720}));
        QVERIFY(cerr.text().empty());
        QVERIFY(!engine->record.alive);
    }

    void windowClassLivesAsLongAsAWindowObject()
    {
        open();
        {
            // Shares the class the first window registered; its destruction at the end of this
            // block must not unregister it while the first one lives.
            HostWindow second(*platform, *engine, {});
            QVERIFY(second.Open(u"Second", {0, 0}, {10, 10}));
            QCOMPARE(platform->registered, 1);
        }
        QCOMPARE(platform->unregistered, 0);
        WindowHandle handle = window->NativeWindow();
        // Leaves null behind so that cleanup() does not delete the window a second time.
        delete std::exchange(window, nullptr);
        QVERIFY(platform->window(handle).destroyed);
        QCOMPARE(platform->unregistered, 1);
        // Destroying the object does not post quit: only a window the user closed does.
        QVERIFY(platform->quits.empty());
    }

    void toUtf8_data()
    {
        QTest::addColumn<std::u16string>("text");
        // A u16string cannot hold a null pointer, so a separate flag asks for one.
        QTest::addColumn<bool>("absent");
        QTest::addColumn<std::string>("expected");
        QTest::newRow("absent") << std::u16string() << true << std::string();
        QTest::newRow("empty") << std::u16string() << false << std::string();
        QTest::newRow("ascii") << std::u16string(u"--server=a b") << false << std::string("--server=a b");
        QTest::newRow("two and three bytes") << std::u16string(u"é€") << false << std::string("\xC3\xA9\xE2\x82\xAC");
        QTest::newRow("surrogate pair") << std::u16string(u"\U0001F3B5") << false << std::string("\xF0\x9F\x8E\xB5");
        // One unpaired surrogate empties the whole result: the valid "a" and "b" around it are
        // dropped as well.
        QTest::newRow("lone high surrogate") << std::u16string{u'a', 0xD83C, u'b'} << false << std::string();
        QTest::newRow("high surrogate at the end") << std::u16string{u'a', 0xD83C} << false << std::string();
        QTest::newRow("lone low surrogate") << std::u16string{0xDFB5, u'a'} << false << std::string();
    }

    void toUtf8()
    {
        QFETCH(std::u16string, text);
        QFETCH(bool, absent);
        QFETCH(std::string, expected);
        QCOMPARE(ToUtf8(absent ? nullptr : text.c_str()), expected);
    }

    void collectArgumentsSkipsTheProgramName()
    {
        platform->commandLine = std::nullopt;
        QVERIFY(CollectArguments(*platform).empty());
        platform->commandLine = std::vector<std::u16string>{u"CorvaneApp.exe"};
        QVERIFY(CollectArguments(*platform).empty());
        // Empty and unconvertible arguments stay as empty strings, so the four after the program
        // name give four results and none shifts its position.
        platform->commandLine =
            std::vector<std::u16string>{u"CorvaneApp.exe", u"a b", u"", std::u16string{0xD800}, u"é"};
        QCOMPARE(CollectArguments(*platform), (std::vector<std::string>{"a b", "", "", "\xC3\xA9"}));
    }

    void commandLineRequest_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("expected");
        const int run = int(CommandLineRequest::Run);
        QTest::newRow("none") << QStringList{} << run;
        QTest::newRow("Qt's options") << QStringList{"-platform", "wayland", "-style", "Basic"} << run;
        QTest::newRow("--version") << QStringList{"--version"} << int(CommandLineRequest::Version);
        QTest::newRow("-h among others") << QStringList{"-platform", "xcb", "-h"} << int(CommandLineRequest::Help);
        QTest::newRow("the first decides") << QStringList{"--help", "--version"} << int(CommandLineRequest::Help);
        // "--" ends the search, so what follows it is not taken as a request.
        QTest::newRow("after --") << QStringList{"--", "--version"} << run;
        // Short options are not split: "-hv" is neither -h nor -v.
        QTest::newRow("only whole words") << QStringList{"--versions", "-hv", "help"} << run;
    }

    void commandLineRequest()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, expected);
        std::vector<std::string> list;
        for (const QString& argument : arguments) list.push_back(argument.toStdString());
        QCOMPARE(int(RequestOf(list)), expected);
    }
};

// Runs with a QCoreApplication and so needs no display; the windows here are all doubles.
QTEST_GUILESS_MAIN(TestHostWindow)
#include "tst_host_window.moc"
