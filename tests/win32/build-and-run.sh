#!/usr/bin/env bash
# Cross-compiles the Qt-free Windows host (the window logic, the Win32 windowing layer, the
# program and its resources) with mingw-w64 into win32_host_test.exe, with a UI engine double.
#
#   build-and-run.sh SOURCE_DIR OUT_DIR build   compile and link
#   build-and-run.sh SOURCE_DIR OUT_DIR run     run the program under wine (exit 77: no wine)
set -euo pipefail
src="$1" mode="$3"
out="$(mkdir -p "$2" && cd "$2" && pwd)"
exe="$out/win32_host_test.exe"

if [ "$mode" = run ]; then
  command -v wine >/dev/null || { echo "wine is not installed: not run"; exit 77; }
  # One wine prefix per build folder: creating it takes a while the first time.
  export WINEPREFIX="$out/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  cd "$out"
  # A new prefix is set up by wineboot in the background of the first program; until it has
  # finished, the desktop's size and the system metrics may still be the defaults, and a window
  # can come out clamped. Set it up first and wait for every wine process to end.
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w
  fi
  rc=0
  wine "$exe" "first argument" second || rc=$?
  # The wine server would linger for a few seconds after its last program.
  wineserver -k 2>/dev/null || true
  exit $rc
fi

cxx=x86_64-w64-mingw32-g++
windres=x86_64-w64-mingw32-windres
command -v "$cxx" >/dev/null || { echo "mingw-w64 ($cxx) is not installed" >&2; exit 1; }
launcher=()
command -v ccache >/dev/null && launcher=(ccache)

mkdir -p "$out/obj"
export CXX_COMMAND="${launcher[*]} $cxx -std=c++20 -O1 -g0 -Wall -Wextra -Werror -DUNICODE -D_UNICODE -DNOMINMAX \
  -DWIN32_LEAN_AND_MEAN -D_WIN32_WINNT=0x0A00 -I$src/runner -I$src/runner/win32"
export SRC="$src" OBJ="$out/obj"
sources=(
  runner/host/host_support.cpp runner/host/win32_window.cpp runner/host/host_window.cpp
  runner/win32/to_utf8_win32.cpp runner/win32/win32_platform.cpp runner/win32/console.cpp
  runner/win32/program.cpp tests/win32/win32_host_test.cpp)
# Two compilers at a time.
printf '%s\n' "${sources[@]}" |
  xargs -P 2 -I{} sh -c '$CXX_COMMAND -c "$SRC/$1" -o "$OBJ/$(basename "$1" .cpp).o"' _ {}
objects=()
for source in "${sources[@]}"; do objects+=("$out/obj/$(basename "$source" .cpp).o"); done
(cd "$src/runner/win32" && "$windres" -I. Runner.rc -O coff -o "$out/obj/Runner.res.o")
"$cxx" -static -o "$exe" "${objects[@]}" "$out/obj/Runner.res.o" \
  -ldwmapi -lshcore -lole32 -lshell32 -luser32 -ladvapi32 -lversion
echo "built $exe"
