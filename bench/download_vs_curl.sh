#!/usr/bin/env bash
# Times one song download through the program's own path against `curl -o` from the same
# server, three runs each.
#
#   bench/download_vs_curl.sh BUILD_DIR SERVER_URL TOKEN FILE_ID
#
# SERVER_URL is a running media server (for example the demo server started by
# scripts/demo-server.sh, holding a file of about 100 MB), TOKEN a session token for it.
set -euo pipefail
build_dir="$1" server="$2" token="$3" file_id="$4"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

echo "curl -o (3 runs):"
for i in 1 2 3; do
  start=$(date +%s%N)
  curl -sf -H "Authorization: Bearer $token" -o "$out/song" "$server/api/songs/download/$file_id"
  end=$(date +%s%N)
  printf '  %d ms, %d bytes\n' $(((end - start) / 1000000)) "$(stat -c %s "$out/song")"
done

echo "DownloadRepository (3 runs):"
CORVANE_BENCH_SERVER="$server" CORVANE_BENCH_TOKEN="$token" CORVANE_BENCH_FILE_ID="$file_id" \
  "$build_dir/bin/bench_download"
