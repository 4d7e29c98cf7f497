#include "crash_report.h"

#if __has_include(<execinfo.h>) && !defined(__SANITIZE_ADDRESS__)
#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace {

void writeText(const char* text) { (void)!::write(STDERR_FILENO, text, std::strlen(text)); }

void onFatalSignal(int signal)
{
    // Only async-signal-safe calls here: write(2) and backtrace_symbols_fd write straight to
    // the descriptor. backtrace() was called once at installation, so it allocates nothing now.
    char number[] = "00";
    number[0] = char('0' + signal / 10 % 10);
    number[1] = char('0' + signal % 10);
    writeText("\n*** fatal signal ");
    writeText(number);
    writeText("; the stack, innermost first:\n");
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    writeText("*** end of stack\n");
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

void installCrashReport()
{
    void* warmUp[1];
    backtrace(warmUp, 1); // loads libgcc's unwinder now, not inside the handler
    struct sigaction action { };
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal, &action, nullptr);
}

#else

void installCrashReport() { }

#endif
