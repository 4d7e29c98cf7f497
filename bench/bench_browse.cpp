// The Browse tab end to end: the real screens in the program's own composition, logged in to a
// loopback Subsonic-compatible server that holds the large catalogue of bench_catalogue (2,000
// artists, 10,000 albums, 100,000 songs), drawn in a 1280 x 720 window.
//
//   BM_AlbumsFirstScreen/warm, /cold  from the tap (the Browse screen made, on Albums) to the
//       first frame whose grid fills its first screen with covers' places. Warm: the library
//       holds the first page; cold: a new user's empty library, so the server's answer is in it.
//   BM_ArtistsOpen                    the same for Artists A-Z (2,000 artists), warm.
//   BM_LetterJump                     from a letter jump to the frame that shows it.
//   BM_ScrollAlbumGrid_Rss, _Cpu      the whole grid scrolled down a screen every 100 ms, its
//       pages and covers coming from the server, until the last covers are in: the peak resident
//       memory above the idle figure before the scroll (MiB), and the client's CPU time over the
//       scroll (% of one core). One scroll gives both; the counter "value" holds each.
//
// The server is this program started again with --serve, a process of its own: neither its work
// nor its memory counts as the client's. CORVANE_BENCH_SMOKE=1 makes every figure one short round
// (the grid scrolled over its first 600 albums).
#include "app_context.h"
#include "bench_catalogue_data.h"
#include "bench_main.h"
#include "main.h"
#include "service/api/auth/auth_cubit.h"
#include "service/api/auth/credential_store.h"
#include "service/api/status/server_status_cubit.h"
#include "service/library/catalogue_actions.h"
#include "test_http_server.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <sys/prctl.h>
#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace bench_data;
using Reply = TestHttpServer::Reply;
using Request = TestHttpServer::Request;

bool smoke() { return qEnvironmentVariable("CORVANE_BENCH_SMOKE") == QLatin1String("1"); }

// ---- The server

QByteArray envelope(const QJsonObject& members)
{
    QJsonObject response{{QStringLiteral("status"), QStringLiteral("ok")},
                         {QStringLiteral("version"), QStringLiteral("1.16.1")}};
    for (auto it = members.begin(); it != members.end(); ++it) response.insert(it.key(), it.value());
    return QJsonDocument(QJsonObject{{QStringLiteral("subsonic-response"), response}}).toJson(QJsonDocument::Compact);
}

QJsonObject albumJson(const Album& a)
{
    return {{QStringLiteral("id"), a.id},
            {QStringLiteral("name"), a.name},
            {QStringLiteral("artist"), a.artist},
            {QStringLiteral("artistId"), a.artistId},
            {QStringLiteral("coverArt"), a.coverArt},
            {QStringLiteral("year"), a.year},
            {QStringLiteral("songCount"), a.songCount},
            {QStringLiteral("duration"), a.durationSeconds}};
}

QByteArray artistIndexAnswer()
{
    QMap<QString, QJsonArray> byLetter;
    for (int a = 0; a < kArtists; ++a) {
        const ArtistPtr artist = artistAt(a);
        byLetter[artist->indexLetter].append(QJsonObject{{QStringLiteral("id"), artist->id},
                                                         {QStringLiteral("name"), artist->name},
                                                         {QStringLiteral("albumCount"), artist->albumCount},
                                                         {QStringLiteral("coverArt"), artist->coverArt}});
    }
    QJsonArray index;
    for (auto it = byLetter.cbegin(); it != byLetter.cend(); ++it)
        index.append(QJsonObject{{QStringLiteral("name"), it.key()}, {QStringLiteral("artist"), it.value()}});
    return envelope({{QStringLiteral("artists"),
                      QJsonObject{{QStringLiteral("ignoredArticles"), QStringLiteral("The El La Los Las Le Les")},
                                  {QStringLiteral("index"), index}}}});
}

// A JPEG of `size` pixels in one of 24 shades.
QByteArray coverPicture(int size, int shade)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(shade * 15, 150, 190));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return buffer.data();
}

int serve(int argc, char** argv)
{
    // Ends with the benchmark that started it, also when that one crashed.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication app(argc, argv);
    TestHttpServer server;
    const QByteArray artists = artistIndexAnswer();
    QHash<qint64, QByteArray> covers; // by size * 100 + shade
    server.setHandler([&](const Request& r) -> Reply {
        if (r.path == u"/rest/getArtists.view") return Reply::json(artists);
        if (r.path == u"/rest/getAlbumList2.view") {
            const int offset = std::max(0, r.queryValue(QStringLiteral("offset")).toInt());
            const int size = std::clamp(r.queryValue(QStringLiteral("size")).toInt(), 1, 500);
            QJsonArray list;
            for (int n = offset; n < std::min(offset + size, kAlbums); ++n) list.append(albumJson(*albumAt(n)));
            return Reply::json(
                envelope({{QStringLiteral("albumList2"), QJsonObject{{QStringLiteral("album"), list}}}}));
        }
        if (r.path == u"/rest/getCoverArt.view") {
            const int size = std::clamp(r.queryValue(QStringLiteral("size")).toInt(), 16, 1200);
            const int shade = int(qHash(r.queryValue(QStringLiteral("id"))) % 24);
            QByteArray& picture = covers[qint64(size) * 100 + shade];
            if (picture.isEmpty()) picture = coverPicture(size, shade);
            Reply reply;
            reply.body = picture;
            reply.headers = {{"Content-Type", "image/jpeg"}};
            return reply;
        }
        if (r.path == u"/api/info") return Reply::json("{}", 404);
        return Reply::json(envelope({}));
    });
    if (!server.start()) return 1;
    std::printf("listening on %s\n", qPrintable(server.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}

// ---- The client

// The session's secret, kept in memory: the benchmark leaves the desktop's store alone.
class MemoryCredentialStore : public CredentialStore {
public:
    QCoro::Task<Outcome> read(QString key) override
    {
        const auto it = m_secrets.constFind(key);
        if (it == m_secrets.cend()) co_return Outcome{Status::NotFound, {}, {}};
        co_return Outcome{Status::Ok, *it, {}};
    }
    QCoro::Task<Outcome> write(QString key, QString secret) override
    {
        m_secrets.insert(key, secret);
        co_return Outcome{};
    }
    QCoro::Task<Outcome> remove(QString key) override
    {
        m_secrets.remove(key);
        co_return Outcome{};
    }

private:
    QHash<QString, QString> m_secrets;
};

double residentMib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The item named `name` in the visual tree below `root` (the Browse parts are made by a
// Repeater, whose items have no object parent to find them by).
QQuickItem* itemNamed(QQuickItem* root, const QString& name)
{
    if (!root) return nullptr;
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem* found = itemNamed(child, name)) return found;
    }
    return nullptr;
}

void collectNamed(QQuickItem* root, const QString& name, QList<QQuickItem*>& out)
{
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name) out.append(child);
        collectNamed(child, name, out);
    }
}

QQuickItem* contentOf(QQuickItem* view) { return view->property("contentItem").value<QQuickItem*>(); }

bool inside(QQuickItem* item, QQuickItem* view)
{
    return item->isVisible() && item->width() > 0 &&
        item->mapRectToItem(view, item->boundingRect()).intersects(QRectF(0, 0, view->width(), view->height()));
}

// The grid shows every card its first screen has room for (or all there are).
bool gridFilled(QQuickItem* grid)
{
    const int count = grid->property("count").toInt();
    if (!grid->isVisible() || count == 0) return false;
    const int columns = grid->property("columns").toInt();
    const int rows = std::max(1, int(grid->height() / grid->property("cellHeight").toReal()));
    int shown = 0;
    for (QQuickItem* card : contentOf(grid)->childItems())
        if (!card->property("albumId").toString().isEmpty() && inside(card, grid)) ++shown;
    return shown >= std::min(count, columns * rows);
}

// Every cover the grid shows has its picture.
bool coversIn(QQuickItem* grid)
{
    QList<QQuickItem*> pictures;
    collectNamed(contentOf(grid), QStringLiteral("coverPicture"), pictures);
    int shown = 0;
    for (QQuickItem* picture : pictures) {
        if (!inside(picture, grid)) continue;
        if (picture->property("status").toInt() != 1 /* Image.Ready */) return false;
        ++shown;
    }
    return shown > 0;
}

bool artistsShown(QQuickItem* list)
{
    if (!list->isVisible() || list->property("count").toInt() == 0) return false;
    for (QQuickItem* row : contentOf(list)->childItems())
        if (row->objectName().startsWith(QLatin1String("artist_")) && inside(row, list)) return true;
    return false;
}

// Runs the event loop until `done` holds (asked every 5 ms) or `limitMs` passed.
bool waitFor(const std::function<bool()>& done, int limitMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct ScrollFigures {
    double seconds = 0;
    double rssGrowthMib = 0;
    double cpuPercent = 0;
    QString failure;
};

struct Harness {
    QTemporaryDir dir;
    QProcess server;
    QString serverUrl;
    MemoryCredentialStore credentials;
    QQuickWindow window;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQmlComponent> component;
    int users = 0;
    std::optional<ScrollFigures> scrolled;

    ~Harness()
    {
        server.kill();
        server.waitForFinished(5000);
        // Covers still being written when the run ends can keep the folder from going at once.
        for (int attempt = 0; attempt < 10 && !dir.remove(); ++attempt) waitFor([] { return false; }, 200);
    }

    bool startServer()
    {
        server.setProgram(QCoreApplication::applicationFilePath());
        server.setArguments({QStringLiteral("--serve")});
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start();
        QByteArray said;
        while (server.waitForReadyRead(30000)) {
            said += server.readAllStandardOutput();
            if (said.contains('\n')) break;
        }
        const QByteArray line = said.trimmed();
        if (!line.startsWith("listening on ")) return false;
        serverUrl = QString::fromUtf8(line.mid(13));
        return true;
    }

    bool start()
    {
        if (!dir.isValid() || !startServer()) return false;
        const QString preferences = dir.filePath(QStringLiteral("preferences.ini"));
        {
            QSettings seed(preferences, QSettings::IniFormat);
            seed.setValue(QStringLiteral("server_url"), serverUrl);
            seed.setValue(QStringLiteral("has_accepted_eula"), true);
        }
        StartupOptions options;
        options.appSupportPath = dir.filePath(QStringLiteral("support"));
        options.preferencesPath = preferences;
        options.credentialStore = &credentials;
        QCoro::waitFor(buildAppContext(options));
        AppContext& ctx = AppContext::get();
        QCoro::waitFor(ctx.serverStatusCubit->getServerInfoTask());
        if (!ctx.serverStatusCubit->supportsCatalogue()) {
            qWarning("the loopback server was not taken for a Subsonic-compatible one");
            return false;
        }
        if (!logInAnew()) return false;

        engine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(engine.get());
        component = std::make_unique<QQmlComponent>(engine.get());
        component->setData("import Corvane\nBrowseScreen { width: 1280; height: 720 }", QUrl());
        if (component->isError()) {
            qWarning("%s", qPrintable(component->errorString()));
            return false;
        }
        window.resize(1280, 720);
        window.show();
        return waitFor([this] { return window.isExposed(); }, 5000);
    }

    // Logs in as a user never seen: a library of its own, empty.
    bool logInAnew()
    {
        AuthCubit& auth = *AppContext::get().authCubit;
        QCoro::waitFor(auth.loginTask(QStringLiteral("bench-%1").arg(++users), QStringLiteral("bench")));
        return auth.is<AuthAuthenticated>();
    }

    // Makes the Browse screen on `section`; `ms` the milliseconds until the first frame in which
    // `ready` held for the part `partName` (-1: none within 30 s).
    QQuickItem* open(const QString& section, const QString& partName, const std::function<bool(QQuickItem*)>& ready,
                     double& ms)
    {
        AppContext::get().catalogueActions->setBrowseSection(section);
        QQuickItem* part = nullptr;
        QElapsedTimer timer;
        timer.start();
        auto* screen = qobject_cast<QQuickItem*>(component->create());
        if (!screen) return nullptr;
        screen->setParentItem(window.contentItem());
        part = itemNamed(screen, partName);
        ms = untilFrame(timer, [&] { return part && ready(part); });
        return screen;
    }

    // The milliseconds on `timer` at the swap of the first frame synchronised once `shown` held.
    double untilFrame(QElapsedTimer& timer, const std::function<bool()>& shown)
    {
        QEventLoop loop;
        bool inFrame = false;
        double ms = -1;
        const auto sync = QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &loop, [&] {
            if (shown()) inFrame = true;
        });
        const auto swap = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
            if (!inFrame) return;
            ms = double(timer.nsecsElapsed()) / 1e6;
            loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        window.update();
        loop.exec();
        QObject::disconnect(sync);
        QObject::disconnect(swap);
        return ms;
    }

    void close(QQuickItem* screen)
    {
        delete screen;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    double openAlbums()
    {
        double ms = -1;
        close(open(QStringLiteral("albums"), QStringLiteral("albumGrid"), gridFilled, ms));
        return ms;
    }

    // The whole grid (or its first `albums`) scrolled down a screen every `stepMs`.
    ScrollFigures scroll(int albums, int stepMs)
    {
        ScrollFigures out;
        double ms = -1;
        QQuickItem* screen = open(QStringLiteral("albums"), QStringLiteral("albumGrid"), gridFilled, ms);
        QQuickItem* grid = itemNamed(screen, QStringLiteral("albumGrid"));
        if (!grid || ms < 0 || !waitFor([grid] { return coversIn(grid); })) {
            out.failure = QStringLiteral("the grid's first screen did not show its covers");
            close(screen);
            return out;
        }
        waitFor([] { return false; }, 1000); // idle
        const double idle = residentMib();
        double peak = idle;
        const double cpuBefore = cpuSeconds();
        QElapsedTimer clock;
        clock.start();

        QEventLoop loop;
        bool reachedEnd = false;
        QTimer step;
        step.setInterval(stepMs);
        QObject::connect(&step, &QTimer::timeout, &loop, [&] {
            peak = std::max(peak, residentMib());
            const qreal y = grid->property("contentY").toReal();
            const qreal top = grid->property("originY").toReal();
            const qreal bottom = top + grid->property("contentHeight").toReal() - grid->height();
            const int columns = grid->property("columns").toInt();
            const qreal cellHeight = grid->property("cellHeight").toReal();
            // The albums down to the view's last row; at the end of the whole list, all of them.
            const int reached = int(std::ceil((y - top + grid->height()) / cellHeight)) * columns;
            const bool end = y >= bottom - 0.5 && grid->property("count").toInt() >= albums;
            if (reached >= albums || end) {
                reachedEnd = true;
                loop.quit();
                return;
            }
            grid->setProperty("contentY", std::min(y + grid->height(), std::max(top, bottom)));
        });
        QTimer::singleShot(std::max(120000, albums * stepMs / 2), &loop, &QEventLoop::quit);
        step.start();
        loop.exec();
        step.stop();
        const bool ended = waitFor([grid] { return coversIn(grid); });
        out.seconds = clock.nsecsElapsed() / 1e9;
        out.cpuPercent = 100 * (cpuSeconds() - cpuBefore) / out.seconds;
        out.rssGrowthMib = std::max(peak, residentMib()) - idle;
        const int count = grid->property("count").toInt();
        if (!reachedEnd)
            out.failure = QStringLiteral("the scroll did not reach album %1 (the grid held %2)").arg(albums).arg(count);
        else if (!ended) out.failure = QStringLiteral("the last screen's covers did not come");
        close(screen);
        return out;
    }
};

Harness* harness = nullptr;

// Every row carries the counter "value" (the CSV output needs the same counters in all rows):
// the mean milliseconds of a timed row's iterations, a scroll row's own figure.
void setValue(benchmark::State& state, double totalMs)
{
    state.counters["value"] = state.iterations() > 0 ? totalMs / double(state.iterations()) : 0;
}

void BM_AlbumsFirstScreen(benchmark::State& state, bool cold)
{
    const std::string name = cold ? "BM_AlbumsFirstScreen/cold" : "BM_AlbumsFirstScreen/warm";
    if (!cold) harness->openAlbums(); // the library keeps the first page
    double total = 0;
    for (auto _ : state) {
        if (cold && !harness->logInAnew()) { // (not in the figure: the time is the frame's)
            bench::fail(state, name, "the log-in failed");
            return;
        }
        const double ms = harness->openAlbums();
        if (ms < 0) {
            bench::fail(state, name, "the grid's first screen was not drawn");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        total += ms;
    }
    setValue(state, total);
}

void BM_ArtistsOpen(benchmark::State& state)
{
    double ms = -1;
    harness->close(harness->open(QStringLiteral("artists"), QStringLiteral("artistList"), artistsShown, ms));
    double total = 0;
    for (auto _ : state) {
        harness->close(harness->open(QStringLiteral("artists"), QStringLiteral("artistList"), artistsShown, ms));
        if (ms < 0) {
            bench::fail(state, "BM_ArtistsOpen", "no artist was drawn");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        total += ms;
    }
    setValue(state, total);
}

void BM_LetterJump(benchmark::State& state)
{
    double ms = -1;
    QQuickItem* screen = harness->open(QStringLiteral("artists"), QStringLiteral("artistList"), artistsShown, ms);
    QQuickItem* view = itemNamed(screen, QStringLiteral("artistsPart"));
    QQuickItem* list = itemNamed(view, QStringLiteral("artistList"));
    if (!list || ms < 0) {
        bench::fail(state, "BM_LetterJump", "the artists were not drawn");
        harness->close(screen);
        return;
    }
    bool toS = true;
    double total = 0;
    for (auto _ : state) {
        const qreal before = list->property("contentY").toReal();
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(view, "jumpTo", Q_ARG(QVariant, toS ? QStringLiteral("S") : QStringLiteral("C")));
        toS = !toS;
        const double jumped = harness->untilFrame(timer, [&] { return list->property("contentY").toReal() != before; });
        if (jumped < 0) {
            bench::fail(state, "BM_LetterJump", "the list did not move");
            break;
        }
        state.SetIterationTime(jumped / 1000.0);
        total += jumped;
    }
    setValue(state, total);
    harness->close(screen);
}

// Both figures of the one scroll; the first asks for it.
void BM_ScrollAlbumGrid(benchmark::State& state, bool memory)
{
    const std::string name = memory ? "BM_ScrollAlbumGrid_Rss" : "BM_ScrollAlbumGrid_Cpu";
    if (!harness->scrolled) harness->scrolled = harness->scroll(smoke() ? 600 : kAlbums, smoke() ? 20 : 100);
    const ScrollFigures& f = *harness->scrolled;
    for (auto _ : state) {
        if (!f.failure.isEmpty()) {
            bench::fail(state, name, f.failure.toStdString());
            return;
        }
        state.SetIterationTime(f.seconds);
    }
    state.counters["value"] = memory ? f.rssGrowthMib : f.cpuPercent;
}

void registerAll()
{
    const int iterations = smoke() ? 1 : 3, repetitions = smoke() ? 1 : 5;
    const auto timed = [&](benchmark::internal::Benchmark* b, int n) {
        b->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(n)
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true);
    };
    timed(benchmark::RegisterBenchmark("BM_AlbumsFirstScreen/warm", BM_AlbumsFirstScreen, false), iterations);
    timed(benchmark::RegisterBenchmark("BM_AlbumsFirstScreen/cold", BM_AlbumsFirstScreen, true), iterations);
    timed(benchmark::RegisterBenchmark("BM_ArtistsOpen", BM_ArtistsOpen), iterations);
    timed(benchmark::RegisterBenchmark("BM_LetterJump", BM_LetterJump), smoke() ? 1 : 10);
    for (const bool memory : {true, false})
        benchmark::RegisterBenchmark(memory ? "BM_ScrollAlbumGrid_Rss" : "BM_ScrollAlbumGrid_Cpu", BM_ScrollAlbumGrid,
                                     memory)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--serve") == 0) return serve(argc, argv);
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    Harness h;
    if (!h.start()) {
        qWarning("the Browse harness could not start");
        return 1;
    }
    harness = &h;
    registerAll();
    return bench::runBenchmarks(argc, argv);
}
