#include "seatless_wayland.h"

#include <QByteArray>
#include <QtGlobal>

#include <wayland-client.h>

#include <cstring>

namespace {

void announced(void* data, wl_registry*, uint32_t, const char* interface, uint32_t)
{
    if (std::strcmp(interface, wl_seat_interface.name) == 0) *static_cast<bool*>(data) = true;
}

void removed(void*, wl_registry*, uint32_t) { }

constexpr wl_registry_listener kListener{announced, removed};

// Whether Qt may pick its Wayland platform: it is asked for, or nothing is asked for.
bool waylandPlatformPossible()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    return platform.isEmpty() || platform.contains("wayland");
}

// True when a Wayland display answers (WAYLAND_DISPLAY, or the default one) and offers no seat.
bool waylandDisplayWithoutSeat()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return false;
    bool seat = false;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kListener, &seat);
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && !seat;
}

} // namespace

bool chooseComposeInputWithoutSeat()
{
    if (qEnvironmentVariableIsSet("QT_IM_MODULE") || !waylandPlatformPossible() || !waylandDisplayWithoutSeat())
        return false;
    qputenv("QT_IM_MODULE", "compose");
    return true;
}
