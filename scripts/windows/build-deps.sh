#!/usr/bin/env bash
# Builds the Windows x64 libraries the client needs, from Debian's source packages, with
# mingw-w64, into a cache outside the checkout:
#
#   $CORVANE_WINDOWS_CACHE (default ~/.cache/corvane/windows)
#     src/       the source packages (apt-get source) and their unpacked trees
#     build/     one build folder per step
#     prefix/    what the steps install: Qt, the libraries, their DLLs (bin/), pkg-config files
#     stamps/    STEP.done once a step has finished; a rerun starts at the first step without one
#     times.txt  how long each step took
#
#   build-deps.sh              every step not yet done, in order
#   build-deps.sh STEP...      only these steps (again, even when done)
#   build-deps.sh --list       the steps and whether each is done
#   build-deps.sh --configure STEP...  configure these steps only (a quick check of their options
#                              while another run builds; nothing is stamped)
#
# Qt is configured against Debian's own Qt 6.4.2 tools (-qt-host-path /usr), which must be the
# same version as the sources. A step whose source package cannot be downloaded is reported and
# skipped with the steps that need it; the others still run, and the script fails at the end
# naming what is missing. Each heavy step runs CORVANE_JOBS (default 2) compilers at a time.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
CACHE="${CORVANE_WINDOWS_CACHE:-$HOME/.cache/corvane/windows}"
SRC="$CACHE/src" BLD="$CACHE/build" PREFIX="$CACHE/prefix" STAMPS="$CACHE/stamps"
JOBS="${CORVANE_JOBS:-2}"
TRIPLE=x86_64-w64-mingw32
TOOLCHAIN="$ROOT/scripts/windows/mingw-toolchain.cmake"
HOST_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
QT_VERSION=6.4.2
export CORVANE_WINDOWS_PREFIX="$PREFIX"
export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig" PKG_CONFIG_PATH=""
unset PKG_CONFIG_SYSROOT_DIR

log() { printf '==> [%s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }
die() { printf 'build-deps: %s\n' "$*" >&2; exit 1; }

# step name, source package, upstream version it was written for, steps it needs
STEPS=(
  "nlohmann_json -             -            -"
  "mpvheaders mpv              0.35.1       -"
  "sqlite3    sqlite3          3.40.1       -"
  "taglib     taglib           1.13         -"
  "ffmpeg     ffmpeg           5.1.*        -"
  "freetype   freetype         2.12.1+dfsg  -"
  "fribidi    fribidi          1.0.8        -"
  "harfbuzz   harfbuzz         6.0.0+dfsg   -"
  "libass     libass           0.17.1       freetype,fribidi,harfbuzz"
  "mpv        mpv              0.35.1       ffmpeg,libass"
  "qtbase     qt6-base         $QT_VERSION+dfsg sqlite3"
  "qtshadertools qt6-shadertools $QT_VERSION qtbase"
  "qtdeclarative qt6-declarative $QT_VERSION+dfsg qtshadertools"
  "qtsvg      qt6-svg          $QT_VERSION  qtbase"
  "qtkeychain qtkeychain       0.13.2       qtbase"
  "qcoro      qcoro            0.8.0        qtdeclarative"
)

# ---------------------------------------------------------------------------------------------
# Host tools and sources

HOST_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev cmake ninja-build meson nasm pkg-config dpkg-dev tcl libutfcpp-dev
  nlohmann-json3-dev qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-shadertools-dev)

check_host() {
  local missing=()
  for p in "${HOST_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    [ "$(id -u)" -eq 0 ] || die "install these Debian packages first: ${missing[*]}"
    log "installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  # Qt's build uses the host's moc, rcc, qmlcachegen, qsb...: they must be the same release.
  local host
  host=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
  [[ "$host" == "$QT_VERSION"+* ]] ||
    die "Debian's host Qt tools are $host; the Windows Qt is built from $QT_VERSION and needs the same"
}

# apt-get source needs deb-src lines; they are added beside the deb lines (same mirrors).
ensure_deb_src() {
  apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package:' && return 0
  [ "$(id -u)" -eq 0 ] || die "add deb-src lines to the APT sources (apt-get source needs them)"
  local list=/etc/apt/sources.list.d/corvane-deb-src.sources
  log "adding deb-src lines to $list"
  if ls /etc/apt/sources.list.d/*.sources >/dev/null 2>&1; then
    # deb822 files: a copy of each "Types: deb" stanza as "Types: deb-src"
    awk 'BEGIN{RS=""; ORS="\n\n"} /(^|\n)Types:[^\n]*deb([ \n]|$)/ && !/deb-src/ {
           sub(/Types:[^\n]*/, "Types: deb-src"); print }' /etc/apt/sources.list.d/*.sources >"$list"
  fi
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list >/etc/apt/sources.list.d/corvane-deb-src.list
  fi
  apt-get update -qq >/dev/null
  apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package:' || die "deb-src lines added, but APT still has no sources"
}

upstream_of() { local v="${1#*:}"; echo "${v%-*}"; }

# Fetches and unpacks a source package whose upstream version matches the pattern; prints the
# unpacked folder. Tries each version APT knows, newest first (a mirror may lack the newest).
source_tree() {
  local pkg="$1" want="$2" versions v dir
  versions=$(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -rV -u)
  [ -n "$versions" ] || { echo "no source package $pkg in APT" >&2; return 2; }
  local matching=()
  for v in $versions; do
    # shellcheck disable=SC2053
    [[ "$(upstream_of "$v")" == $want ]] && matching+=("$v")
  done
  if [ ${#matching[@]} -eq 0 ]; then
    echo "source package $pkg is now $(echo $versions | tr '\n' ' '), not the $want this script was written for" >&2
    return 3
  fi
  mkdir -p "$SRC"
  for v in "${matching[@]}"; do
    dir="$SRC/$pkg-$(upstream_of "$v")"
    if [ -f "$dir/.corvane-unpacked" ]; then echo "$dir"; return 0; fi
    local dsc="$SRC/${pkg}_${v#*:}.dsc"
    if [ ! -f "$dsc" ] || ! (cd "$SRC" && dpkg-source --no-check -x "$dsc" "$dir.tmp" >&2); then
      rm -rf "$dir.tmp"
      (cd "$SRC" && apt-get source -qq --download-only "$pkg=$v" >&2) || continue
      (cd "$SRC" && dpkg-source --no-check -x "$dsc" "$dir.tmp" >&2) || { rm -rf "$dir.tmp"; continue; }
    fi
    rm -rf "$dir"; mv "$dir.tmp" "$dir"; touch "$dir/.corvane-unpacked"
    echo "$dir"; return 0
  done
  echo "the files of source package $pkg (${matching[*]}) cannot be downloaded from the mirror" >&2
  return 4
}

# ---------------------------------------------------------------------------------------------
# Build helpers

cmake_step() { # name source-dir cmake-args...
  local name="$1" src="$2"; shift 2
  cmake -S "$src" -B "$BLD/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCORVANE_WINDOWS_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" "$@"
  configured_only && return 0
  cmake --build "$BLD/$name" -j "$JOBS"
  cmake --install "$BLD/$name"
}

meson_cross_file() {
  local f="$BLD/meson-cross.ini"
  mkdir -p "$BLD"
  cat >"$f" <<EOF
[binaries]
c = '$TRIPLE-gcc-posix'
cpp = '$TRIPLE-g++-posix'
ar = '$TRIPLE-ar'
strip = '$TRIPLE-strip'
windres = '$TRIPLE-windres'
pkgconfig = 'pkg-config'

[properties]
pkg_config_libdir = '$PREFIX/lib/pkgconfig'

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
EOF
  echo "$f"
}

meson_step() { # name source-dir meson-args...
  local name="$1" src="$2"; shift 2
  local cross; cross=$(meson_cross_file)
  if [ ! -f "$BLD/$name/build.ninja" ]; then
    meson setup "$BLD/$name" "$src" --cross-file "$cross" --prefix "$PREFIX" --libdir lib \
      --buildtype release --default-library shared --wrap-mode nodownload "$@"
  fi
  configured_only && return 0
  ninja -C "$BLD/$name" -j "$JOBS"
  ninja -C "$BLD/$name" install
}

# ---------------------------------------------------------------------------------------------
# The steps

# nlohmann/json is headers only: Debian's own package (nlohmann-json3-dev) serves as it is.
build_nlohmann_json() {
  mkdir -p "$PREFIX/include" "$PREFIX/share/cmake"
  rm -rf "$PREFIX/include/nlohmann" "$PREFIX/share/cmake/nlohmann_json"
  cp -r /usr/include/nlohmann "$PREFIX/include/"
  cp -r /usr/share/cmake/nlohmann_json "$PREFIX/share/cmake/"
}

# The client opens libmpv-2.dll at run time and compiles against mpv's headers only: they come
# first, so that the client builds even where libmpv itself cannot.
build_mpvheaders() {
  mkdir -p "$PREFIX/include/mpv"
  cp "$1"/libmpv/client.h "$1"/libmpv/render*.h "$1"/libmpv/stream_cb.h "$PREFIX/include/mpv/"
}

# SQLite for Qt's SQL driver (Debian's Qt source leaves out Qt's own copy). The single-file form
# is generated on this machine, then compiled as sqlite3.dll.
build_sqlite3() {
  local src="$1" b="$BLD/sqlite3"
  mkdir -p "$b/host" "$PREFIX/include" "$PREFIX/lib/pkgconfig" "$PREFIX/bin"
  [ -f "$b/host/sqlite3.c" ] || (cd "$b/host" && "$src/configure" --disable-tcl >/dev/null && make sqlite3.c >/dev/null)
  "$TRIPLE-gcc-posix" -O2 -shared -o "$b/sqlite3.dll" "$b/host/sqlite3.c" -I"$b/host" \
    -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS5 \
    -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_DEFAULT_FOREIGN_KEYS=0 \
    -Wl,--out-implib,"$b/libsqlite3.dll.a"
  cp "$b/sqlite3.dll" "$PREFIX/bin/"
  cp "$b/libsqlite3.dll.a" "$PREFIX/lib/"
  cp "$b/host/sqlite3.h" "$src/src/sqlite3ext.h" "$PREFIX/include/" 2>/dev/null ||
    cp "$b/host/sqlite3.h" "$PREFIX/include/"
  local version; version=$(cat "$src/VERSION")
  cat >"$PREFIX/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$PREFIX
Name: SQLite
Description: SQL database engine
Version: $version
Libs: -L\${prefix}/lib -lsqlite3
Cflags: -I\${prefix}/include
EOF
}

# Debian's TagLib takes UTF8-CPP (headers only) from the system rather than from its own copy.
build_taglib() {
  cmake_step taglib "$1" -DCMAKE_CXX_FLAGS="-isystem /usr/include/utf8cpp" -DBUILD_SHARED_LIBS=ON -DWITH_ZLIB=OFF -DBUILD_TESTING=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_BINDINGS=OFF
}

# FFmpeg for audio only: the demuxers and decoders of FLAC, MP3, Ogg Vorbis/Opus, AAC/M4A and
# WAV, no programs, devices or network (the client hands mpv local files or its own streams).
build_ffmpeg() {
  local src="$1" b="$BLD/ffmpeg"
  mkdir -p "$b"
  if [ ! -f "$b/ffbuild/config.mak" ]; then
    (cd "$b" && "$src/configure" --prefix="$PREFIX" --arch=x86_64 --target-os=mingw32 \
      --cross-prefix="$TRIPLE-" --cc="$TRIPLE-gcc-posix" --cxx="$TRIPLE-g++-posix" \
      --pkg-config=pkg-config --enable-cross-compile \
      --enable-shared --disable-static --disable-programs --disable-doc --disable-debug \
      --disable-autodetect --enable-w32threads --disable-everything --disable-network --disable-avdevice \
      --disable-postproc --enable-avfilter --enable-swscale --enable-swresample \
      --enable-protocol=file,pipe \
      --enable-demuxer=flac,mp3,ogg,mov,aac,wav,matroska \
      --enable-parser=flac,mpegaudio,vorbis,opus,aac \
      --enable-decoder=flac,mp3,mp3float,vorbis,opus,aac,aac_fixed,alac,pcm_s16le,pcm_s24le,pcm_s32le,pcm_f32le,pcm_u8 \
      --enable-filter=aresample,aformat,anull,abuffer,abuffersink,volume,format,null,buffer,buffersink)
  fi
  make -C "$b" -j "$JOBS"
  make -C "$b" install
}

build_freetype() {
  meson_step freetype "$1" -Dzlib=disabled -Dbzip2=disabled -Dpng=disabled -Dharfbuzz=disabled \
    -Dbrotli=disabled
}

build_fribidi() { meson_step fribidi "$1" -Ddocs=false; }

build_harfbuzz() {
  meson_step harfbuzz "$1" -Dglib=disabled -Dgobject=disabled -Dcairo=disabled -Dicu=disabled \
    -Dfreetype=disabled -Dtests=disabled -Dintrospection=disabled -Ddocs=disabled \
    -Dbenchmark=disabled -Dchafa=disabled
}

# libass (which mpv cannot do without) finds fonts through DirectWrite on Windows
build_libass() {
  local src="$1" b="$BLD/libass"
  mkdir -p "$b"
  [ -f "$b/Makefile" ] || (cd "$b" && "$src/configure" --host="$TRIPLE" --prefix="$PREFIX" \
    CC="$TRIPLE-gcc-posix" --enable-shared --disable-static --disable-fontconfig --disable-asm \
    --disable-require-system-font-provider)
  make -C "$b" -j "$JOBS"
  make -C "$b" install
}

# libmpv with the WASAPI output and nothing for video
build_mpv() {
  meson_step mpv "$1" --auto-features=disabled -Dlibmpv=true -Dcplayer=false -Dbuild-date=false \
    -Dtests=false -Dwasapi=enabled -Dlua=disabled -Dgl=disabled
}

# Qt: only what the client uses (Core, Gui, Network, Sql with SQLite, the Windows platform and
# the image formats; no widgets, D-Bus, tests, examples or docs), with Qt's own copies of zlib,
# libpng, libjpeg, FreeType, HarfBuzz and PCRE2, TLS through Windows' Schannel. Debian's source
# has no Wintab header, so the Wintab tablet support is off.
qt_cmake() { # name source-dir cmake-args...
  local name="$1" src="$2"; shift 2
  cmake -S "$src" -B "$BLD/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCORVANE_WINDOWS_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX/qt" -DCMAKE_PREFIX_PATH="$PREFIX/qt" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$HOST_CMAKE_DIR" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DQT_BUILD_MANUAL_TESTS=OFF "$@"
  configured_only && return 0
  cmake --build "$BLD/$name" -j "$JOBS"
  cmake --install "$BLD/$name"
}

build_qtbase() {
  qt_cmake qtbase "$1" -DBUILD_SHARED_LIBS=ON \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF \
    -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON -DFEATURE_pkg_config=OFF \
    -DFEATURE_widgets=OFF -DFEATURE_printsupport=OFF -DFEATURE_testlib=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_opengl=ON -DINPUT_opengl=desktop \
    -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_sql=ON -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=ON \
    -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF -DFEATURE_sql_ibase=OFF \
    -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF \
    -DSQLite3_INCLUDE_DIR="$PREFIX/include" -DSQLite3_LIBRARY="$PREFIX/lib/libsqlite3.dll.a" \
    -DFEATURE_openssl=OFF -DFEATURE_schannel=ON -DFEATURE_icu=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_brotli=OFF -DFEATURE_gssapi=OFF -DFEATURE_libproxy=OFF -DFEATURE_glib=OFF
}

build_qtshadertools() { qt_cmake qtshadertools "$1"; }

build_qtdeclarative() {
  qt_cmake qtdeclarative "$1" -DFEATURE_qml_debug=OFF -DFEATURE_quick_designer=OFF \
    -DFEATURE_qml_network=ON -DFEATURE_quickcontrols2_fusion=OFF -DFEATURE_quickcontrols2_imagine=OFF \
    -DFEATURE_quickcontrols2_universal=OFF -DFEATURE_quickcontrols2_windows=OFF \
    -DFEATURE_quick_particles=OFF -DFEATURE_qml_xml_http_request=OFF -DFEATURE_qml_preview=OFF
}

build_qtsvg() { qt_cmake qtsvg "$1"; }

# QtKeychain with its Windows Credential Manager back-end
build_qtkeychain() {
  cmake_step qtkeychain "$1" -DBUILD_WITH_QT6=ON -DUSE_CREDENTIAL_STORE=ON -DBUILD_TRANSLATIONS=OFF \
    -DBUILD_TEST_APPLICATION=OFF -DBUILD_SHARED_LIBS=ON -DCMAKE_PREFIX_PATH="$PREFIX/qt;$PREFIX" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$HOST_CMAKE_DIR"
}

build_qcoro() {
  cmake_step qcoro "$1" -DUSE_QT_VERSION=6 -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF \
    -DQCORO_BUILD_EXAMPLES=OFF -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTWEBSOCKETS=OFF \
    -DQCORO_WITH_QTQUICK=OFF -DQCORO_WITH_QML=ON -DQCORO_WITH_QTNETWORK=ON \
    -DCMAKE_PREFIX_PATH="$PREFIX/qt;$PREFIX" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$HOST_CMAKE_DIR"
}

# ---------------------------------------------------------------------------------------------

is_done() { [ -f "$STAMPS/$1.done" ]; }
CONFIGURE_ONLY=0
configured_only() { [ "$CONFIGURE_ONLY" = 1 ]; }

run_step() { # line-of-STEPS
  local name pkg want needs src started
  read -r name pkg want needs <<<"$1"
  if [ "$needs" != "-" ] && ! configured_only; then
    for n in ${needs//,/ }; do
      is_done "$n" || { log "$name: skipped, it needs $n"; return 1; }
    done
  fi
  if [ "$pkg" = - ]; then
    src=-
  else
    log "$name: source $pkg ($want)"
    if ! src=$(source_tree "$pkg" "$want"); then log "$name: NOT BUILT: see above"; return 1; fi
  fi
  log "$name: building from $src"
  exec 8>"$CACHE/.lock.$name"
  flock -n 8 || { log "$name: another run is working on it"; return 1; }
  started=$(date +%s)
  "build_$name" "$src"
  if configured_only; then log "$name: configured"; return 0; fi
  local took=$(( $(date +%s) - started ))
  mkdir -p "$STAMPS"
  touch "$STAMPS/$name.done"
  printf '%s\t%s\t%dm%02ds\t%s\n' "$(date -Is)" "$name" $((took / 60)) $((took % 60)) "$pkg ${src##*/}" >>"$CACHE/times.txt"
  log "$name: done in $((took / 60))m$((took % 60))s"
}

main() {
  mkdir -p "$CACHE" "$SRC" "$BLD" "$PREFIX" "$STAMPS"
  if [ "${1:-}" = --list ]; then
    for line in "${STEPS[@]}"; do
      read -r name pkg _ <<<"$line"
      printf '%-14s %-16s %s\n' "$name" "$pkg" "$(is_done "$name" && echo done || echo -)"
    done
    return 0
  fi
  if [ "${1:-}" = --configure ]; then
    CONFIGURE_ONLY=1; shift
    [ $# -gt 0 ] || die "--configure needs the steps to configure"
  elif [ $# -eq 0 ]; then
    exec 9>"$CACHE/.lock"
    flock -n 9 || die "another build-deps.sh is running on $CACHE"
  fi
  check_host
  ensure_deb_src
  local only=("$@") failed=()
  for line in "${STEPS[@]}"; do
    read -r name _ <<<"$line"
    if [ ${#only[@]} -gt 0 ]; then
      [[ " ${only[*]} " == *" $name "* ]] || continue
      [ "$CONFIGURE_ONLY" = 1 ] || rm -f "$STAMPS/$name.done"
    elif is_done "$name"; then
      continue
    fi
    set +e
    (set -e; run_step "$line")
    local rc=$?
    set -e
    [ "$rc" -eq 0 ] || failed+=("$name")
  done
  if [ ${#failed[@]} -gt 0 ]; then
    log "not built: ${failed[*]}"
    return 1
  fi
  configured_only && log "configured: $*" || log "all Windows libraries are in $PREFIX"
}

# (one line: bash reads no further, so the file may be edited while a build runs)
main "$@"; exit
