#!/usr/bin/env bash
# CorvaneApp on Qt's Wayland platform, run by with-weston.sh --debug (a headless Weston without a
# seat): it shows its window with the desktop entry's app id, draws its first frame into it (the
# start-up trace says so and a screenshot of the compositor's output shows it), and is still
# running afterwards.
#
#   with-weston.sh --debug first-frame.sh CorvaneApp
set -euo pipefail
app="$1"
work="$(mktemp -d /tmp/corvane-first-frame.XXXXXX)"
app_pid=
cleanup() {
  local rc=$?
  if [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null; then wait "$app_pid" 2>/dev/null || true; fi
  rm -rf "$work"
  exit $rc
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- the program's output (without the protocol trace):" >&2
  grep -v '^\[' "$work/app.log" | tail -n 40 >&2 || true
  exit 1
}

mkdir -p "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
XDG_CACHE_HOME="$work/home/.cache" CORVANE_STARTUP_TRACE=1 CORVANE_AUDIO_OUTPUT=null WAYLAND_DEBUG=client \
  "$app" >"$work/app.log" 2>&1 &
app_pid=$!

# Every wait has a generous limit (two minutes) and ends as soon as the condition holds.
for _ in $(seq 1 1200); do
  grep -q '^startup: first frame' "$work/app.log" && break
  kill -0 "$app_pid" 2>/dev/null || fail "CorvaneApp ended before its first frame"
  sleep 0.1
done
grep -q '^startup: first frame' "$work/app.log" || fail "no first frame"
grep -q 'set_app_id("app.corvane.CorvaneApp")' "$work/app.log" || fail "the window has not the app id app.corvane.CorvaneApp"
grep -q 'wl_surface@[0-9]*\.attach(wl_buffer@' "$work/app.log" || fail "no buffer was attached to a surface"

# The output shows the frame: at least 400,000 dark pixels, which only the client's dark window
# (1280 x 720) gives on Weston's grey desktop (its dark panel is 40,000).
dark=0
for _ in $(seq 1 1200); do
  rm -f "$work"/wayland-screenshot-*.png
  (cd "$work" && weston-screenshooter >/dev/null 2>&1) || true
  shot="$(ls "$work"/wayland-screenshot-*.png 2>/dev/null | head -n1 || true)"
  if [ -n "$shot" ]; then
    dark="$(convert "$shot" -colorspace Gray -threshold 15% -format '%[fx:round((1-mean)*w*h)]' info: 2>/dev/null || echo 0)"
    [ "$dark" -ge 400000 ] && break
  fi
  kill -0 "$app_pid" 2>/dev/null || fail "CorvaneApp ended after its first frame"
  sleep 0.1
done
[ "$dark" -ge 400000 ] || fail "the output does not show the window ($dark dark pixels)"

kill -0 "$app_pid" 2>/dev/null || fail "CorvaneApp ended after its first frame"
echo "$(grep '^startup: first frame' "$work/app.log"); $dark dark pixels on the output"
