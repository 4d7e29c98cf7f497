// The route matcher on any location, and the router's stacks under any sequence of
// navigation steps. Input: lines; each line's first byte picks the step, the rest is its
// location (or tab, or name).
#include "fuzz_support.h"

#include "screens/router.h"

#include <cstdint>

namespace {

// Must hold after any step: each tab keeps a page and the current tab is in range. The results of
// location() and top() are dropped, as the calls need only survive.
void checkStacks(const Router& router)
{
    for (int stack = 0; stack < Router::kBranchCount; ++stack)
        FUZZ_CHECK(!router.stack(stack).isEmpty(), "tab %d lost its first page", stack);
    FUZZ_CHECK(router.currentIndex() >= 0 && router.currentIndex() < Router::kBranchCount, "current tab %d",
               router.currentIndex());
    (void)router.location();
    (void)router.top();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startApplication(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> lines = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    Router router(nullptr);
    int steps = 0;
    for (const QByteArray& line : lines) {
        // Empty lines are skipped before the counter moves, so only lines with a step byte use up
        // the 64 steps.
        if (line.isEmpty() || ++steps > 64) continue;
        const QString arg = QString::fromUtf8(line.mid(1));
        const Router::Match match = Router::match(arg);
        FUZZ_CHECK(!match.pages.isEmpty(), "no page for %s", qPrintable(arg));
        FUZZ_CHECK(match.stack >= Router::kRootStack && match.stack < Router::kBranchCount, "stack %d", match.stack);
        for (const Router::Page& page : match.pages) (void)page.toVariant();
        // Where char is signed, bytes from 0x80 up can give a negative remainder, which matches no
        // case: 'a' is 97 and calls go(), 0xFF is -1 and does nothing.
        switch (line[0] % 8) {
        case 0: router.push(arg); break;
        case 1: router.go(arg); break;
        case 2: router.pop(); break;
        case 3: router.maybePop(); break;
        case 4: router.popUntilName(arg); break;
        // The cast gives -128 to 127, so tabs that do not exist are requested too.
        case 5: router.selectTab(line.size() > 1 ? int(int8_t(line[1])) : 0); break;
        case 6: router.pushDialogPage(arg, line.size() % 2); break;
        case 7:
            // The line's length supplies the choices: 5 bytes pick a playlist, 4 a folder with
            // true, 6 a folder with false.
            if (line.size() % 2) router.pickPlaylist(arg, arg);
            else router.pickFolder(arg, line.size() % 3, arg);
            break;
        }
        checkStacks(router);
    }
    for (int stack = Router::kRootStack; stack < Router::kBranchCount; ++stack) (void)router.pages(stack);
    return 0;
}
