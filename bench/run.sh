#!/usr/bin/env bash
# Runs the benchmarks and prints one line per figure:
#
#   name: value unit[ (ratio X.XX vs REFERENCE)]
#
#   bench/run.sh BUILD_DIR           every figure (a Release build; `./corvane bench` runs it in a
#                                    headless session: Xvfb, a private D-Bus and keyring)
#   bench/run.sh --smoke BUILD_DIR   every benchmark once, briefly: each in-process program in a
#                                    quick mode, then one short round of each whole-process
#                                    section against a small demo catalogue, without the reference
#                                    player (the test suite runs this; its figures mean nothing)
#
# A figure that could not be measured is printed in its place as "name: FAILED (reason)": a
# benchmark program that flagged a failed run (it exits 1 and names the figure), a state the
# whole-process figure claims that was not reached (playing, expanded, at full speed), or a
# reference that did not start. The script then ends with status 1, naming them all.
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

work="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && stop_pid "$server_pid"
  rm -rf "$work"
}
trap cleanup EXIT

# ---------------------------------------------------------------------------------------------
# Helpers

# The figures that could not be measured, in order.
failed=()
# fail_figure NAME REASON: prints the figure as failed (once) and remembers it.
fail_figure() {
  local f
  for f in "${failed[@]}"; do [ "$f" = "$1" ] && return 0; done
  printf '%s: FAILED (%s)\n' "$1" "$2"
  failed+=("$1")
}
# Ends the script: status 1 when any figure failed.
finish() {
  if [ ${#failed[@]} -gt 0 ]; then
    printf 'bench: %d figure(s) could not be measured: %s\n' "${#failed[@]}" "${failed[*]}" >&2
    exit 1
  fi
  exit 0
}

# The median of the numbers given as arguments.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# figure NAME VALUE UNIT [REFERENCE_NAME REFERENCE_VALUE]...
# Each reference adds its ratio. A reference that was not measured (empty or not above 0) fails
# the figure against it: the value is printed without the ratio it is read by.
figure() {
  local name="$1" value="$2" unit="$3" ratios="" ref_name ref_value
  shift 3
  while [ $# -ge 2 ]; do
    ref_name="$1" ref_value="$2"
    shift 2
    if awk -v r="$ref_value" 'BEGIN { exit !(r + 0 > 0) }'; then
      ratios+="${ratios:+, }$(awk -v v="$value" -v r="$ref_value" -v rn="$ref_name" 'BEGIN { printf "%.2f vs %s", v / r, rn }')"
    else
      fail_figure "$name vs $ref_name" "$ref_name was not measured"
    fi
  done
  if [ -n "$ratios" ]; then
    awk -v n="$name" -v v="$value" -v u="$unit" -v r="$ratios" 'BEGIN { printf "%s: %.2f %s (ratio %s)\n", n, v, u, r }'
  else
    awk -v n="$name" -v v="$value" -v u="$unit" 'BEGIN { printf "%s: %.2f %s\n", n, v, u }'
  fi
}

# bench_rows PROGRAM [ARGS...]: runs the Google Benchmark program BUILD_DIR/bin/PROGRAM and
# prints "NAME VALUE UNIT CPU_VALUE LAST_COLUMN" per benchmark (the median row when it repeats),
# and "! NAME REASON" per figure it could not measure ("! - REASON" when it failed without
# naming one). Its standard error is kept in the work folder.
bench_rows() {
  local prog="$1" rc=0 out err="$work/$1.err"
  shift
  out="$("$bin/$prog" "$@" --benchmark_format=csv 2>"$err")" || rc=$?
  sed -n 's/^could not measure \([^:]*\): \(.*\)$/! \1 \2/p' "$err"
  awk -F, '
    /^name,/ { header = 1; next }
    header && NF >= 5 {
      name = $1; gsub(/"/, "", name)
      if (name ~ /_(mean|stddev|cv)$/) next
      sub(/_median$/, "", name)
      gsub(/\/(iterations|repeats|min_time):[^\/]*/, "", name)
      sub(/\/(manual|real)_time$/, "", name)
      # Columns 8 to 10: label, error_occurred, error_message; counters follow.
      if ($9 == "true") { msg = $10; gsub(/"/, "", msg); print "! " name " " msg; next }
      if ($3 == "") next
      printf "%s %s %s %s %s\n", name, $3, $5, $4, $NF
    }' <<<"$out"
  if [ "$rc" -ne 0 ] && ! grep -q '^could not measure ' "$err"; then
    echo "! - exited with status $rc: $(grep -v '^[[:space:]]*$' "$err" | tail -1)"
  fi
  return 0
}

# take_rows PROGRAM [ARGS...]: runs it through bench_rows; its figures go to value_of, unit_of,
# cpu_of and last_of under "PROGRAM/NAME" (in order in taken), its failures fail their figures.
declare -A value_of=() unit_of=() cpu_of=() last_of=()
taken=()
take_rows() {
  local prog="$1" name value unit cpu last
  taken=()
  while read -r name value unit cpu last; do
    [ -n "$name" ] || continue
    if [ "$name" = "!" ]; then
      local what="$prog/$value"
      [ "$value" = "-" ] && what="$prog"
      fail_figure "$what" "$unit${cpu:+ $cpu}${last:+ $last}"
      continue
    fi
    value_of["$prog/$name"]="$value" unit_of["$prog/$name"]="$unit" cpu_of["$prog/$name"]="$cpu"
    last_of["$prog/$name"]="$last"
    taken+=("$prog/$name")
  done < <(bench_rows "$@")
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

# The Browse tab against its loopback Subsonic server, each figure with its target: the album
# grid's first screen warm and cold, Artists, a letter jump (ms), and scrolling the whole grid:
# resident memory above idle (MiB) and CPU (% of one core), from the counter of their rows.
browse_figures() {
  local key target rows=(
    "BM_AlbumsFirstScreen/warm browse_albums_first_screen_warm 150 ms"
    "BM_AlbumsFirstScreen/cold browse_albums_first_screen_cold 400 ms"
    "BM_ArtistsOpen browse_artists_open_warm 100 ms"
    "BM_LetterJump browse_artists_letter_jump 16 ms"
    "BM_ScrollAlbumGrid_Rss browse_album_grid_scroll_rss_growth 60 MiB"
    "BM_ScrollAlbumGrid_Cpu browse_album_grid_scroll_cpu 25 %"
  )
  take_rows bench_browse "$@"
  for key in "${taken[@]}"; do figure "$key" "${value_of[$key]}" "${unit_of[$key]}"; done
  local row bench name limit unit value
  for row in "${rows[@]}"; do
    read -r bench name limit unit <<<"$row"
    key="bench_browse/$bench"
    [ -n "${value_of[$key]:-}" ] || { fail_figure "$name" "not measured"; continue; }
    value="${value_of[$key]}"
    [ "$unit" = ms ] || value="${last_of[$key]}"
    figure "$name" "$value" "$unit" "target $limit $unit" "$limit"
  done
}

in_process() {
  local extra=("$@") bench prog key
  shopt -s nullglob
  local benches=("$bin"/bench_*)
  if [ ${#benches[@]} -eq 0 ]; then
    fail_figure "in-process figures" "no benchmarks in $bin"
    return 0
  fi
  for bench in "${benches[@]}"; do
    [ -x "$bench" ] || continue
    prog="$(basename "$bench")"
    case "$prog" in
      bench_download | bench_tap_to_sound) continue ;; # need a server: below
      bench_browse) browse_figures "${extra[@]}"; continue ;;
    esac
    take_rows "$prog" "${extra[@]}"
    for key in "${taken[@]}"; do
      figure "$key" "${value_of[$key]}" "${unit_of[$key]}"
      # Pure computation on the calling thread: its CPU time is the figure a busy machine
      # leaves steady (wall-clock time is also the process's share of the cores).
      case "$prog" in bench_library_tree | bench_palette)
        figure "$key/cpu" "${cpu_of[$key]}" "${unit_of[$key]}" ;;
      esac
    done
  done
  # Growth of the library read from 1k to 100k items (linear would be a ratio of about 100).
  local small="bench_library_tree/BM_ReadLibraryTree/91" large="bench_library_tree/BM_ReadLibraryTree/9091"
  if [ -n "${value_of[$large]:-}" ]; then
    figure "library_tree_growth_100k_items" "${value_of[$large]}" ms "1k items" "${value_of[$small]:-}"
    figure "library_tree_growth_100k_items_cpu" "${cpu_of[$large]}" ms "1k items" "${cpu_of[$small]:-}"
  elif [ "$smoke" = 0 ]; then
    fail_figure "library_tree_growth_100k_items" "no figure for 100k items"
  fi
  # The playlist page with 5,000 songs against 500 (independent of length: about 1).
  small="bench_playlist_page/BM_OpenPlaylistToFirstRows/500"
  large="bench_playlist_page/BM_OpenPlaylistToFirstRows/5000"
  if [ -n "${value_of[$large]:-}" ]; then
    figure "playlist_page_5000_songs" "${value_of[$large]}" ms "500 songs" "${value_of[$small]:-}"
  else
    fail_figure "playlist_page_5000_songs" "no figure for 5,000 songs"
  fi
}

# CORVANE_BENCH_PROCESSES_ONLY=1 leaves the in-process figures out (for working on the rest).
# A smoke run asks each in-process program for one short round (those that read it).
export CORVANE_BENCH_SMOKE="$smoke"
if [ -n "${CORVANE_BENCH_PROCESSES_ONLY:-}" ]; then
  :
elif [ "$smoke" = 1 ]; then
  # One short run of every benchmark; the library tree only at its two small sizes.
  in_process --benchmark_min_time=0.001 --benchmark_filter='-/(1000|9091)$'
else
  in_process
fi

# ---------------------------------------------------------------------------------------------
# Whole processes: the demo server, seeded once per build folder (2,000 playlists, a 100 MB song
# and a 30 MB FLAC; in the smoke run 20 playlists, 4 MB and 2 MB, in a folder of their own).

for tool in curl jq xdotool playerctl; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing" >&2; exit 1; }
done
if [ "$smoke" = 1 ]; then
  data="$build_dir/bench-data/server-smoke" seed_playlists=20 big_mb=4 flac_mb=2
  runs=1 download_runs=1 player_runs=1 settle_s=1 window_s=2
  # The client's stored session and downloads stay in this run's own home, not the test session's.
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CACHE_HOME="$work/home/.cache"
  mkdir -p "$HOME"
else
  data="$build_dir/bench-data/server" seed_playlists=2000 big_mb=100 flac_mb=30
  download_runs="${CORVANE_BENCH_DOWNLOAD_RUNS:-5}" player_runs="${CORVANE_BENCH_PLAYER_RUNS:-3}"
  # Memory is read settle_s after the window is mapped (or the full player closed); CPU over window_s.
  settle_s=5 window_s=10
fi
mkdir -p "$data"
chmod 700 "$data"
[ -s "$data/password" ] || (umask 077 && head -c 15 /dev/urandom | base64 | tr '+/' 'xy' >"$data/password")
"$bin/corvane-demo-server" --data "$data" --port 0 --user demo --password-file "$data/password" \
  --seed-playlists "$seed_playlists" --big-file-mb "$big_mb" --big-flac-mb "$flac_mb" \
  >"$work/server.out" 2>"$work/server.log" &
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
big_file="$(curl -sf -G -H "Authorization: Bearer $token" --data-urlencode "q=Large File ($big_mb MB)" \
  "$server/api/songs/search" | jq -r '.[0].SongFiles[0].ID')"

# ---- Download: the client's DownloadRepository against `curl -o`, same file, same server;
# CORVANE_BENCH_DOWNLOAD_RUNS rounds (default 5) of one transfer each, in turn, so that both see
# about the same load. The client makes the file durable before it takes its name (synced to
# the disk, then renamed); `curl -o` does not, so each round times three things: curl -o, curl
# followed by `sync --data` of its file, and the client, whose program also reports when the
# last byte was in its partial file ("written": the work `curl -o` does). Every round is
# printed (the target holds for each, not only for the median), then the medians.
curl_ms=() curl_sync_ms=() client_ms=() written_ms=()
dl="download_${big_mb}MB"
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
  CORVANE_BENCH_SERVER="$server" CORVANE_BENCH_TOKEN="$token" CORVANE_BENCH_FILE_ID="$big_file" \
    take_rows bench_download
  ms="${value_of[bench_download/BM_DownloadSongFile]:-}" written="${last_of[bench_download/BM_DownloadSongFile]:-}"
  unset 'value_of[bench_download/BM_DownloadSongFile]'
  if [ -z "$ms" ]; then
    fail_figure "${dl}_round${round}_client" "the client's download failed"
    continue
  fi
  client_ms+=("$ms") written_ms+=("$written")
  figure "${dl}_round${round}_curl" "${curl_ms[-1]}" ms
  figure "${dl}_round${round}_curl_synced" "${curl_sync_ms[-1]}" ms
  figure "${dl}_round${round}_client" "$ms" ms "curl -o" "${curl_ms[-1]}"
  figure "${dl}_round${round}_client_vs_synced" "$ms" ms "curl -o + sync" "${curl_sync_ms[-1]}"
  figure "${dl}_round${round}_client_written" "$written" ms "curl -o" "${curl_ms[-1]}"
done
if want download; then
  curl_median="$(median "${curl_ms[@]}")"
  curl_sync_median="$(median "${curl_sync_ms[@]}")"
  figure "${dl}_curl" "$curl_median" ms
  figure "${dl}_curl_synced" "$curl_sync_median" ms
  if [ ${#client_ms[@]} -gt 0 ]; then
    client_dl="$(median "${client_ms[@]}")"
    figure "${dl}_client" "$client_dl" ms "curl -o" "$curl_median"
    figure "${dl}_client_vs_synced" "$client_dl" ms "curl -o + sync" "$curl_sync_median"
    figure "${dl}_client_written" "$(median "${written_ms[@]}")" ms "curl -o" "$curl_median"
  else
    fail_figure "${dl}_client" "no round of the client's download succeeded"
  fi
fi

# ---- Tap to sound: a 30 MB FLAC not on disk, "Play songs while they download" on. The
# program's way (one transfer, played from the file as it grows) and libmpv streaming the file
# itself beside the download (two transfers), five rounds each; medians.
if want download; then
  flac_song="$(curl -sf -G -H "Authorization: Bearer $token" --data-urlencode "q=Large FLAC ($flac_mb MB)" \
    "$server/api/songs/search" | jq -r '.[0].SongFiles[0].ID')"
  flac_bytes="$(curl -sf -H "Authorization: Bearer $token" -o /dev/null -w '%{size_download}' \
    "$server/api/songs/download/$flac_song")"
  CORVANE_BENCH_SERVER="$server" CORVANE_BENCH_TOKEN="$token" CORVANE_BENCH_FLAC_ID="$flac_song" \
    CORVANE_BENCH_FLAC_BYTES="$flac_bytes" take_rows bench_tap_to_sound
  tap="tap_to_sound_${flac_mb}MB_flac"
  growing="${value_of[bench_tap_to_sound/BM_TapToSound_GrowingFile]:-}"
  streaming="${value_of[bench_tap_to_sound/BM_TapToSound_MpvStreaming]:-}"
  if [ -n "$growing" ]; then
    figure "$tap" "$growing" ms "target 300 ms" 300
    if [ -n "$streaming" ]; then
      figure "${tap}_vs_mpv_streaming" "$growing" ms "libmpv streaming" "$streaming"
    else
      fail_figure "${tap}_vs_mpv_streaming" "libmpv streaming was not measured"
    fi
  else
    fail_figure "$tap" "no sound was timed"
  fi
fi

# ---- Start-up, memory and idle CPU: the client (with a stored session), the bare Qt Quick
# window (bare_window, the floor) and the reference player strawberry (installed for this only),
# started in turn in each round, so that all see about the same load. Window mapped, memory settle_s (5 s) later, then (the client) CPU over window_s
# (10 s). The smoke run starts no reference.
reference=0
if want startup && [ "$smoke" = 0 ]; then
  reference=1
  if ! command -v strawberry >/dev/null; then
    echo "bench: installing strawberry (the reference player) from Debian" >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends strawberry >/dev/null 2>&1 ||
      { apt-get update -qq >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends strawberry >/dev/null; } ||
      echo "bench: strawberry could not be installed" >&2
  fi
fi
if ! "$bin/store_session" "$server" demo "$data/password"; then
  echo "bench: could not store a session for the client" >&2
  exit 1
fi
client_map=() client_frame=() client_pss=() client_rss=() client_idle=()
ref_map=() ref_pss=() ref_rss=() bare_map=() bare_pss=() bare_rss=()
want startup || runs=0
for ((i = 0; i < runs; i++)); do
  pid="" ms=""
  read -r pid ms < <(CORVANE_STARTUP_TRACE=1 "$bin/window_probe" 30000 "$bin/CorvaneApp" 2>"$work/client.err") || true
  if [ -z "$pid" ]; then
    fail_figure "startup_client_window_mapped" "the client mapped no window in 30 s (start $((i + 1)))"
    continue
  fi
  client_map+=("$ms")
  sleep "$settle_s"
  client_pss+=("$(pss_mib "$pid")") client_rss+=("$(rss_mib "$pid")")
  a="$(cpu_seconds "$pid")"
  sleep "$window_s"
  b="$(cpu_seconds "$pid")"
  client_idle+=("$(awk -v a="$a" -v b="$b" -v w="$window_s" 'BEGIN { print (b - a) / w * 100 }')")
  stop_pid "$pid"
  frame="$(sed -n 's/^startup: first frame after \([0-9.]*\) ms.*/\1/p' "$work/client.err" | head -1)"
  [ -n "$frame" ] && client_frame+=("$frame")

  # The floor: a bare Qt Quick window, in the same round.
  pid=""
  read -r pid ms < <("$bin/window_probe" 30000 "$bin/bare_window" 2>"$work/bare.err") || true
  if [ -n "$pid" ]; then
    bare_map+=("$ms")
    sleep "$settle_s"
    bare_pss+=("$(pss_mib "$pid")") bare_rss+=("$(rss_mib "$pid")")
    stop_pid "$pid"
  else
    echo "bench: the bare window mapped no window (start $((i + 1))): $(tail -1 "$work/bare.err")" >&2
  fi

  [ "$reference" = 1 ] || continue
  pid=""
  read -r pid ms < <("$bin/window_probe" 30000 strawberry 2>"$work/reference.err") || true
  if [ -z "$pid" ]; then
    echo "bench: strawberry mapped no window (start $((i + 1))): $(tail -1 "$work/reference.err")" >&2
    continue
  fi
  ref_map+=("$ms")
  sleep "$settle_s"
  ref_pss+=("$(pss_mib "$pid")") ref_rss+=("$(rss_mib "$pid")")
  stop_pid "$pid"
done

# ---- Playing: open the starter playlist "Favourites" (third row), download and play one of its
# songs by tapping it twice, then measure CPU over window_s (10 s): with the bar collapsed
# ("Money", the first song), expanded ("Money", with its cover), and expanded with "You Spin Me
# Round (Like a Record)" (the second song) once its record has sped up to 3 turns per second.
# Frames are counted from the scene graph's per-frame log line (qt.scenegraph.time.renderloop).
#
# The taps land at fixed places, so each window first checks the state it is measured in, and
# fails its figure when that state is not reached in time: the song playing (MPRIS, read by
# playerctl: status and title), the full player open or closed and the record at full speed
# (the client's own lines in its log, category corvane.player.view). The playing state is read
# again after the window: a song that stopped during it fails the figure too.
player_view_rules="qt.scenegraph.time.renderloop.debug=true;corvane.player.view.info=true"

# wait_for SECONDS COMMAND...: runs COMMAND every 0.2 s until it succeeds; 1 when it never did.
wait_for() {
  local limit=$(($1 * 5)) n
  shift
  for ((n = 0; n < limit; n++)); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}
# Whether the client's MPRIS player plays TITLE.
plays() {
  [ "$(playerctl -p corvane status 2>/dev/null)" = Playing ] &&
    [ "$(playerctl -p corvane metadata xesam:title 2>/dev/null)" = "$1" ]
}
# The last line the client logged about its full player ("expanded" or "collapsed").
player_view() { sed -n 's/.*full player \(expanded\|collapsed\)$/\1/p' "$work/play.err" | tail -1; }
view_is() { [ "$(player_view)" = "$1" ]; }
# Whether the record has reached the speed of the spin-round song, 3 turns per second.
at_full_speed() {
  sed -n 's/.*record at full speed: \([0-9.]*\) turns per second$/\1/p' "$work/play.err" | tail -1 |
    awk '{ v = $1 } END { exit !(v >= 3) }'
}

# play_cpu FIGURE TITLE SONG_Y MODE [SHOT] (MODE: collapsed, expanded or spin) -> prints
# "CPU_PERCENT FRAMES_PER_S PSS_MIB RSS_MIB", the memory taken settle_s after the full player was
# closed (0 0 when it was not expanded); fails FIGURE (and prints nothing) when a state was not reached.
play_cpu() {
  local figure="$1" title="$2" song_y="$3" mode="$4" shot="${5:-}" pid="" win a b fa fb pss=0 rss=0 why=""
  read -r pid _ < <(QT_LOGGING_RULES="$player_view_rules" \
    "$bin/window_probe" 30000 "$bin/CorvaneApp" 2>"$work/play.err") || true
  if [ -z "$pid" ]; then
    echo "! the client mapped no window"
    return 0
  fi
  # Generous pauses: on a loaded machine the library and each page take seconds to appear.
  sleep 8
  win="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1 || true)"
  if [ -z "$win" ]; then
    why="the client's window was not found"
  else
    click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep "${3:-1}"; }
    click "${CORVANE_BENCH_PLAYLIST_X:-300}" "${CORVANE_BENCH_PLAYLIST_Y:-204}" 3
    click "${CORVANE_BENCH_SONG_X:-400}" "$song_y" 6
    click "${CORVANE_BENCH_SONG_X:-400}" "$song_y" 4
    if ! wait_for 60 plays "$title"; then
      why="\"$title\" is not playing (playerctl: $(playerctl -p corvane status 2>&1 | head -1), $(playerctl -p corvane metadata xesam:title 2>&1 | head -1))"
    elif [ "$mode" = collapsed ]; then
      view_is expanded && why="the full player is open"
    else
      # The collapsed bar lies 86 above the bottom of the 720-high window, 85 high.
      click 300 590 3
      if ! wait_for 30 view_is expanded; then
        why="the full player did not open"
      elif [ "$mode" = spin ] && ! wait_for 60 at_full_speed; then
        why="the record did not reach full speed"
      fi
    fi
  fi
  if [ -z "$why" ] && ! plays "$title"; then why="\"$title\" stopped playing before the window"; fi
  if [ -n "$why" ]; then
    [ -n "$shot" ] && { import -window root "${shot%.png}-failed.png" || true; }
    stop_pid "$pid"
    echo "! $why"
    return 0
  fi
  a="$(cpu_seconds "$pid")" fa="$(grep -ci 'frame rendered' "$work/play.err" || true)"
  sleep "$window_s"
  b="$(cpu_seconds "$pid")" fb="$(grep -ci 'frame rendered' "$work/play.err" || true)"
  [ -n "$shot" ] && { import -window root "$shot" || true; }
  if ! plays "$title"; then
    why="\"$title\" stopped playing during the window"
  elif [ "$mode" = collapsed ] && view_is expanded; then
    why="the full player opened during the window"
  elif [ "$mode" != collapsed ] && ! view_is expanded; then
    why="the full player closed during the window"
  fi
  # The close button sits at the top left of the full player.
  if [ -z "$why" ] && [ "$mode" != collapsed ]; then
    click 28 28 1
    if wait_for 30 view_is collapsed; then
      sleep "$settle_s"
      pss="$(pss_mib "$pid")" rss="$(rss_mib "$pid")"
    else
      why="the full player did not close"
    fi
  fi
  stop_pid "$pid"
  if [ -n "$why" ]; then
    echo "! $why"
    return 0
  fi
  awk -v a="$a" -v b="$b" -v fa="$fa" -v fb="$fb" -v p="$pss" -v r="$rss" -v w="$window_s" \
    'BEGIN { print (b - a) / w * 100, (fb - fa) / w, p, r }'
}
# play_round FIGURE TITLE SONG_Y MODE [SHOT]: runs play_cpu; its figures go to c f p r, or FIGURE fails.
play_round() {
  local line
  line="$(play_cpu "$@")"
  c="" f="" p="" r=""
  if [[ "$line" == "!"* ]]; then
    fail_figure "$1" "${line#! }"
    return 1
  fi
  read -r c f p r <<<"$line"
  [ -n "$c" ] || { fail_figure "$1" "nothing was measured"; return 1; }
}
song1="${CORVANE_BENCH_SONG:-Money}" song1_y="${CORVANE_BENCH_SONG_Y:-256}"
song2="${CORVANE_BENCH_SONG2:-You Spin Me Round (Like a Record)}" song2_y="${CORVANE_BENCH_SONG2_Y:-320}"
shot_base="${CORVANE_BENCH_SHOT:-}"; shot_base="${shot_base%.png}"
expanded_cpu=() expanded_fps=() spin_cpu=() spin_fps=() after_pss=() after_rss=() playing_cpu=""
want player || player_runs=0
if want player && play_round "playing_collapsed_client_cpu_${window_s}s" "$song1" "$song1_y" collapsed \
  "${CORVANE_BENCH_SHOT:+${shot_base}-collapsed.png}"; then
  playing_cpu="$c"
fi
for ((i = 0; i < player_runs; i++)); do
  play_round "player_expanded_cpu_${window_s}s" "$song1" "$song1_y" expanded "${CORVANE_BENCH_SHOT:+${shot_base}-expanded.png}" &&
    { expanded_cpu+=("$c"); expanded_fps+=("$f"); after_pss+=("$p"); after_rss+=("$r"); }
  play_round "player_expanded_spin_cpu_${window_s}s" "$song2" "$song2_y" spin "${CORVANE_BENCH_SHOT:+${shot_base}-spin.png}" &&
    { spin_cpu+=("$c"); spin_fps+=("$f"); }
done

w="${window_s}s"
if [ ${#client_map[@]} -gt 0 ]; then
  ref_map_m="" ref_pss_m="" ref_rss_m=""
  if [ "$reference" = 1 ]; then
    if [ ${#ref_map[@]} -gt 0 ]; then
      ref_map_m="$(median "${ref_map[@]}")" ref_pss_m="$(median "${ref_pss[@]}")" ref_rss_m="$(median "${ref_rss[@]}")"
      figure "startup_strawberry_window_mapped" "$ref_map_m" ms
    else
      fail_figure "startup_strawberry_window_mapped" "strawberry did not start"
    fi
  fi
  # The bare window is measured in every run, the smoke run included: a bare window that did not
  # start fails the client's figures read against it.
  bare_map_m="" bare_pss_m="" bare_rss_m=""
  if [ ${#bare_map[@]} -gt 0 ]; then
    bare_map_m="$(median "${bare_map[@]}")" bare_pss_m="$(median "${bare_pss[@]}")" bare_rss_m="$(median "${bare_rss[@]}")"
    figure "startup_bare_window_mapped" "$bare_map_m" ms
    figure "memory_bare_window_pss_${settle_s}s" "$bare_pss_m" MiB
    figure "memory_bare_window_rss_${settle_s}s" "$bare_rss_m" MiB
  fi
  # Without a reference player (the smoke run) the client's figures are read against the bare
  # window alone; with one, a reference that did not start fails them.
  vs() {
    [ "$reference" = 1 ] && printf '%s\n' strawberry "$1"
    printf '%s\n' "bare window" "$2"
  }
  mapfile -t ref_args < <(vs "$ref_map_m" "$bare_map_m")
  figure "startup_client_window_mapped" "$(median "${client_map[@]}")" ms "${ref_args[@]}"
  [ ${#client_frame[@]} -gt 0 ] && figure "startup_client_first_frame_trace" "$(median "${client_frame[@]}")" ms
  [ "$reference" = 1 ] && [ -n "$ref_pss_m" ] && figure "memory_strawberry_pss_${settle_s}s" "$ref_pss_m" MiB
  mapfile -t ref_args < <(vs "$ref_pss_m" "$bare_pss_m")
  figure "memory_client_pss_${settle_s}s" "$(median "${client_pss[@]}")" MiB "${ref_args[@]}"
  [ "$reference" = 1 ] && [ -n "$ref_rss_m" ] && figure "memory_strawberry_rss_${settle_s}s" "$ref_rss_m" MiB
  mapfile -t ref_args < <(vs "$ref_rss_m" "$bare_rss_m")
  figure "memory_client_rss_${settle_s}s" "$(median "${client_rss[@]}")" MiB "${ref_args[@]}"
  figure "idle_client_cpu_$w" "$(median "${client_idle[@]}")" "% of one core"
fi
[ -n "$playing_cpu" ] && figure "playing_collapsed_client_cpu_$w" "$playing_cpu" "% of one core"
if [ ${#expanded_cpu[@]} -gt 0 ]; then
  figure "player_expanded_cpu_$w" "$(median "${expanded_cpu[@]}")" "% of one core"
  figure "player_expanded_frames_per_s" "$(median "${expanded_fps[@]}")" "frames/s"
  # Against strawberry settle_s after its start, when the start-up section measured it in this run.
  mapfile -t ref_args < <([ "$reference" = 1 ] && want startup && printf '%s\n' strawberry "${ref_pss_m:-}")
  figure "memory_client_pss_after_player" "$(median "${after_pss[@]}")" MiB "${ref_args[@]}"
  mapfile -t ref_args < <([ "$reference" = 1 ] && want startup && printf '%s\n' strawberry "${ref_rss_m:-}")
  figure "memory_client_rss_after_player" "$(median "${after_rss[@]}")" MiB "${ref_args[@]}"
fi
if [ ${#spin_cpu[@]} -gt 0 ]; then
  figure "player_expanded_spin_cpu_$w" "$(median "${spin_cpu[@]}")" "% of one core"
  figure "player_expanded_spin_frames_per_s" "$(median "${spin_fps[@]}")" "frames/s"
fi
finish
