// corvane-demo-server: a persistent media server for trying and testing the Corvane client.

#include "accounts.h"
#include "catalogue.h"
#include "crypto.h"
#include "http_api.h"
#include "library.h"
#include "options.h"
#include "requests.h"
#include "seed.h"
#include "store.h"
#include "test_control.h"

#include <QCoreApplication>

#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

using namespace corvane::server;

namespace {

constexpr size_t kWorkerThreads = 32;

std::string urlHost(const std::string& host) { return host.find(':') != std::string::npos ? "[" + host + "]" : host; }

sigset_t blockStopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    return stopSignals;
}

// The server once it is listening; the signal thread stops it.
std::atomic<httplib::Server*> runningServer{nullptr};

// Takes SIGINT and SIGTERM (blocked in every thread) with sigwait. Before the server listens, the process
// just ends: an unfinished catalogue is made again on the next start. Afterwards the server stops, and
// since idle kept-alive connections would hold httplib's workers for their whole timeout, the process
// ends after a short grace period without waiting for them; SQLite's journal keeps the data whole.
void stopOnSignal(sigset_t stopSignals)
{
    std::thread([stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        if (httplib::Server* server = runningServer.load()) {
            server->stop();
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        std::fflush(stdout);
        std::_Exit(0);
    }).detach();
}

void configure(httplib::Server& server, bool verbose)
{
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(100000);
    server.set_keep_alive_timeout(10);
    server.set_payload_max_length(1 << 20);
    // Address reuse only: the library's default also sets SO_REUSEPORT, with which a second
    // server on the same port starts without complaint and the kernel shares the connections
    // out between the two.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof(yes));
    });
    if (verbose)
        server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::fprintf(stderr, "%s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
        });
}

int run(const Options& options)
{
    crypto::initialise();
    const auto started = std::chrono::steady_clock::now();

    Store store(options.dataDir);
    Catalogue catalogue(store);
    seedCatalogue(store);
    if (options.bigFileMb > 0) ensureLargeSong(store, options.bigFileMb);
    if (options.bigFlacMb > 0) ensureLargeFlacSong(store, options.bigFlacMb);

    ServerInfo info = ServerInfo::load(options.dataDir);
    if (options.infoVersion) info.version = *options.infoVersion;
    if (options.announcement) info.announcement = *options.announcement;
    if (options.categories) info.categories = *options.categories;

    Accounts accounts(store);
    Library library(store);
    MailRequests mails(store, info);
    if (options.user) {
        const User user = accounts.ensureUser(*options.user, readPassword(options));
        if (options.seedPlaylists > 0) library.ensureBenchPlaylists(user.id, options.seedPlaylists);
    }
    if (options.verbose) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, "corvane-demo-server: data ready in %lld ms\n", static_cast<long long>(ms));
    }

    std::unique_ptr<TestControl> testControl = options.testMode ? std::make_unique<TestControl>() : nullptr;
    httplib::Server server;
    configure(server, options.verbose);
    HttpApi api(accounts, library, catalogue, mails, info, testControl.get());
    api.install(server);

    int port = options.port;
    if (port == 0) port = server.bind_to_any_port(options.host);
    else if (!server.bind_to_port(options.host, port)) port = -1;
    if (port <= 0) {
        std::fprintf(stderr, "corvane-demo-server: cannot listen on %s:%d\n", options.host.c_str(), options.port);
        return 1;
    }

    runningServer = &server;
    std::cout << "listening on http://" << urlHost(options.host) << ':' << port << std::endl;
    const bool ok = server.listen_after_bind();
    runningServer = nullptr;
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread starts (Qt scales images on a thread pool of its own), so that every thread inherits it.
    stopOnSignal(blockStopSignals());
    // Qt's image writers need an application object; it gets none of our arguments.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);

    try {
        const Options options = parseOptions(argc, argv);
        if (options.help) {
            std::cout << usage();
            return 0;
        }
        return run(options);
    } catch (const std::invalid_argument& error) {
        std::cerr << "corvane-demo-server: " << error.what() << "\n\n" << usage();
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "corvane-demo-server: " << error.what() << '\n';
        return 1;
    }
}
