// mpv_probe.exe FILE...: opens libmpv-2.dll from its own folder, as the client does, and plays
// the start of each file through the null audio output. One line per file:
//   ok FILE CODEC        the file loaded and its sound started
//   FAIL FILE REASON
// Exit status: the number of files that failed (or 100 when libmpv-2.dll cannot be used).
#include <windows.h>

#include <mpv/client.h>

#include <stdio.h>

// The one list of libmpv functions in use. It is expanded twice, once to declare the pointers and
// once to fill them, so a further function needs only a line here and a call through its p_
// pointer.
#define FUNCTIONS(F)                                                                                                   \
    F(mpv_create)                                                                                                      \
    F(mpv_initialize)                                                                                                  \
    F(mpv_set_option_string)                                                                                           \
    F(mpv_command)                                                                                                     \
    F(mpv_wait_event)                                                                                                  \
    F(mpv_get_property_string)                                                                                         \
    F(mpv_free)                                                                                                        \
    F(mpv_error_string)                                                                                                \
    F(mpv_terminate_destroy)

// Takes each pointer's type from the declaration in the libmpv header, so calls stay type-checked.
// The pointers are null until main has resolved them.
#define POINTER(name) static __typeof__(&name) p_##name;
FUNCTIONS(POINTER)

static int play(mpv_handle* mpv, const char* file)
{
    // The argument list must end with NULL. A status of zero or more means only that the command
    // was accepted; whether the file can be played shows in the events that follow.
    const char* load[] = {"loadfile", file, "replace", NULL};
    int status = p_mpv_command(mpv, load);
    if (status < 0) {
        printf("FAIL %s %s\n", file, p_mpv_error_string(status));
        return 1;
    }
    for (;;) {
        // The 60 seconds apply to each wait and start again with every event. An event stays valid
        // only until the next wait, so its data is used before then.
        mpv_event* event = p_mpv_wait_event(mpv, 60.0);
        if (event->event_id == MPV_EVENT_NONE) {
            printf("FAIL %s no sound within 60 s\n", file);
            return 1;
        }
        if (event->event_id == MPV_EVENT_END_FILE) {
            const mpv_event_end_file* end = event->data;
            // The error field has a meaning only when the reason is an error; other endings get
            // the fixed text.
            printf("FAIL %s %s\n", file, end->reason == MPV_END_FILE_REASON_ERROR ? p_mpv_error_string(end->error)
                                                                                : "ended before its sound started");
            return 1;
        }
        if (event->event_id == MPV_EVENT_PLAYBACK_RESTART) {
            // The string belongs to the caller and goes back through mpv_free. It is null when the
            // property is unavailable, which prints as "?" and still counts as ok.
            char* codec = p_mpv_get_property_string(mpv, "audio-codec-name");
            printf("ok %s %s\n", file, codec ? codec : "?");
            if (codec) p_mpv_free(codec);
            // The wait after this stop gives up after 10 seconds without an event, and the file is
            // still reported as ok.
            const char* stop[] = {"stop", NULL};
            p_mpv_command(mpv, stop);
            // The file's end comes after the stop: wait for it, so that the next file's events
            // are the next file's.
            while (event->event_id != MPV_EVENT_END_FILE && event->event_id != MPV_EVENT_NONE)
                event = p_mpv_wait_event(mpv, 10.0);
            return 0;
        }
    }
}

int main(int argc, char** argv)
{
    HMODULE library = LoadLibraryW(L"libmpv-2.dll");
    if (!library) {
        printf("FAIL libmpv-2.dll cannot be loaded (error %lu)\n", GetLastError());
        return 100;
    }
// Contains a return, so it can be expanded only inside main; the first function not found ends the
// program with 100.
#define RESOLVE(name)                                                                                                  \
    p_##name = (__typeof__(&name))(void*)GetProcAddress(library, #name);                                              \
    if (!p_##name) {                                                                                                   \
        printf("FAIL libmpv-2.dll lacks " #name "\n");                                                                 \
        return 100;                                                                                                    \
    }
    FUNCTIONS(RESOLVE)

    mpv_handle* mpv = p_mpv_create();
    if (!mpv) return 100;
    p_mpv_set_option_string(mpv, "ao", "null");
    p_mpv_set_option_string(mpv, "vid", "no");
    // Idle mode keeps the player alive with nothing loaded, which lets one handle serve all files
    // in turn. These options are set before mpv_initialize, as the config option has no effect
    // afterwards.
    p_mpv_set_option_string(mpv, "idle", "yes");
    p_mpv_set_option_string(mpv, "terminal", "no");
    p_mpv_set_option_string(mpv, "config", "no");
    if (p_mpv_initialize(mpv) < 0) {
        printf("FAIL mpv_initialize\n");
        return 100;
    }
    int failed = 0;
    // Each call adds 0 or 1, and a failed file does not stop the rest. Without arguments the exit
    // status is 0.
    for (int i = 1; i < argc; ++i) failed += play(mpv, argv[i]);
    p_mpv_terminate_destroy(mpv);
    return failed;
}
