#!/usr/bin/env bash
# Runs the benchmarks and prints one line per figure:
#
#   name: value unit[ (ratio X.XX vs REFERENCE)]
#
#   bench/run.sh BUILD_DIR           every figure (a Release build; `./corvane bench` runs it in a
#                                    headless session: Xvfb, a private D-Bus and keyring)
#   bench/run.sh --smoke BUILD_DIR   each in-process benchmark once, briefly, to keep the harness
#                                    working (the test suite runs this; its figures mean nothing)
#
# In-process figures come from the Google Benchmark programs BUILD_DIR/bin/bench_* (the median
# where a benchmark repeats). The rest time whole processes: the demo server with 2,000 playlists
# and a 100 MB song (and a 30 MB FLAC), the client (BUILD_DIR/bin/CorvaneApp) with a stored session, `curl` and the
# reference player strawberry (installed from Debian here when missing, for this only).
set -euo pipefail

smoke=0
if [ "${1:-}" = "--smoke" ]; then smoke=1; shift; fi
build_dir="$(cd "${1:?usage: bench/run.sh [--smoke] BUILD_DIR}" && pwd)"
bin="$build_dir/bin"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
runs="${CORVANE_BENCH_RUNS:-5}"
# CORVANE_BENCH_SECTIONS picks the whole-process figures to measure (default all of them):
# download, startup (start-up, memory and idle CPU), player (playing, collapsed and expanded).
sections=",${CORVANE_BENCH_SECTIONS:-download,startup,player},"
want() { [[ "$sections" == *",$1,"* ]]; }

# ---------------------------------------------------------------------------------------------
# Helpers

# The median of the numbers given as arguments.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# figure NAME VALUE UNIT [REFERENCE_NAME REFERENCE_VALUE]
figure() {
  if [ $# -ge 5 ] && awk -v r="$5" 'BEGIN { exit !(r > 0) }'; then
    awk -v n="$1" -v v="$2" -v u="$3" -v rn="$4" -v r="$5" 'BEGIN { printf "%s: %.2f %s (ratio %.2f vs %s)\n", n, v, u, v / r, rn }'
  else
    awk -v n="$1" -v v="$2" -v u="$3" 'BEGIN { printf "%s: %.2f %s\n", n, v, u }'
  fi
}

# Runs one Google Benchmark program; prints "NAME VALUE UNIT CPU_VALUE" per benchmark (the median row when
# it repeats; rows that failed are left out, their message goes to standard error).
bench_rows() {
  "$@" --benchmark_format=csv 2>/dev/null | awk -F, '
    /^name,/ { header = 1; next }
    header && NF >= 5 {
      name = $1; gsub(/"/, "", name)
      if (name ~ /_(mean|stddev|cv)$/) next
      sub(/_median$/, "", name)
      gsub(/\/(iterations|repeats|min_time):[^\/]*/, "", name)
      sub(/\/(manual|real)_time$/, "", name)
      # Columns 8 to 10: label, error_occurred, error_message.
      if ($9 == "true") { msg = $10; gsub(/"/, "", msg); print name ": " msg > "/dev/stderr"; next }
      if ($3 == "") next
      printf "%s %s %s %s\n", name, $3, $5, $4
    }'
}

# CPU time (user + system) of a process so far, in seconds.
cpu_seconds() { awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print ($12 + $13) / hz }' "/proc/$1/stat"; }
# Proportional and resident set size of a process, in MiB.
pss_mib() { awk '/^Pss:/ { print $2 / 1024 }' "/proc/$1/smaps_rollup"; }
rss_mib() { awk '/^VmRSS:/ { print $2 / 1024 }' "/proc/$1/status"; }

stop_pid() {
  kill "$1" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$1" 2>/dev/null || true
}

# ---------------------------------------------------------------------------------------------
# In-process figures

in_process() {
  local extra=("$@") bench name value unit
  shopt -s nullglob
  local benches=("$bin"/bench_*)
  if [ ${#benches[@]} -eq 0 ]; then
    echo "no benchmarks in $bin" >&2
    return 1
  fi
  declare -gA value_of=()
  for bench in "${benches[@]}"; do
    [ -x "$bench" ] || continue
    local prog; prog="$(basename "$bench")"
    case "$prog" in bench_download | bench_tap_to_sound) continue ;; esac # need a server: below
    local rows
    if ! rows="$(bench_rows "$bench" "${extra[@]}")"; then
      echo "$prog failed" >&2
      return 1
    fi
    while read -r name value unit cpu; do
      [ -n "$name" ] || continue
      value_of["$prog/$name"]="$value"
      figure "$prog/$name" "$value" "$unit"
      # Pure computation on the calling thread: its CPU time is the figure a busy machine
      # leaves steady (wall-clock time is also the process's share of the cores).
      case "$prog" in bench_library_tree | bench_palette)
        value_of["$prog/$name/cpu"]="$cpu"
        figure "$prog/$name/cpu" "$cpu" "$unit" ;;
      esac
    done <<<"$rows"
  done
  # Growth of the library read from 1k to 100k items (linear would be a ratio of about 100).
  local small="bench_library_tree/BM_ReadLibraryTree/91" large="bench_library_tree/BM_ReadLibraryTree/9091"
  if [ -n "${value_of[$large]:-}" ] && [ -n "${value_of[$small]:-}" ]; then
    figure "library_tree_growth_100k_items" "${value_of[$large]}" ms "1k items" "${value_of[$small]}"
    figure "library_tree_growth_100k_items_cpu" "${value_of[$large/cpu]}" ms "1k items" "${value_of[$small/cpu]}"
  fi
  # The playlist page with 5,000 songs against 500 (independent of length: about 1).
  small="bench_playlist_page/BM_OpenPlaylistToFirstRows/500"
  large="bench_playlist_page/BM_OpenPlaylistToFirstRows/5000"
  if [ -n "${value_of[$large]:-}" ] && [ -n "${value_of[$small]:-}" ]; then
    figure "playlist_page_5000_songs" "${value_of[$large]}" ms "500 songs" "${value_of[$small]}"
  fi
}

if [ "$smoke" = 1 ]; then
  # One short run of every benchmark; the library tree only at its two small sizes.
  in_process --benchmark_min_time=0.001 --benchmark_filter='-/(1000|9091)$'
  exit 0
fi

# CORVANE_BENCH_PROCESSES_ONLY=1 leaves the in-process figures out (for working on the rest).
[ -n "${CORVANE_BENCH_PROCESSES_ONLY:-}" ] || in_process

# ---------------------------------------------------------------------------------------------
# Whole processes: the demo server, seeded once per build folder (2,000 playlists, a 100 MB song).

for tool in curl jq xdotool; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done
data="$build_dir/bench-data/server"
mkdir -p "$data"
chmod 700 "$data"
[ -s "$data/password" ] || (umask 077 && head -c 15 /dev/urandom | base64 | tr '+/' 'xy' >"$data/password")
work="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && stop_pid "$server_pid"
  rm -rf "$work"
}
trap cleanup EXIT
"$bin/corvane-demo-server" --data "$data" --port 0 --user demo --password-file "$data/password" \
  --seed-playlists 2000 --big-file-mb 100 --big-flac-mb 30 >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
server=""
for _ in $(seq 1200); do # the first start seeds the catalogue and writes the big file
  server="$(sed -n 's/^listening on //p' "$work/server.out")"
  [ -n "$server" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$server" ]; then
  echo "bench: the demo server did not start:" >&2
  cat "$work/server.log" >&2
  exit 1
fi
login="$(jq -n --arg p "$(cat "$data/password")" '{username: "demo", password: $p}' |
  curl -sf -H 'Content-Type: application/json' --data-binary @- "$server/api/users/login")"
token="$(jq -r .token <<<"$login")"
big_file="$(curl -sf -G -H "Authorization: Bearer $token" --data-urlencode 'q=Large File (100 MB)' \
  "$server/api/songs/search" | jq -r '.[0].SongFiles[0].ID')"

# ---- Download: the client's DownloadRepository against `curl -o`, same file, same server;
# CORVANE_BENCH_DOWNLOAD_RUNS rounds (default 5) of one transfer each, in turn, so that both see
# about the same load. The client makes the file durable before it takes its name (synced to
# the disk, then renamed); `curl -o` does not, so each round times three things: curl -o, curl
# followed by `sync --data` of its file, and the client, whose program also reports when the
# last byte was in its partial file ("written": the work `curl -o` does). Every round is
# printed (the target holds for each, not only for the median), then the medians.
curl_ms=() curl_sync_ms=() client_ms=() written_ms=()
want download || curl_ms=(0) curl_sync_ms=(0)
download_runs="${CORVANE_BENCH_DOWNLOAD_RUNS:-5}"
want download || download_runs=0
for ((round = 1; round <= download_runs; round++)); do
  start=$(date +%s%N)
  curl -sf -H "Authorization: Bearer $token" -o "$work/song" "$server/api/songs/download/$big_file"
  curl_ms+=($((($(date +%s%N) - start) / 1000000)))
  rm -f "$work/song"
  start=$(date +%s%N)
  curl -sf -H "Authorization: Bearer $token" -o "$work/song" "$server/api/songs/download/$big_file"
  sync --data "$work/song"
  curl_sync_ms+=($((($(date +%s%N) - start) / 1000000)))
  rm -f "$work/song"
  # The row of BM_DownloadSongFile: its time and its last column, the counter written_ms.
  read -r ms written < <(CORVANE_BENCH_SERVER="$server" CORVANE_BENCH_TOKEN="$token" \
    CORVANE_BENCH_FILE_ID="$big_file" "$bin/bench_download" --benchmark_format=csv 2>/dev/null |
    awk -F, '/^"BM_DownloadSongFile/ && $9 != "true" { print $3, $NF }') || true
  [ -n "${ms:-}" ] || continue
  client_ms+=("$ms") written_ms+=("$written")
  figure "download_100MB_round${round}_curl" "${curl_ms[-1]}" ms
  figure "download_100MB_round${round}_curl_synced" "${curl_sync_ms[-1]}" ms
  figure "download_100MB_round${round}_client" "$ms" ms "curl -o" "${curl_ms[-1]}"
  figure "download_100MB_round${round}_client_vs_synced" "$ms" ms "curl -o + sync" "${curl_sync_ms[-1]}"
  figure "download_100MB_round${round}_client_written" "$written" ms "curl -o" "${curl_ms[-1]}"
done
client_dl=""
[ ${#client_ms[@]} -gt 0 ] && client_dl="$(median "${client_ms[@]}")"
curl_median="$(median "${curl_ms[@]}")"
curl_sync_median="$(median "${curl_sync_ms[@]}")"
want download && figure "download_100MB_curl" "$curl_median" ms
want download && figure "download_100MB_curl_synced" "$curl_sync_median" ms
if [ -n "$client_dl" ]; then
  figure "download_100MB_client" "$client_dl" ms "curl -o" "$curl_median"
  figure "download_100MB_client_vs_synced" "$client_dl" ms "curl -o + sync" "$curl_sync_median"
  figure "download_100MB_client_written" "$(median "${written_ms[@]}")" ms "curl -o" "$curl_median"
elif want download; then
  echo "bench: the client's download failed" >&2
fi

# ---- Tap to sound: a 30 MB FLAC not on disk, "Play songs while they download" on. The
# program's way (one transfer, played from the file as it grows) and libmpv streaming the file
# itself beside the download (two transfers), five rounds each; medians.
if want download; then
  flac_song="$(curl -sf -G -H "Authorization: Bearer $token" --data-urlencode 'q=Large FLAC (30 MB)' \
    "$server/api/songs/search" | jq -r '.[0].SongFiles[0].ID')"
  flac_bytes="$(curl -sf -H "Authorization: Bearer $token" -o /dev/null -w '%{size_download}' \
    "$server/api/songs/download/$flac_song")"
  declare -A tap=()
  while read -r name value unit _; do
    [ -n "$name" ] || continue
    tap["$name"]="$value"
  done < <(CORVANE_BENCH_SERVER="$server" CORVANE_BENCH_TOKEN="$token" CORVANE_BENCH_FLAC_ID="$flac_song" \
    CORVANE_BENCH_FLAC_BYTES="$flac_bytes" bench_rows "$bin/bench_tap_to_sound")
  if [ -n "${tap[BM_TapToSound_GrowingFile]:-}" ]; then
    figure "tap_to_sound_30MB_flac" "${tap[BM_TapToSound_GrowingFile]}" ms "target 300 ms" 300
    [ -n "${tap[BM_TapToSound_MpvStreaming]:-}" ] &&
      figure "tap_to_sound_30MB_flac_vs_mpv_streaming" "${tap[BM_TapToSound_GrowingFile]}" ms \
        "libmpv streaming" "${tap[BM_TapToSound_MpvStreaming]}"
  else
    echo "bench: tap to sound failed" >&2
  fi
fi

# ---- Start-up, memory and idle CPU: the client (with a stored session) and the reference,
# strawberry (installed for this only), started in turn in each round, so that both see about
# the same load. Window mapped, memory 5 s later, then (the client) CPU over 10 s.
if want startup && ! command -v strawberry >/dev/null; then
  echo "bench: installing strawberry (the reference player) from Debian" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends strawberry >/dev/null 2>&1 ||
    { apt-get update -qq >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends strawberry >/dev/null; }
fi
if ! "$bin/store_session" "$server" demo "$data/password"; then
  echo "bench: could not store a session for the client" >&2
  exit 1
fi
client_map=() client_frame=() client_pss=() client_rss=() client_idle=()
ref_map=() ref_pss=() ref_rss=()
want startup || runs=0
for ((i = 0; i < runs; i++)); do
  read -r pid ms < <(CORVANE_STARTUP_TRACE=1 "$bin/window_probe" 30000 "$bin/CorvaneApp" 2>"$work/client.err")
  client_map+=("$ms")
  sleep 5
  client_pss+=("$(pss_mib "$pid")") client_rss+=("$(rss_mib "$pid")")
  a="$(cpu_seconds "$pid")"
  sleep 10
  b="$(cpu_seconds "$pid")"
  client_idle+=("$(awk -v a="$a" -v b="$b" 'BEGIN { print (b - a) / 10 * 100 }')")
  stop_pid "$pid"
  frame="$(sed -n 's/^startup: first frame after \([0-9.]*\) ms.*/\1/p' "$work/client.err" | head -1)"
  [ -n "$frame" ] && client_frame+=("$frame")

  pid=""
  read -r pid ms < <("$bin/window_probe" 30000 strawberry 2>/dev/null) || true
  [ -n "${pid:-}" ] || continue
  ref_map+=("$ms")
  sleep 5
  ref_pss+=("$(pss_mib "$pid")") ref_rss+=("$(rss_mib "$pid")")
  stop_pid "$pid"
done

# ---- Playing: open the starter playlist "Favourites" (third row), download and play one of its
# songs by tapping it twice, then measure CPU over 10 s: with the bar collapsed ("Money", the
# first song), expanded ("Money", with its cover), and expanded with "You Spin Me Round (Like a
# Record)" (the second song) once its record has sped up to 3 turns per second (9.6 s).
# Frames are counted from the scene graph's per-frame log line (qt.scenegraph.time.renderloop).
# play_cpu SONG_Y EXPAND WAIT_S [SHOT] -> prints "CPU_PERCENT FRAMES_PER_S PSS_MIB RSS_MIB", the
# memory taken 5 s after the expanded player was closed (0 0 when it was not expanded).
play_cpu() {
  local song_y="$1" expand="$2" wait_s="$3" shot="${4:-}" pid win a b fa fb pss=0 rss=0
  read -r pid _ < <(QT_LOGGING_RULES="qt.scenegraph.time.renderloop.debug=true" \
    "$bin/window_probe" 30000 "$bin/CorvaneApp" 2>"$work/play.err")
  [ -n "${pid:-}" ] || return 0
  # Generous pauses: on a loaded machine the library and each page take seconds to appear.
  sleep 8
  win="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)"
  if [ -n "$win" ]; then
    click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep "${3:-1}"; }
    click "${CORVANE_BENCH_PLAYLIST_X:-300}" "${CORVANE_BENCH_PLAYLIST_Y:-204}" 3
    click "${CORVANE_BENCH_SONG_X:-400}" "$song_y" 6
    click "${CORVANE_BENCH_SONG_X:-400}" "$song_y" 4
    # The collapsed bar lies 86 above the bottom of the 720-high window, 85 high.
    [ "$expand" = 1 ] && click 300 590 3
    sleep "$wait_s"
    a="$(cpu_seconds "$pid")" fa="$(grep -ci 'frame rendered' "$work/play.err" || true)"
    sleep 10
    b="$(cpu_seconds "$pid")" fb="$(grep -ci 'frame rendered' "$work/play.err" || true)"
    [ -n "$shot" ] && { import -window root "$shot" || true; }
    # The close button sits at the top left of the full player.
    if [ "$expand" = 1 ]; then
      click 28 28 5
      pss="$(pss_mib "$pid")" rss="$(rss_mib "$pid")"
    fi
    awk -v a="$a" -v b="$b" -v fa="$fa" -v fb="$fb" -v p="$pss" -v r="$rss" \
      'BEGIN { print (b - a) / 10 * 100, (fb - fa) / 10, p, r }'
  fi
  stop_pid "$pid"
}
song1_y="${CORVANE_BENCH_SONG_Y:-256}" song2_y="${CORVANE_BENCH_SONG2_Y:-320}"
shot_base="${CORVANE_BENCH_SHOT:-}"; shot_base="${shot_base%.png}"
expanded_cpu=() expanded_fps=() spin_cpu=() spin_fps=() after_pss=() after_rss=() player_runs=0
if want player; then
  read -r playing_cpu _ < <(play_cpu "$song1_y" 0 0 "${CORVANE_BENCH_SHOT:+${shot_base}-collapsed.png}")
  player_runs="${CORVANE_BENCH_PLAYER_RUNS:-3}"
fi
for ((i = 0; i < player_runs; i++)); do
  read -r c f p r < <(play_cpu "$song1_y" 1 0 "${CORVANE_BENCH_SHOT:+${shot_base}-expanded.png}") &&
    { expanded_cpu+=("$c"); expanded_fps+=("$f"); after_pss+=("$p"); after_rss+=("$r"); }
  read -r c f < <(play_cpu "$song2_y" 1 10 "${CORVANE_BENCH_SHOT:+${shot_base}-spin.png}") && { spin_cpu+=("$c"); spin_fps+=("$f"); }
done

if [ ${#client_map[@]} -gt 0 ]; then
  ref_map_m="$(median "${ref_map[@]}")" ref_pss_m="$(median "${ref_pss[@]}")" ref_rss_m="$(median "${ref_rss[@]}")"
  figure "startup_strawberry_window_mapped" "$ref_map_m" ms
  figure "startup_client_window_mapped" "$(median "${client_map[@]}")" ms "strawberry" "$ref_map_m"
  [ ${#client_frame[@]} -gt 0 ] && figure "startup_client_first_frame_trace" "$(median "${client_frame[@]}")" ms
  figure "memory_strawberry_pss_5s" "$ref_pss_m" MiB
  figure "memory_client_pss_5s" "$(median "${client_pss[@]}")" MiB "strawberry" "$ref_pss_m"
  figure "memory_strawberry_rss_5s" "$ref_rss_m" MiB
  figure "memory_client_rss_5s" "$(median "${client_rss[@]}")" MiB "strawberry" "$ref_rss_m"
  figure "idle_client_cpu_10s" "$(median "${client_idle[@]}")" "% of one core"
fi
[ -n "${playing_cpu:-}" ] && figure "playing_collapsed_client_cpu_10s" "$playing_cpu" "% of one core"
if [ ${#expanded_cpu[@]} -gt 0 ]; then
  figure "player_expanded_cpu_10s" "$(median "${expanded_cpu[@]}")" "% of one core"
  figure "player_expanded_frames_per_s" "$(median "${expanded_fps[@]}")" "frames/s"
fi
if [ ${#after_pss[@]} -gt 0 ]; then
  # Against strawberry 5 s after its start, when the startup section measured it in this run.
  figure "memory_client_pss_after_player" "$(median "${after_pss[@]}")" MiB ${ref_pss_m:+strawberry "$ref_pss_m"}
  figure "memory_client_rss_after_player" "$(median "${after_rss[@]}")" MiB ${ref_rss_m:+strawberry "$ref_rss_m"}
fi
if [ ${#spin_cpu[@]} -gt 0 ]; then
  figure "player_expanded_spin_cpu_10s" "$(median "${spin_cpu[@]}")" "% of one core"
  figure "player_expanded_spin_frames_per_s" "$(median "${spin_fps[@]}")" "frames/s"
fi
exit 0
