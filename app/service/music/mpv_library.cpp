/*
 * Opens libmpv at run time and fills a table of function pointers, once per process. Both entry
 * points go through opened(), whose static result holds either the full table or an error text. A
 * failure is kept as well, so later calls report it without another try. openInBackground() does
 * the slow part on a pool thread and then reads the settled outcome through open().
 */
#include "service/music/mpv_library.h"

#include "service/music/audio_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QLibrary>
#include <QPromise>
#include <QThreadPool>

#include <QCoroFuture>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

struct Opened {
    MpvLibrary functions;
    bool ok = false;
    QString error;
};

const Opened& opened()
{
    static Opened result;
    static std::once_flag once;
    // Threads that arrive while the library is being opened block here, so the result returned
    // below is settled.
    std::call_once(once, [] {
#if defined(Q_OS_WIN)
        QLibrary library(QStringLiteral("libmpv-2"));
#else
        QLibrary library(QStringLiteral("mpv"), 2);
#endif
        if (!library.load()) {
#if defined(Q_OS_WIN)
            // The Windows package may come without it: say where it belongs.
            const QString folder = QCoreApplication::applicationDirPath();
            result.error = QFileInfo::exists(folder + QStringLiteral("/libmpv-2.dll"))
                ? QStringLiteral("libmpv-2.dll cannot be opened (%1)").arg(library.errorString())
                : QStringLiteral("libmpv-2.dll is missing (put it in the program's folder, %1)")
                      .arg(QDir::toNativeSeparators(folder));
#else
            result.error = QStringLiteral("libmpv cannot be opened (%1)").arg(library.errorString());
#endif
            return;
        }
// The return leaves the lambda at the first missing function with `ok` still false, so a partly
// filled table is not handed out.
#define CORVANE_MPV_RESOLVE(name)                                                                                      \
    result.functions.name = reinterpret_cast<decltype(&::name)>(library.resolve(#name));                               \
    if (!result.functions.name) {                                                                                      \
        result.error = QStringLiteral("libmpv lacks " #name);                                                          \
        return;                                                                                                        \
    }
        CORVANE_MPV_FUNCTIONS(CORVANE_MPV_RESOLVE)
#undef CORVANE_MPV_RESOLVE
        result.ok = true; // the library stays loaded for the life of the process
    });
    return result;
}

} // namespace

const MpvLibrary* MpvLibrary::open(QString* error)
{
    const Opened& library = opened();
    if (!library.ok && error) *error = library.error;
    return library.ok ? &library.functions : nullptr;
}

QCoro::Task<const MpvLibrary*> MpvLibrary::openInBackground()
{
    // QPromise can be moved but not copied; shared ownership lets the pool's callable hold it and
    // keeps it alive until finish().
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise] {
        opened();
        promise->finish();
    });
    co_await done;
    QString error;
    // The opening has been done by now, so this only reads its outcome.
    const MpvLibrary* library = open(&error);
    if (!library) throw AudioEngineUnavailable(error.toStdString());
    co_return library;
}
