#!/usr/bin/env bash
# Installs the Debian package on a clean Debian 12 and starts the client there, by hand:
#
#   ./corvane package                 # makes build-package/corvane_<version>_amd64.deb
#   sudo scripts/check-deb.sh [--no-recommends] [DEB]
#
# DEB defaults to the newest build-package/corvane_*.deb. --no-recommends installs the package
# with its Depends only (no secret store, no Wayland platform), which shows that they are enough;
# the Mesa drivers, which every desktop has, then come with the display.
#
# A minimal bookworm (debootstrap --variant=minbase, about 120 MB, downloaded once and kept in
# CORVANE_CHECK_DEB_CACHE, default /var/tmp/corvane-check-deb) is copied into a fresh folder for
# every run. Inside it, as root in a chroot with a private mount namespace:
#   apt-get install ./corvane_*.deb   -- pulls every dependency from Debian's mirror
#   xvfb-run CorvaneApp               -- QT_QPA_PLATFORM=xcb, no session bus, no secret store
#   with-weston.sh CorvaneApp         -- the same on Qt's Wayland platform, in a headless Weston
# The check passes when the window shows its first frame, the program is still running five
# seconds later and its output has no QML error, on both. It leaves in OUT (default
# build-package/check-deb/): app.log and app-wayland.log (the program's output), screenshot.png
# and screenshot-wayland.png (the screen after five seconds), packages.txt (what apt installed). Not part of ./corvane test: it downloads a
# Debian system and needs root (debootstrap, chroot, mount).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CACHE="${CORVANE_CHECK_DEB_CACHE:-/var/tmp/corvane-check-deb}"
OUT="${CORVANE_CHECK_DEB_OUT:-$ROOT/build-package/check-deb}"
RECOMMENDS=yes
if [ "${1:-}" = "--no-recommends" ]; then RECOMMENDS=no; shift; fi
DEB="${1:-$(ls -t "$ROOT"/build-package/corvane_*.deb 2>/dev/null | head -n1 || true)}"

log() { printf '\033[1;36m==>\033[0m %s\n' "$*" >&2; }
die() { echo "check-deb: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || die "run as root (debootstrap, chroot and mount need it)"
[ -n "$DEB" ] && [ -f "$DEB" ] || die "no package given and none in build-package/; run ./corvane package"
DEB="$(realpath "$DEB")"
for tool in debootstrap convert; do
  command -v "$tool" >/dev/null || die "$tool is missing (./corvane bootstrap installs it)"
done

# The Debian mirror apt is configured with, so the check works where only that one is reachable.
mirror() {
  local uri
  uri="$(grep -rhsE '^(URIs:|deb )' /etc/apt/sources.list /etc/apt/sources.list.d/ \
    | grep -oE 'https?://[^ ]+/debian/?( |$)' | head -n1 | tr -d ' ' || true)"
  echo "${uri:-http://deb.debian.org/debian}"
}

base="$CACHE/bookworm-base"
if [ ! -x "$base/usr/bin/apt-get" ]; then
  log "debootstrap: a minimal Debian 12 into $base (once)"
  rm -rf "$base.partial"
  mkdir -p "$CACHE"
  debootstrap --variant=minbase bookworm "$base.partial" "$(mirror)" >"$CACHE/debootstrap.log" 2>&1 \
    || die "debootstrap failed; see $CACHE/debootstrap.log"
  mv "$base.partial" "$base"
fi

work="$(mktemp -d "$CACHE/run.XXXXXX")"
cleanup() { rm -rf --one-file-system "$work"; }
trap cleanup EXIT
log "copying the clean system to $work"
cp -a "$base" "$work/root"
cp "$DEB" "$work/root/tmp/"
cp "$ROOT/tests/wayland/with-weston.sh" "$work/root/tmp/"
mkdir -p "$OUT"
rm -f "$OUT"/app.log "$OUT"/app-wayland.log "$OUT"/screenshot.png "$OUT"/screenshot-wayland.png "$OUT"/packages.txt

# What runs inside the chroot. Its output goes to the terminal; the files go to /tmp/out.
cat >"$work/root/tmp/inside.sh" <<'INSIDE'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
mkdir -p /tmp/out
echo "==> apt-get install ./$DEB_NAME"
apt-get update -qq
dpkg-query -W -f='${Package}\n' | sort >/tmp/before.txt
display=(xvfb xauth x11-apps weston)
if [ "$RECOMMENDS" = no ]; then
  # Qt's Wayland platform is a recommended package: the Wayland run needs it all the same.
  apt_options=(--no-install-recommends); display+=(libgl1-mesa-dri qt6-wayland)
else
  apt_options=()
fi
apt-get install -y -qq "${apt_options[@]}" "/tmp/$DEB_NAME" >/tmp/out/apt.log 2>&1 || { tail -n 30 /tmp/out/apt.log; exit 1; }
dpkg-query -W -f='${Package}\n' | sort >/tmp/after.txt
comm -13 /tmp/before.txt /tmp/after.txt >/tmp/out/packages.txt
echo "    $(wc -l </tmp/out/packages.txt) packages installed with it"
dpkg -L corvane
command -v CorvaneApp
# The display and the screen grabber are not part of the check's subject: installed afterwards.
apt-get install -y -qq --no-install-recommends "${display[@]}" >/tmp/out/apt-x.log 2>&1 \
  || { tail -n 30 /tmp/out/apt-x.log; exit 1; }

export HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
# Starts CorvaneApp with its output in $1, waits for its first frame, checks it still runs five
# seconds later, runs $2 (a screenshot) and ends it.
cat >/tmp/first-frame.sh <<'FIRST'
log="$1"; shot="$2"
CORVANE_AUDIO_OUTPUT=null CORVANE_STARTUP_TRACE=1 CorvaneApp >"$log" 2>&1 &
pid=$!
for ((i = 0; i < 600; i++)); do
  grep -q "first frame" "$log" && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "first frame" "$log"; then echo "no first frame"; kill $pid 2>/dev/null; exit 1; fi
sleep 5
if ! kill -0 $pid 2>/dev/null; then echo "CorvaneApp ended within five seconds of its first frame"; exit 1; fi
bash -c "$shot"
kill $pid; wait $pid 2>/dev/null || true
FIRST

echo "==> starting CorvaneApp under Xvfb"
xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" env QT_QPA_PLATFORM=xcb \
  bash /tmp/first-frame.sh /tmp/out/app.log "xwd -root -silent >/tmp/out/screen.xwd"

echo "==> starting CorvaneApp under a headless Weston (Wayland)"
bash /tmp/with-weston.sh --debug \
  bash /tmp/first-frame.sh /tmp/out/app-wayland.log \
  "cd /tmp/out && weston-screenshooter && mv wayland-screenshot-*.png screenshot-wayland.png"
INSIDE

log "installing $(basename "$DEB") (recommended packages: $RECOMMENDS) and starting it in the chroot"
status=0
RECOMMENDS="$RECOMMENDS" DEB_NAME="$(basename "$DEB")" unshare --mount --propagation private bash -c '
  set -e
  r="$1"
  mount -t proc proc "$r/proc"
  mount -t sysfs sys "$r/sys"
  mount --bind /dev "$r/dev"
  mount -t devpts -o newinstance,ptmxmode=0666 devpts "$r/dev/pts"
  mount -t tmpfs shm "$r/dev/shm"
  cp /etc/resolv.conf "$r/etc/resolv.conf"
  chroot "$r" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb DEB_NAME="$DEB_NAME" RECOMMENDS="$RECOMMENDS" \
    bash /tmp/inside.sh' _ "$work/root" || status=$?

for f in app.log app-wayland.log screenshot-wayland.png packages.txt apt.log; do
  [ -f "$work/root/tmp/out/$f" ] && cp "$work/root/tmp/out/$f" "$OUT/"
done
[ -f "$work/root/tmp/out/screen.xwd" ] && convert "xwd:$work/root/tmp/out/screen.xwd" "$OUT/screenshot.png"

for app_log in "$OUT/app.log" "$OUT/app-wayland.log"; do
  [ -f "$app_log" ] || continue
  log "CorvaneApp's output ($app_log):"
  sed 's/^/    /' "$app_log" >&2
  if grep -qiE 'qrc:.*(error|is not installed|is not a type)|module ".*" is not installed|Failed to create' "$app_log"; then
    echo "check-deb: QML or start-up errors in the program's output" >&2
    status=1
  fi
done
[ $status -eq 0 ] || die "FAILED"
log "passed: installed with $(wc -l <"$OUT/packages.txt") packages, first frame shown and still up 5 s later on X11 and on Wayland; screenshots: $OUT/screenshot.png, $OUT/screenshot-wayland.png"
