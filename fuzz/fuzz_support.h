#pragma once

// What the fuzz targets share: one Qt application object for the whole run, and quiet logs.
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "fatal: %s\n", qPrintable(message));
        std::abort();
    }
}

inline char** fakeArguments(int& argc)
{
    static char name[] = "corvane-fuzz";
    static char* argv[] = {name, nullptr};
    argc = 1;
    return argv;
}

// A QCoreApplication (or, for image decoding, a QGuiApplication on the offscreen platform)
// that lives until the process ends.
inline void startApplication(bool gui)
{
    if (QCoreApplication::instance()) return;
    qInstallMessageHandler(quietMessages);
    static int argc = 0;
    char** argv = fakeArguments(argc);
    if (gui) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    } else {
        new QCoreApplication(argc, argv);
    }
}

// Stops the run with a message when a property of the code under test does not hold.
#define FUZZ_CHECK(condition, ...)                                                                                     \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "check failed: %s\n", #condition);                                                    \
            std::fprintf(stderr, __VA_ARGS__);                                                                         \
            std::fputc('\n', stderr);                                                                                  \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

} // namespace fuzz
