// Time from opening the playlist page to the first frame that shows its song rows, for a
// playlist of 500 and of 5,000 songs. The page is the real PlaylistScreen in the program's own
// composition, logged in against a loopback HTTP server that answers the playlist request at
// once, so the figure holds the request, reading the answer, building the rows and drawing.
// Only the visible rows are built, so both sizes should take about the same time.
#include "app_context.h"
#include "bench_main.h"
#include "main.h"
#include "service/api/auth/auth_cubit.h"
#include "test_http_server.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroTask>

#include <memory>

namespace {

QByteArray playlistText(int songs)
{
    QByteArray out = R"({"ID":"p1","Name":"Bench","PlaylistFolderID":null,"Songs":[)";
    for (int i = 0; i < songs; ++i) {
        if (i > 0) out += ',';
        const QByteArray n = QByteArray::number(i);
        out += R"({"ID":"s)" + n + R"(","Title":"Song )" + n + R"(","Album":{"ID":"a)" + QByteArray::number(i % 97) +
            R"(","Title":"Album )" + QByteArray::number(i % 97) + R"(","Artist":{"ID":"r)" +
            QByteArray::number(i % 13) + R"(","Name":"Artist )" + QByteArray::number(i % 13) +
            R"("}},"SongFiles":[{"ID":"f)" + n + R"(","Format":"flac"}]})";
    }
    return out + "]}";
}

// The first song title found below `item` (depth first) that this frame draws: visible, not
// fully transparent, with a text, and at least partly inside `view` (rows built for the cache
// buffer lie outside it). The list's header is a child of its content item too, so that the
// content item has children is no sign of a row.
QQuickItem* drawnTitle(QQuickItem* item, QQuickItem* view)
{
    for (QQuickItem* child : item->childItems()) {
        if (!child->isVisible() || child->opacity() <= 0) continue;
        if (child->objectName() == QLatin1String("songTitle") && !child->property("text").toString().isEmpty() &&
            child->width() > 0 && child->height() > 0 &&
            child->mapRectToItem(view, child->boundingRect()).intersects(QRectF(0, 0, view->width(), view->height())))
            return child;
        if (QQuickItem* found = drawnTitle(child, view)) return found;
    }
    return nullptr;
}

struct Harness {
    QTemporaryDir dir;
    TestHttpServer server;
    QQuickWindow window;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQmlComponent> component;

    bool start()
    {
        if (!dir.isValid() || !server.start()) return false;
        const QString preferences = dir.filePath(QStringLiteral("preferences.ini"));
        {
            QSettings seed(preferences, QSettings::IniFormat);
            seed.setValue(QStringLiteral("server_url"), server.baseUrl());
            seed.setValue(QStringLiteral("has_accepted_eula"), true);
        }
        server.route("POST", "/api/users/login",
                     TestHttpServer::Reply::json(R"({"id":"u1","username":"bench","token":"t"})"));
        server.route("GET", "/api/users/u1/folders",
                     TestHttpServer::Reply::json(R"({"ID":"root","Name":"Root","Folders":[],"Playlists":[)"
                                                 R"({"ID":"p1","Name":"Bench","PlaylistFolderID":"root"}]})"));
        StartupOptions options;
        options.appSupportPath = dir.filePath(QStringLiteral("support"));
        options.preferencesPath = preferences;
        QCoro::waitFor(buildAppContext(options));
        QCoro::waitFor(AppContext::get().authCubit->loginTask(QStringLiteral("bench"), QStringLiteral("bench")));

        engine = std::make_unique<QQmlEngine>();
        prepareQmlEngine(engine.get());
        component = std::make_unique<QQmlComponent>(engine.get());
        component->setData("import Corvane\nPlaylistScreen { width: 1280; height: 720 }", QUrl());
        if (component->isError()) {
            qWarning("%s", qPrintable(component->errorString()));
            return false;
        }
        window.resize(1280, 720);
        window.show();
        QElapsedTimer shown;
        shown.start();
        while (!window.isExposed() && shown.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return window.isExposed();
    }

    // Opens the page and returns the milliseconds until the first frame with rows was shown,
    // or a negative value when no row appeared.
    double openOnce(int songs)
    {
        server.route("GET", "/api/users/u1/playlists/p1", TestHttpServer::Reply::json(playlistText(songs)));
        QEventLoop loop;
        QQuickItem* list = nullptr;
        bool rowsInFrame = false;
        double ms = -1;
        QElapsedTimer timer;
        // The basic render loop runs on this thread: a frame synchronised after the rows were
        // built shows them, and its swap ends the measure.
        const auto sync = QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &loop, [&] {
            if (list && list->isVisible() && drawnTitle(list, list)) rowsInFrame = true;
        });
        const auto swap = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
            if (!rowsInFrame) return;
            ms = double(timer.nsecsElapsed()) / 1e6;
            loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);

        timer.start();
        auto* screen = qobject_cast<QQuickItem*>(
            component->createWithInitialProperties({{QStringLiteral("playlistId"), QStringLiteral("p1")}}));
        if (!screen) return -1;
        screen->setParentItem(window.contentItem());
        list = screen->findChild<QQuickItem*>(QStringLiteral("songList"));
        loop.exec();
        QObject::disconnect(sync);
        QObject::disconnect(swap);

        delete screen;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return ms;
    }
};

Harness* harness = nullptr;

void BM_OpenPlaylistToFirstRows(benchmark::State& state)
{
    const int songs = int(state.range(0));
    harness->openOnce(songs); // the first opening also compiles the page's components
    for (auto _ : state) {
        const double ms = harness->openOnce(songs);
        if (ms < 0) {
            bench::fail(state, "BM_OpenPlaylistToFirstRows/" + std::to_string(songs), "no rows were drawn");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["songs"] = songs;
}

} // namespace

BENCHMARK(BM_OpenPlaylistToFirstRows)
    ->Arg(500)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    Harness h;
    if (!h.start()) {
        qWarning("the playlist page harness could not start");
        return 1;
    }
    harness = &h;
    return bench::runBenchmarks(argc, argv);
}
