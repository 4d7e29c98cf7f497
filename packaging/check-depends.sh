#!/usr/bin/env bash
# Packs the client from a build tree into a scratch folder and checks that the package's Depends
# names the Debian package of every QML module the screens load, and no QML module package that
# nothing loads.
#
#   check-depends.sh BUILD_DIR qml_depends.py [its scan arguments...]
set -euo pipefail
build="$1"; shift
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && cpack -G DEB -B "$scratch" -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; echo "check-depends: cpack failed" >&2; exit 1; }
deb="$(ls "$scratch"/corvane_*.deb)"
echo "Depends: $(dpkg-deb --field "$deb" Depends)"
"$@" --check-deb "$deb"
