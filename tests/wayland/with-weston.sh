#!/usr/bin/env bash
# Runs a command as a client of a private, headless Weston, and stops Weston afterwards:
#
#   tests/wayland/with-weston.sh [--debug] [--x11] [--] COMMAND [ARG...]
#
# Weston listens on a socket of its own (corvane-weston-<pid>) in XDG_RUNTIME_DIR (a temporary
# one when there is none), with one output of WESTON_SIZE (default 1280x720) and Weston's
# software renderer (pixman), so that what the client draws is really composited and can be
# taken as a screenshot. The command runs with WAYLAND_DISPLAY set to that socket and
# QT_QPA_PLATFORM=wayland; its exit status is the script's.
#
# By default Weston is headless with its desktop shell (a panel, a background, windows with the
# client's own title bar where Weston places them). A headless output has no input devices, so
# the compositor offers no seat.
#
#   --debug  Weston's debug protocols, which weston-screenshooter needs
#   --x11    Weston's X11 backend instead, as a window at the origin of the X display of
#            DISPLAY (the test session's Xvfb), with the kiosk shell: the client's window fills
#            the output, so a point of the window is the same point of the X display. The
#            compositor then has a seat fed by that display's keyboard and pointer, so input sent
#            there (xdotool) reaches the Wayland client through Weston. (The kiosk shell shows
#            nothing without a seat, hence the desktop shell for the headless one.)
#
# Weston's output goes to $WESTON_LOG (default: a file in the temporary folder, shown when
# Weston fails to start).
set -euo pipefail

debug=() backend=(--backend=headless-backend.so --use-pixman) shell=desktop-shell.so
while [ $# -gt 0 ]; do
  case "$1" in
    --debug) debug=(--debug) ;;
    --x11) backend=(--backend=x11-backend.so --use-pixman --output-count=1) shell=kiosk-shell.so ;;
    --) shift; break ;;
    *) break ;;
  esac
  shift
done
[ $# -gt 0 ] || { echo "usage: $0 [--debug] [--x11] [--] COMMAND [ARG...]" >&2; exit 2; }
command -v weston >/dev/null || { echo "with-weston: weston is not installed" >&2; exit 2; }

tmp="$(mktemp -d /tmp/corvane-weston.XXXXXX)"
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -w "${XDG_RUNTIME_DIR}" ]; then
  export XDG_RUNTIME_DIR="$tmp/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
socket="corvane-weston-$$"
log="${WESTON_LOG:-$tmp/weston.log}"

size="${WESTON_SIZE:-1280x720}"
weston "${backend[@]}" "${debug[@]}" --shell="$shell" --no-config --idle-time=0 \
  --width="${size%x*}" --height="${size#*x}" --socket="$socket" >"$log" 2>&1 &
weston_pid=$!

stop() {
  local rc=$?
  if kill -0 "$weston_pid" 2>/dev/null; then
    kill -TERM "$weston_pid" 2>/dev/null || true
    wait "$weston_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
  exit $rc
}
trap stop EXIT

# Ready once its socket exists; a Weston that ended has failed.
for _ in $(seq 1 600); do
  [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
  if ! kill -0 "$weston_pid" 2>/dev/null; then
    echo "with-weston: weston did not start:" >&2
    cat "$log" >&2
    exit 2
  fi
  sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || { echo "with-weston: no socket after 60 s" >&2; cat "$log" >&2; exit 2; }

rc=0
WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland "$@" || rc=$?
exit $rc
