// The Windows host without Qt: the Win32 windowing layer, the program and its resources, linked
// with a UI engine double whose view is a plain window. Cross-compiled with mingw-w64 and run
// under wine where it is installed. Ends with "N passed, N failed".
#include "host/host_support.h"
#include "host/host_window.h"
#include "program.h"
#include "win32_platform.h"

#include <windows.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Both counters are changed only in check. main prints them and turns g_failed into the exit code.
int g_passed = 0;
int g_failed = 0;

// A failure is counted and printed but does not end the test. Code that goes on to use a checked
// pointer therefore needs its own if, as in testResources.
void check(bool ok, const char* what, int line)
{
    if (ok) {
        ++g_passed;
    } else {
        ++g_failed;
        std::printf("FAIL line %d: %s\n", line, what);
    }
}
// A macro, so that the condition's text and __LINE__ come from the place of the check.
#define CHECK(condition) check((condition), #condition, __LINE__)

// An equality whose failure prints both sides.
void checkEqual(long long actual, long long expected, const char* what, int line)
{
    check(actual == expected, what, line);
    if (actual != expected) {
        std::printf("  got %lld, expected %lld\n", actual, expected);
    }
}
// Each argument is evaluated once and widened to long long, so LONG and int values can be compared
// without casts.
#define CHECK_EQ(actual, expected) checkEqual((actual), (expected), #actual " == " #expected, __LINE__)

// The engine double: its view is a hidden pop-up window, and it "draws" a frame on the next
// timer tick after a redraw is asked for.
class FakeViewController : public host::ViewController {
public:
    // The size is used for the view at once; afterFrame is kept and called at the end of every
    // simulated frame with the view and whether its parent was hidden before that frame.
    FakeViewController(int width, int height, std::function<void(HWND, bool)> afterFrame)
        : _afterFrame(std::move(afterFrame))
    {
        // Created without a parent and without WS_VISIBLE. Frame later asks for GetParent of this
        // view, so the program has to put it into its own window before the first frame.
        _view = CreateWindowExW(0, L"STATIC", L"view", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        // A timer callback gets no user pointer, so Frame finds the controller through this
        // static. That allows one live controller at a time.
        s_current = this;
    }
    ~FakeViewController() override
    {
        // Cleared before the window goes, so a tick that still arrives finds null and returns.
        s_current = nullptr;
        DestroyWindow(_view);
    }

    bool HasEngine() const override { return true; }
    host::WindowHandle ViewWindow() const override { return _view; }
    // Holds one callback; setting another before the next frame replaces it.
    void SetNextFrameCallback(std::function<void()> callback) override { _nextFrame = std::move(callback); }
    // With a null window the system ignores the given id and makes a new one, which Frame
    // receives. The tick is delivered by the message loop, so the frame comes after this call has
    // returned and only while messages are dispatched.
    void ForceRedraw() override { SetTimer(nullptr, 0, 1, &FakeViewController::Frame); }
    std::optional<host::LResult> HandleTopLevelMessage(host::WindowHandle, host::Message, host::WParam,
                                                       host::LParam) override
    {
        // An empty result means that the double handles no top-level message itself.
        return std::nullopt;
    }
    void ReloadSystemFonts() override { }

private:
    static void CALLBACK Frame(HWND, UINT, UINT_PTR timer, DWORD)
    {
        // Windows timers repeat until killed; stopping this one makes each redraw request give a
        // single frame.
        KillTimer(nullptr, timer);
        if (!s_current) return;
        // Read before the callback runs, so a test can tell a window shown by the callback from
        // one that was visible already.
        const bool hiddenBefore = !IsWindowVisible(GetParent(s_current->_view));
        // The exchange empties the member before the call. The callback thus runs once, and a new
        // one set from inside it is kept for the next frame.
        if (auto callback = std::exchange(s_current->_nextFrame, {})) callback();
        s_current->_afterFrame(s_current->_view, hiddenBefore);
    }

    static inline FakeViewController* s_current = nullptr;
    HWND _view = nullptr;
    std::function<void()> _nextFrame;
    std::function<void(HWND, bool)> _afterFrame;
};

// Hands out the view double and records what the program asked for. The tests set fail and
// afterFrame before RunProgram, because the controller gets its own copy of afterFrame when it is
// created.
class FakeEngine : public host::Engine {
public:
    bool fail = false;
    // Does nothing by default, so Frame can call it without testing for an empty function.
    std::function<void(HWND, bool)> afterFrame = [](HWND, bool) {};
    host::EngineSettings settings;

    std::unique_ptr<host::ViewController> CreateViewController(const host::EngineSettings& s, int width,
                                                               int height) override
    {
        // Stored before the fail test, so the settings are recorded for a refused view as well.
        settings = s;
        if (fail) return nullptr;
        return std::make_unique<FakeViewController>(width, height, afterFrame);
    }
    void ResyncOutputStreams() override { }
};

void testToUtf8()
{
    CHECK(host::ToUtf8(nullptr).empty());
    CHECK(host::ToUtf8(u"").empty());
    CHECK(host::ToUtf8(u"--server=a b") == "--server=a b");
    // Two and three byte forms: U+00E9 becomes C3 A9, U+20AC becomes E2 82 AC.
    CHECK(host::ToUtf8(u"é€") == "\xC3\xA9\xE2\x82\xAC");
    // In UTF-16 this character is the surrogate pair D83C DFB5, which has to be joined into one
    // four-byte sequence.
    CHECK(host::ToUtf8(u"\U0001F3B5") == "\xF0\x9F\x8E\xB5");
    const char16_t loneHigh[] = {u'a', 0xD83C, u'b', 0};
    const char16_t highAtEnd[] = {u'a', 0xD83C, 0};
    const char16_t loneLow[] = {0xDFB5, u'a', 0};
    CHECK(host::ToUtf8(loneHigh).empty());
    CHECK(host::ToUtf8(highAtEnd).empty());
    CHECK(host::ToUtf8(loneLow).empty());
}

void testCommandLine()
{
    const auto split = Win32Platform::SplitCommandLine(LR"(C:\Corvane\CorvaneApp.exe "a b" c "" d\"e)");
    // Quotes keep the space in one argument, an empty pair of quotes still counts as an argument,
    // and \" gives a plain quote. Backslashes not followed by a quote stay as they are.
    CHECK(split && *split == (std::vector<std::u16string>{u"C:\\Corvane\\CorvaneApp.exe", u"a b", u"c", u"", u"d\"e"}));
    // The runner starts this program with two arguments.
    Win32Platform platform;
    // The program's own path is not part of the result, unlike in the split above.
    CHECK(host::CollectArguments(platform) == (std::vector<std::string>{"first argument", "second"}));
}

void testRegistry()
{
    Win32Platform platform;
    const wchar_t* key = L"Software\\Corvane\\HostTest";
    const DWORD value = 7;
    // Writes to the real registry of the current user. The call creates the key if it is not
    // there, so no setup is needed.
    CHECK(RegSetKeyValueW(HKEY_CURRENT_USER, key, L"Number", REG_DWORD, &value, sizeof(value)) == ERROR_SUCCESS);
    CHECK(platform.ReadUserDword(u"Software\\Corvane\\HostTest", u"Number") == std::optional<std::uint32_t>(7));
    // The key exists here but the value does not: that gives an empty optional, not 0.
    CHECK(!platform.ReadUserDword(u"Software\\Corvane\\HostTest", u"Missing"));
    // Reached even after a failed check, so the key does not stay behind for the next run.
    RegDeleteTreeW(HKEY_CURRENT_USER, key);
}

// Looks up one text of the version block. The path names the table by language and code page in
// hex: 0409 and 04e4, which is 1252, the same pair testResources expects in Translation. A missing
// text gives an empty string, so the comparison fails without reading a null pointer.
std::wstring versionString(const std::vector<char>& info, const wchar_t* name)
{
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || !value) return {};
    return static_cast<const wchar_t*>(value);
}

void testResources()
{
    // Icon group 101: one 48 x 48, 32-bit image stored as PNG.
    HRSRC group = FindResourceW(nullptr, MAKEINTRESOURCEW(101), RT_GROUP_ICON);
    CHECK(group != nullptr);
    if (group) {
        // The group starts with a 6-byte header whose last word, at offset 4, is the number of
        // images. The entries follow: width and height in bytes 0 and 1, bits per pixel at 6, the
        // image's resource id at 12.
        const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, group)));
        const WORD count = *reinterpret_cast<const WORD*>(dir + 4);
        CHECK(count == 1);
        const BYTE* entry = dir + 6;
        CHECK(entry[0] == 48 && entry[1] == 48);
        CHECK(*reinterpret_cast<const WORD*>(entry + 6) == 32);
        const WORD id = *reinterpret_cast<const WORD*>(entry + 12);
        // The group only describes the image; the pixels are a resource of their own, found by the
        // id from the entry.
        HRSRC image = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_ICON);
        CHECK(image != nullptr);
        if (image) {
            const auto* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, image)));
            CHECK(std::string(bytes, 8) == "\x89PNG\r\n\x1a\n");
        }
    }

    HRSRC manifest = FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_MANIFEST);
    CHECK(manifest != nullptr);
    if (manifest) {
        // Resource data has no terminating zero, so the length must come from SizeofResource.
        const std::string text(static_cast<const char*>(LockResource(LoadResource(nullptr, manifest))),
                               SizeofResource(nullptr, manifest));
        // The program runs with the rights of whoever starts it and does not ask for elevation.
        CHECK(text.find(R"(level="asInvoker")") != std::string::npos);
        CHECK(text.find(">PerMonitorV2</dpiAwareness>") != std::string::npos);
        CHECK(text.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos);
    }

    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // The size is 0 when the running file has no version block, which leaves the vector empty. The
    // pointers VerQueryValueW returns below point into this buffer, so it must stay alive and
    // unchanged while they are used.
    std::vector<char> info(GetFileVersionInfoSizeW(path, nullptr));
    CHECK(!info.empty() && GetFileVersionInfoW(path, 0, DWORD(info.size()), info.data()));
    if (info.empty()) return;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    CHECK(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed);
    if (fixed) {
        // Each half packs two 16-bit numbers: 0x00010000 is 1.0 and 0x00000001 is 0.1, together
        // 1.0.0.1. The text form checked below writes the same version as 1.0.0+1.
        CHECK(fixed->dwFileVersionMS == 0x00010000 && fixed->dwFileVersionLS == 0x00000001);
        CHECK(fixed->dwProductVersionMS == 0x00010000 && fixed->dwProductVersionLS == 0x00000001);
        CHECK(fixed->dwFileOS == VOS__WINDOWS32 && fixed->dwFileType == VFT_APP);
    }
    DWORD* translation = nullptr;
    // MAKELONG puts the language in the low word and the code page in the high word.
    CHECK(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) &&
          translation && *translation == MAKELONG(0x0409, 1252));
    CHECK(versionString(info, L"FileVersion") == L"1.0.0+1");
    CHECK(versionString(info, L"ProductVersion") == L"1.0.0+1");
    CHECK(versionString(info, L"FileDescription") == L"CorvaneApp");
    CHECK(versionString(info, L"InternalName") == L"CorvaneApp");
    CHECK(versionString(info, L"ProductName") == L"CorvaneApp");
    CHECK(versionString(info, L"OriginalFilename") == L"CorvaneApp.exe");
}

// The checks sit in afterFrame, which runs inside RunProgram's message loop. Its last step posts
// WM_CLOSE; this is what lets RunProgram return.
void testProgramShowsTheWindowAfterTheFirstFrameAndExitsOnClose()
{
    Win32Platform platform;
    FakeEngine engine;
    bool sawFrame = false;
    engine.afterFrame = [&](HWND view, bool hiddenBefore) {
        sawFrame = true;
        CHECK(hiddenBefore);
        HWND window = GetParent(view);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        CHECK(std::wstring(name) == L"HOST_RUNNER_WIN32_WINDOW");
        wchar_t title[64] = {};
        GetWindowTextW(window, title, 64);
        CHECK(std::wstring(title) == L"CorvaneApp");
        CHECK(IsWindowVisible(window));
        // 96 DPI is scale 1, so a monitor at 144 DPI gives 1.5. Position and size are both
        // expected to be scaled.
        const double scale = platform.MonitorDpiNear({10, 10}) / 96.0;
        RECT bounds{};
        GetWindowRect(window, &bounds);
        CHECK_EQ(bounds.left, host::ScaleToDpi(10, scale));
        CHECK_EQ(bounds.top, host::ScaleToDpi(10, scale));
        CHECK_EQ(bounds.right - bounds.left, host::ScaleToDpi(1280, scale));
        CHECK_EQ(bounds.bottom - bounds.top, host::ScaleToDpi(720, scale));
        // The view fills the client area, also after a resize.
        RECT client{};
        RECT viewRect{};
        GetClientRect(window, &client);
        GetClientRect(view, &viewRect);
        CHECK(viewRect.right == client.right && viewRect.bottom == client.bottom);
        // SWP_NOMOVE makes the two zeros for the position count for nothing. The window gets its
        // size message before the call returns, so the view can be measured straight away.
        SetWindowPos(window, nullptr, 0, 0, 800, 600, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        GetClientRect(window, &client);
        GetClientRect(view, &viewRect);
        CHECK(viewRect.right == client.right && viewRect.bottom == client.bottom);
        // As the user closes it.
        PostMessageW(window, WM_CLOSE, 0, 0);
    };
    CHECK(RunProgram(platform, engine, u"data\\app") == 0);
    // Without this, a run that never drew a frame would skip all the checks above and still pass.
    CHECK(sawFrame);
    CHECK(engine.settings.appLibrary == u"data\\app");
    WNDCLASSW windowClass{};
    // The window class must be gone once RunProgram has returned, even though the platform object
    // is still alive.
    CHECK(!GetClassInfoW(GetModuleHandleW(nullptr), Win32Platform::kWindowClassName, &windowClass));
}

// A later launch's request to come forward: a window still hidden before its first frame stays
// hidden; a minimised one is restored.
void testProgramBringsItsWindowToTheFront()
{
    Win32Platform platform;
    FakeEngine engine;
    // Set by the callback given to RunProgram, which has to run before the first frame because
    // afterFrame uses the pointer.
    host::HostWindow* opened = nullptr;
    bool sawFrame = false;
    engine.afterFrame = [&](HWND view, bool) {
        sawFrame = true;
        HWND window = GetParent(view);
        // By now the first frame has shown the window, so BringToFront meets a minimised window
        // here and a hidden one in the callback below.
        ShowWindow(window, SW_MINIMIZE);
        CHECK(IsIconic(window));
        opened->BringToFront();
        CHECK(!IsIconic(window) && IsWindowVisible(window));
        PostMessageW(window, WM_CLOSE, 0, 0);
    };
    const int code = RunProgram(platform, engine, u"data\\app", [&](host::HostWindow& window) {
        opened = &window;
        window.BringToFront();
        CHECK(!IsWindowVisible(static_cast<HWND>(window.NativeWindow())));
    });
    CHECK(code == 0);
    CHECK(opened && sawFrame);
}

void testProgramEndsWithoutAView()
{
    Win32Platform platform;
    FakeEngine engine;
    engine.fail = true;
    std::ostringstream captured;
    // Error output goes to a local buffer during the run. The old buffer is put back before the
    // checks, and must be before captured is destroyed, or std::cerr would keep a dangling
    // pointer.
    std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
    const int code = RunProgram(platform, engine, u"data\\app");
    std::cerr.rdbuf(old);
    // A refused view ends the program with code 1 and one message, without any window to close.
    CHECK(code == 1);
    CHECK(captured.str() == "Failed to create view controller.\n");
}

} // namespace

// The window tests run one after another in this process, sharing the static controller pointer
// and the window class name. Any failed check makes the exit code 1.
int main()
{
    testToUtf8();
    testCommandLine();
    testRegistry();
    testResources();
    testProgramShowsTheWindowAfterTheFirstFrameAndExitsOnClose();
    testProgramBringsItsWindowToTheFront();
    testProgramEndsWithoutAView();
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
