#!/usr/bin/env bash
# Runs Supysonic (Debian's `supysonic`, served by `python3-waitress`) as a Subsonic-compatible home
# server on 127.0.0.1, with the demo songs: a real Subsonic peer for trying the client and for the
# tests.
#
#   scripts/supysonic.sh --demo-server BUILD/bin/corvane-demo-server --work DIR \
#       [--port N] [--user NAME] [--password-file FILE]
#
# DIR holds everything: the settings file (DIR/supysonic.conf), the SQLite database, the cache and
# the songs, which the demo server generates once into DIR/demo/media (FLAC, MP3, Ogg Vorbis and
# WAV, tagged with title, artist and album) with the albums' covers, and which Supysonic reads as
# a folder per album with its cover (DIR/albums). A DIR used before is reused as it is. The user (default
# "demo") gets the password in FILE's first line (default: $SUPYSONIC_PASSWORD). Port 0 (the
# default) takes a free port. The script prints one line, "listening on http://127.0.0.1:PORT",
# once the server answers, and runs until it is stopped (SIGINT or SIGTERM), then stops the server.
set -euo pipefail

demo_server="" work="" port=0 user="demo" password_file=""
while [ $# -gt 0 ]; do
  case "$1" in
    --demo-server) demo_server="$2"; shift ;;
    --work) work="$2"; shift ;;
    --port) port="$2"; shift ;;
    --user) user="$2"; shift ;;
    --password-file) password_file="$2"; shift ;;
    *) echo "supysonic.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done
[ -n "$demo_server" ] && [ -n "$work" ] || { sed -n '6,7p' "$0" >&2; exit 2; }
for tool in supysonic-server supysonic-cli; do
  command -v "$tool" >/dev/null ||
    { echo "supysonic.sh: $tool is missing (Debian packages supysonic and python3-waitress)" >&2; exit 1; }
done
password="${SUPYSONIC_PASSWORD:-}"
if [ -n "$password_file" ]; then password="$(head -n 1 "$password_file")"; fi
[ -n "$password" ] || { echo "supysonic.sh: no password (--password-file or SUPYSONIC_PASSWORD)" >&2; exit 2; }

mkdir -p "$work"
chmod 700 "$work"
work="$(cd "$work" && pwd)"
log="$work/supysonic.log"

# The songs: the demo server's catalogue, generated on its first start.
if [ ! -d "$work/demo/media" ]; then
  out="$work/demo-server.out"
  "$demo_server" --data "$work/demo" --port 0 >"$out" 2>>"$log" &
  demo_pid=$!
  for ((i = 0; i < 1200; i++)); do
    grep -q '^listening on ' "$out" 2>/dev/null && break
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$demo_pid" 2>/dev/null || true
  wait "$demo_pid" 2>/dev/null || true
  [ -d "$work/demo/media" ] || { echo "supysonic.sh: the demo songs were not generated; see $log" >&2; exit 1; }
fi

# The songs as a music folder per album, each with the album's cover (cover.jpg, the picture the
# demo server drew for it), which Supysonic serves through getCoverArt. Hard links, not copies.
if [ ! -f "$work/albums/.complete" ]; then
  rm -rf "$work/albums"
  python3 - "$work/demo" "$work/albums" <<'PY' 2>>"$log" ||
import os, shutil, sqlite3, sys

demo, albums = sys.argv[1], sys.argv[2]


def link(source, target):
    if os.path.exists(target):
        return
    try:
        os.link(source, target)
    except OSError:
        shutil.copyfile(source, target)


db = sqlite3.connect(f"file:{os.path.join(demo, 'corvane-demo.sqlite3')}?mode=ro", uri=True)
rows = db.execute("SELECT a.id, a.cover_hq, f.path FROM albums a JOIN songs s ON s.album_id = a.id "
                  "JOIN song_files f ON f.song_id = s.id WHERE a.cover_hq IS NOT NULL")
for album, cover, path in rows:
    folder = os.path.join(albums, f"album-{album}")
    os.makedirs(folder, exist_ok=True)
    link(os.path.join(demo, path), os.path.join(folder, os.path.basename(path)))
    link(os.path.join(demo, cover), os.path.join(folder, "cover.jpg"))
open(os.path.join(albums, ".complete"), "w").close()
PY
    { echo "supysonic.sh: the album folders could not be made; see $log" >&2; exit 1; }
fi

# Supysonic reads ./supysonic.conf of its working folder.
cat >"$work/supysonic.conf" <<EOF
[base]
database_uri = sqlite:///$work/supysonic.sqlite3

[webapp]
cache_dir = $work/cache
log_file = $log
log_level = WARNING

[daemon]
socket = $work/daemon.sock
log_file = $log
EOF
cd "$work"

# The password goes in on standard input (twice: it asks again to confirm), never as an argument.
if ! supysonic-cli user list 2>>"$log" | grep -qw -- "$user"; then
  printf '%s\n%s\n' "$password" "$password" | supysonic-cli user add "$user" >>"$log" 2>&1
else
  printf '%s\n%s\n' "$password" "$password" | supysonic-cli user changepass "$user" >>"$log" 2>&1
fi
folders="$(supysonic-cli folder list 2>>"$log")"
# (A folder kept from before the albums had folders of their own: all songs in one.)
if grep -qw demo-songs <<<"$folders"; then
  supysonic-cli folder delete demo-songs >>"$log" 2>&1
fi
if ! grep -qw demo-albums <<<"$folders"; then
  supysonic-cli folder add demo-albums "$work/albums" >>"$log" 2>&1
fi
supysonic-cli folder scan demo-albums >>"$log" 2>&1

if [ "$port" = 0 ]; then
  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
fi
supysonic-server -S waitress -h 127.0.0.1 -p "$port" >>"$log" 2>&1 &
server_pid=$!
stop() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  exit 0
}
trap stop INT TERM

url="http://127.0.0.1:$port"
for ((i = 0; i < 600; i++)); do
  if curl -fsS "$url/rest/ping.view?f=json" >/dev/null 2>&1; then
    echo "listening on $url"
    wait "$server_pid" || true
    exit 0
  fi
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
echo "supysonic.sh: Supysonic did not start; see $log" >&2
kill "$server_pid" 2>/dev/null || true
exit 1
