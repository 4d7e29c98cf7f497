#!/usr/bin/env bash
# Starts and stops the local demo media server for `./corvane run`. Meant to be sourced:
#
#   source scripts/demo-server.sh
#   demo_server_start BUILD_DIR   # start it, make sure the account "demo" exists, print its password
#   demo_server_stop              # stop it again
#
# The server keeps its data in "${XDG_DATA_HOME:-$HOME/.local/share}/corvane-demo", listens on
# 127.0.0.1:8765 (or a free port when that one is taken) and, when the client has no server address
# yet, writes the server's address into the client's settings.

DEMO_SERVER_PID=""
# The running server's address, for whoever sourced this file.
export DEMO_SERVER_URL=""

demo_server_start() {
  local build_dir="$1"
  local bin="$build_dir/bin/corvane-demo-server"
  local data="${XDG_DATA_HOME:-$HOME/.local/share}/corvane-demo"
  local password_file="$data/demo-password"
  local out="$data/server.out" log="$data/server.log"

  mkdir -p "$data"
  chmod 700 "$data"
  # The demo account's password: generated once, then reused; readable by the owner only.
  if [ ! -s "$password_file" ]; then
    (umask 077 && head -c 15 /dev/urandom | base64 | tr '+/' 'xy' >"$password_file.new")
    mv -f "$password_file.new" "$password_file"
  fi
  chmod 600 "$password_file"

  local port url=""
  for port in 8765 0; do
    : >"$out"
    "$bin" --data "$data" --port "$port" --user demo --password-file "$password_file" >"$out" 2>>"$log" &
    DEMO_SERVER_PID=$!
    # The first start seeds the catalogue, which takes a few seconds.
    local tries
    for ((tries = 0; tries < 600; tries++)); do
      url="$(sed -n 's/^listening on //p' "$out")"
      if [ -n "$url" ] || ! kill -0 "$DEMO_SERVER_PID" 2>/dev/null; then break; fi
      sleep 0.1
    done
    [ -n "$url" ] && break
    # Port taken (or no answer in time): stop this one and try a free port.
    kill "$DEMO_SERVER_PID" 2>/dev/null || true
    wait "$DEMO_SERVER_PID" 2>/dev/null || true
    DEMO_SERVER_PID=""
  done
  if [ -z "$url" ]; then
    echo "corvane: the demo server did not start; see $log" >&2
    return 1
  fi

  DEMO_SERVER_URL="$url"
  printf 'Demo server: %s  (user "demo", password "%s", kept in %s)\n' \
    "$url" "$(cat "$password_file")" "$password_file" >&2
  _demo_server_offer_url "$url"
}

demo_server_stop() {
  if [ -n "$DEMO_SERVER_PID" ]; then
    kill "$DEMO_SERVER_PID" 2>/dev/null || true
    wait "$DEMO_SERVER_PID" 2>/dev/null || true
    DEMO_SERVER_PID=""
  fi
}

# Writes server_url into [General] of the client's QSettings INI file, unless it already has one.
# The file is rewritten as a whole into a temporary file and then moved into place.
_demo_server_offer_url() {
  local url="$1"
  local dir="${XDG_CONFIG_HOME:-$HOME/.config}/Corvane"
  local ini="$dir/CorvaneApp.ini"
  mkdir -p "$dir"
  [ -f "$ini" ] || : >"$ini"
  if awk '/^\[/ { general = ($0 == "[General]") } general && /^server_url[ \t]*=/ { found = 1 } END { exit !found }' "$ini"; then
    return 0
  fi
  local tmp
  tmp="$(mktemp "$ini.XXXXXX")"
  awk -v url="$url" '
    { print }
    $0 == "[General]" && !done { print "server_url=" url; done = 1 }
    END { if (!done) { if (NR > 0) print ""; print "[General]"; print "server_url=" url } }' "$ini" >"$tmp"
  chmod --reference="$ini" "$tmp" 2>/dev/null || true
  mv -f "$tmp" "$ini"
}
