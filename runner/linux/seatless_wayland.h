#pragma once

// Qt 6.4's Wayland input context reaches for the text input of the compositor's first seat
// without checking that there is one: on a compositor that offers no seat (a headless one, a
// kiosk without input devices) and a text-input protocol, the first text that asks for the
// input direction crashes the program (QWaylandInputDevice::textInput on a null device).
//
// Call before the QGuiApplication is made. When no input method is asked for (QT_IM_MODULE is
// unset), Qt's platform could be Wayland, and the Wayland display answers without any seat, this
// asks Qt for its plain "compose" input method, the one it falls back to itself where the
// compositor has no text-input protocol. Returns whether it did; the caller then unsets
// QT_IM_MODULE again once the application exists, so that nothing the program starts inherits it.
// Everywhere else (X11, any desktop with a seat, an input method chosen by the user) it only
// looks and changes nothing.
bool chooseComposeInputWithoutSeat();
