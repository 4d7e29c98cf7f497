#include "startup_trace.h"

#include <QtGlobal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#ifdef Q_OS_LINUX
#include <time.h>
#include <unistd.h>
#endif

namespace startup {
namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point g_mainStart = Clock::now();

bool enabled()
{
    const char* value = std::getenv("CORVANE_STARTUP_TRACE");
    return value && std::strcmp(value, "1") == 0;
}

#ifdef Q_OS_LINUX
// The process's age from its start time in /proc (clock ticks since boot), which also counts
// the loading of the libraries before main.
std::optional<double> processAgeMs()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    const auto end = line.rfind(')');
    if (end == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(end + 2));
    std::string field;
    // Fields after the command name start with the third; the start time is the 22nd.
    for (int i = 3; i < 22; ++i) fields >> field;
    unsigned long long startTicks = 0;
    if (!(fields >> startTicks)) return std::nullopt;
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
    const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    return nowMs - startTicks * 1000.0 / sysconf(_SC_CLK_TCK);
}
#else
std::optional<double> processAgeMs() { return std::nullopt; }
#endif

} // namespace

void markProcessStart() { g_mainStart = Clock::now(); }

void trace(const char* step)
{
    if (!enabled()) return;
    const double ms =
        processAgeMs().value_or(std::chrono::duration<double, std::milli>(Clock::now() - g_mainStart).count());
    std::fprintf(stderr, "startup: %s after %.0f ms\n", step, ms);
    std::fflush(stderr);
}

} // namespace startup
