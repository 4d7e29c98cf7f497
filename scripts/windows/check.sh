#!/usr/bin/env bash
# Checks the Windows package under Debian's wine, on a private Xvfb with a fresh wine prefix:
#
#   1. the zip's CorvaneApp.exe --version prints the version;
#   2. the zip's program draws its first frame (a window that is not one flat colour);
#   3. the zip's libmpv-2.dll plays the test songs (FLAC, MP3, Ogg Vorbis, WAV) through the null
#      audio output (mpv_probe.c, opened the way the client opens it);
#   4. the installer installs silently (/S) into the user's programs folder with a Start-menu
#      entry and an "Apps & features" entry, the installed program draws its first frame, and the
#      uninstaller (/S) removes what was installed and nothing else.
#
#   check.sh PACKAGE_DIR [SCREENSHOT_DIR]
#
# PACKAGE_DIR holds Corvane-<version>-windows-x64.zip and CorvaneSetup-<version>.exe (what
# `./corvane windows` writes into build-windows/). Screenshots go to SCREENSHOT_DIR (default
# docs/screenshots/windows). The scene graph draws in software (CORVANE_RENDERER=software):
# wine's Direct3D on a virtual X display says more about wine than about the program.
# CORVANE_WINDOWS_CHECK_TIMEOUT (seconds, default 300) bounds each wait.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
PACKAGES="$(cd "${1:?usage: check.sh PACKAGE_DIR [SCREENSHOT_DIR]}" && pwd)"
SHOTS="${2:-$ROOT/docs/screenshots/windows}"
TIMEOUT="${CORVANE_WINDOWS_CHECK_TIMEOUT:-300}"

if [ -z "${CORVANE_CHECK_INSIDE:-}" ]; then
  for tool in wine wineserver xvfb-run xdotool import unzip; do
    command -v "$tool" >/dev/null || { echo "check: $tool is not installed" >&2; exit 1; }
  done
  work="$(mktemp -d /tmp/corvane-windows-check.XXXXXX)"
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$SHOTS"
  # A display of our own, the size the screenshots are taken at.
  CORVANE_CHECK_INSIDE="$work" xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp -noreset" \
    "$0" "$PACKAGES" "$SHOTS"
  exit $?
fi

work="$CORVANE_CHECK_INSIDE"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export CORVANE_RENDERER=software
failures=0
pass() { printf 'check: ok    %s\n' "$*"; }
fail() { printf 'check: FAIL  %s\n' "$*" >&2; failures=$((failures + 1)); }

zip=$(ls "$PACKAGES"/Corvane-*-windows-x64.zip 2>/dev/null | head -1)
installer=$(ls "$PACKAGES"/CorvaneSetup-*.exe 2>/dev/null | head -1)
[ -n "$zip" ] || { echo "check: no Corvane-*-windows-x64.zip in $PACKAGES" >&2; exit 1; }
version="$(basename "$zip" | sed 's/^Corvane-\(.*\)-windows-x64\.zip$/\1/')"

echo "check: a fresh wine prefix in $WINEPREFIX"
wineboot --init >/dev/null 2>&1 || true
wineserver -w

# Waits until a visible window named CorvaneApp shows more than one flat colour; saves it.
first_frame() { # what screenshot
  local what="$1" shot="$2" deadline=$((SECONDS + TIMEOUT)) window="" spread
  while [ $SECONDS -lt $deadline ]; do
    window=$(xdotool search --onlyvisible --name '^CorvaneApp$' 2>/dev/null | head -1 || true)
    if [ -n "$window" ]; then
      import -window "$window" "$work/frame.png" 2>/dev/null || true
      spread=$(convert "$work/frame.png" -colorspace Gray -format '%[fx:standard_deviation*1000]' info: 2>/dev/null || echo 0)
      if [ "${spread%.*}" -gt 5 ]; then
        cp "$work/frame.png" "$shot"
        pass "$what draws its first frame ($(basename "$shot"))"
        return 0
      fi
    fi
    sleep 1
  done
  import -window root "$shot" 2>/dev/null || true
  fail "$what: no first frame within ${TIMEOUT}s (window: ${window:-none}; last screen in $(basename "$shot"))"
  return 1
}

stop_programs() { wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; }

# 1-2. The zip
mkdir -p "$work/zip"
unzip -q "$zip" -d "$work/zip"
program="$work/zip/Corvane-$version-windows-x64/CorvaneApp.exe"
[ -f "$program" ] && pass "the zip holds Corvane-$version-windows-x64/CorvaneApp.exe" ||
  fail "the zip has no Corvane-$version-windows-x64/CorvaneApp.exe"

out=$(timeout "$TIMEOUT" wine "$program" --version 2>/dev/null | tr -d '\r' || true)
if [[ "$out" == *"$version"* ]]; then pass "CorvaneApp.exe --version: $out"; else
  fail "CorvaneApp.exe --version printed '$out', not the version $version"; fi

(cd "$(dirname "$program")" && wine "$program" >"$work/zip-run.log" 2>&1 &)
first_frame "the zip's program" "$SHOTS/first-frame.png" || sed -n '1,40p' "$work/zip-run.log" >&2
stop_programs

# 3. libmpv
folder="$(dirname "$program")"
if [ -f "$folder/libmpv-2.dll" ]; then
  cache="${CORVANE_WINDOWS_CACHE:-$HOME/.cache/corvane/windows}"
  x86_64-w64-mingw32-gcc-posix -O1 -std=gnu11 -I"$cache/prefix/include" "$ROOT/scripts/windows/mpv_probe.c" \
    -o "$folder/mpv_probe.exe"
  songs=()
  for f in "$ROOT"/tests/fixtures/tone.{flac,mp3,ogg,wav}; do songs+=("$(winepath -w "$f")"); done
  probe=$(cd "$folder" && timeout "$TIMEOUT" wine ./mpv_probe.exe "${songs[@]}" 2>/dev/null | tr -d '\r' || true)
  echo "$probe" | sed 's/^/check:       /'
  if [ "$(echo "$probe" | grep -c '^ok ')" -eq ${#songs[@]} ]; then
    pass "libmpv-2.dll plays FLAC, MP3, Ogg Vorbis and WAV through the null output"
  else fail "libmpv-2.dll did not play every test song"; fi
  rm -f "$folder/mpv_probe.exe"
  stop_programs
else
  echo "check: note  the package has no libmpv-2.dll: the player says so when asked to play"
fi

# 4. The installer
if [ -z "$installer" ]; then
  fail "no CorvaneSetup-*.exe in $PACKAGES"
else
  installed="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs/Corvane"
  timeout "$TIMEOUT" wine "$installer" /S >/dev/null 2>&1 || true
  wineserver -w
  if [ -f "$installed/CorvaneApp.exe" ] && [ -f "$installed/Uninstall.exe" ]; then
    pass "the installer put the program and its uninstaller into %LOCALAPPDATA%\\Programs\\Corvane"
  else
    fail "the installer left no CorvaneApp.exe and Uninstall.exe in $installed"
  fi
  if find "$WINEPREFIX/drive_c/users" -path '*Start Menu/Programs/Corvane.lnk' | grep -q .; then
    pass "the Start menu has Corvane"
  else fail "no Start-menu entry"; fi
  if wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvane' 2>/dev/null |
    grep -q "DisplayVersion.*$version"; then
    pass "Apps & features lists Corvane $version (per user)"
  else fail "no uninstall entry for the user"; fi

  if [ -f "$installed/CorvaneApp.exe" ]; then
    (cd "$installed" && wine "$installed/CorvaneApp.exe" >"$work/installed-run.log" 2>&1 &)
    first_frame "the installed program" "$SHOTS/installed-first-frame.png" ||
      sed -n '1,40p' "$work/installed-run.log" >&2
    stop_programs
  fi

  echo "kept" >"$installed/a-file-of-the-user.txt"
  wine "$installed/Uninstall.exe" /S >/dev/null 2>&1 || true
  wineserver -w # the uninstaller runs from a copy of itself and returns at once
  left=$(cd "$installed" 2>/dev/null && find . -type f | sort || true)
  if [ "$left" = "./a-file-of-the-user.txt" ]; then
    pass "the uninstaller removed what it installed and kept the user's own file"
  else
    fail "after uninstalling, the folder holds: $(echo "$left" | head -5 | tr '\n' ' ')"
  fi
  if find "$WINEPREFIX/drive_c/users" -path '*Start Menu/Programs/Corvane.lnk' | grep -q .; then
    fail "the Start-menu entry is still there"; else pass "the Start-menu entry is gone"; fi
  if wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvane' >/dev/null 2>&1; then
    fail "the uninstall entry is still there"; else pass "the uninstall entry is gone"; fi
fi

stop_programs
if [ "$failures" -gt 0 ]; then echo "check: $failures failed" >&2; exit 1; fi
echo "check: all passed"
