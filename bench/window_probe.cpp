// Starts a program and reports when its first top-level window is mapped, as the benchmarks'
// measure of start-up time for any X11 program (the client and the reference player alike):
//
//   window_probe TIMEOUT_MS PROGRAM [ARGS...]
//
// Prints "PID MS" (MS from just before the program is executed to the MapNotify of a
// top-level, not override-redirect, window) and exits, leaving the program running so that the
// caller can go on measuring it. Exit status 1 when no window was mapped in time.
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_probe TIMEOUT_MS PROGRAM [ARGS...]\n");
        return 2;
    }
    const double timeoutMs = std::atof(argv[1]);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "window_probe: no X display\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // Without a window manager, a program's top-level windows are children of the root.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_void_cookie_t cookie = xcb_change_window_attributes_checked(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
        std::fprintf(stderr, "window_probe: cannot watch the root window (%d)\n", error->error_code);
        return 2;
    }

    const double started = nowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        setsid(); // the program outlives the probe; the caller stops it by its id
        dup2(STDERR_FILENO, STDOUT_FILENO); // standard output carries only the probe's answer
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    if (pid < 0) return 2;

    pollfd watch{xcb_get_file_descriptor(connection), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
            std::free(event);
            if (mapped) {
                std::printf("%d %.1f\n", int(pid), nowMs() - started);
                return 0;
            }
        }
        if (xcb_connection_has_error(connection)) return 2;
        const double left = timeoutMs - (nowMs() - started);
        int status = 0;
        if (left <= 0 || waitpid(pid, &status, WNOHANG) == pid) break;
        poll(&watch, 1, int(left < 100 ? left : 100));
    }
    std::fprintf(stderr, "window_probe: %s mapped no window\n", argv[2]);
    kill(pid, SIGTERM);
    return 1;
}
