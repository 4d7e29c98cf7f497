#pragma once

#include <mpv/client.h>
#include <mpv/stream_cb.h>

#include <QString>

#include <QCoroTask>

// libmpv's functions, from the library opened at run time. The program does not link libmpv:
// it brings ffmpeg and some 170 other libraries with it, and loading and relocating those took
// about 125 ms that came before the first frame. The player opens it when it starts, off the
// UI thread.
#define CORVANE_MPV_FUNCTIONS(F)                                                                                       \
    F(mpv_client_api_version)                                                                                          \
    F(mpv_error_string)                                                                                                \
    F(mpv_create)                                                                                                      \
    F(mpv_initialize)                                                                                                  \
    F(mpv_terminate_destroy)                                                                                           \
    F(mpv_set_option_string)                                                                                           \
    F(mpv_request_log_messages)                                                                                        \
    F(mpv_set_wakeup_callback)                                                                                         \
    F(mpv_wait_event)                                                                                                  \
    F(mpv_command)                                                                                                     \
    F(mpv_command_ret)                                                                                                 \
    F(mpv_free_node_contents)                                                                                          \
    F(mpv_set_property)                                                                                                \
    F(mpv_get_property)                                                                                                \
    F(mpv_stream_cb_add_ro)

struct MpvLibrary {
#define CORVANE_MPV_POINTER(name) decltype(&::name) name = nullptr;
    CORVANE_MPV_FUNCTIONS(CORVANE_MPV_POINTER)
#undef CORVANE_MPV_POINTER

    // The library, opened on the first call from any thread (later calls wait for that one and
    // share its outcome). Null when it cannot be opened or lacks a function; `error` then says
    // why.
    static const MpvLibrary* open(QString* error = nullptr);
    // The same, opened on a pool thread; throws AudioEngineUnavailable when it cannot be opened.
    static QCoro::Task<const MpvLibrary*> openInBackground();
};
