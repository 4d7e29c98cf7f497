#!/usr/bin/env bash
# The installed client, as CTest's "install_tree" runs it (under Xvfb):
#
#   packaging/check-install.sh BUILD_DIR
#
# Installs the component "corvane" into a temporary DESTDIR with prefix /usr and checks that
# exactly the expected files arrive, that the desktop entry is valid, that the host finds the
# library through its RUNPATH and nothing points back into the build folder, and that the
# installed program, started through the link in bin, shows its first frame.
set -euo pipefail

build="$(realpath "$1")"
dest="$(mktemp -d)"
trap 'rm -rf "$dest"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$dest" cmake --install "$build" --component corvane --prefix /usr >/dev/null

expected="usr/bin/CorvaneApp
usr/lib/corvane/bin/CorvaneApp
usr/lib/corvane/lib/libcorvane_app.so
usr/share/applications/app.corvane.CorvaneApp.desktop
usr/share/icons/hicolor/128x128/apps/corvane.png
usr/share/icons/hicolor/16x16/apps/corvane.png
usr/share/icons/hicolor/24x24/apps/corvane.png
usr/share/icons/hicolor/256x256/apps/corvane.png
usr/share/icons/hicolor/32x32/apps/corvane.png
usr/share/icons/hicolor/48x48/apps/corvane.png
usr/share/icons/hicolor/512x512/apps/corvane.png
usr/share/icons/hicolor/64x64/apps/corvane.png
usr/share/icons/hicolor/scalable/apps/corvane.svg
usr/share/metainfo/app.corvane.CorvaneApp.metainfo.xml"
actual="$(cd "$dest" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort)"
[ "$actual" = "$(LC_ALL=C sort <<<"$expected")" ] \
  || fail "installed files differ:"$'\n'"$(diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual") || true)"

[ "$(readlink "$dest/usr/bin/CorvaneApp")" = "../lib/corvane/bin/CorvaneApp" ] \
  || fail "usr/bin/CorvaneApp is not the relative link to the private folder"
desktop-file-validate "$dest/usr/share/applications/app.corvane.CorvaneApp.desktop" \
  || fail "the desktop entry is not valid"
grep -qx 'StartupWMClass=CorvaneApp' "$dest/usr/share/applications/app.corvane.CorvaneApp.desktop" \
  || fail "the desktop entry does not name the window class CorvaneApp"

appstreamcli validate --no-net "$dest/usr/share/metainfo/app.corvane.CorvaneApp.metainfo.xml" \
  || fail "the AppStream metadata is not valid"
grep -qF '<launchable type="desktop-id">app.corvane.CorvaneApp.desktop</launchable>' \
  "$dest/usr/share/metainfo/app.corvane.CorvaneApp.metainfo.xml" \
  || fail "the AppStream metadata does not launch the installed desktop entry"

runpath() { readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p'; }
[ "$(runpath "$dest/usr/lib/corvane/bin/CorvaneApp")" = '$ORIGIN/../lib' ] \
  || fail "CorvaneApp's RUNPATH is '$(runpath "$dest/usr/lib/corvane/bin/CorvaneApp")'"
for f in usr/lib/corvane/bin/CorvaneApp usr/lib/corvane/lib/libcorvane_app.so; do
  if readelf -d "$dest/$f" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "$f still points into the build folder"
  fi
done

# Started through the link, from another folder: the host resolves its own folder, loads
# ../lib/libcorvane_app.so and builds every screen from the library's resources.
cd "$dest"
coproc APP { exec env CORVANE_STARTUP_TRACE=1 CORVANE_AUDIO_OUTPUT=null "$dest/usr/bin/CorvaneApp" 2>&1; }
app_pid=${APP_PID:-}  # bash forgets APP_PID once the program has ended
shown=0
while IFS= read -r -t 120 line <&"${APP[0]}"; do
  echo "$line"
  if [[ $line == *"module"*"is not installed"* || $line == *"qrc:"*"rror"* ]]; then break; fi
  if [[ $line == *"startup: first frame"* ]]; then shown=1; break; fi
done
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
[ $shown -eq 1 ] || fail "the installed CorvaneApp showed no first frame"
echo "installed tree OK"
