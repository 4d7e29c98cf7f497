#!/usr/bin/env bash
# Runs every benchmark binary in <build dir>/bin/bench_* and prints one line per measure:
#   name: value unit
set -euo pipefail
build_dir="${1:?usage: bench/run.sh <build dir>}"
shopt -s nullglob
benches=("$build_dir"/bin/bench_*)
if [ ${#benches[@]} -eq 0 ]; then
  echo "no benchmarks in $build_dir/bin" >&2
  exit 1
fi
for bench in "${benches[@]}"; do
  [ -x "$bench" ] || continue
  # CSV columns: name,iterations,real_time,cpu_time,time_unit,bytes_per_second,items_per_second,...
  "$bench" --benchmark_format=csv 2>/dev/null | awk -F, -v prog="$(basename "$bench")" '
    /^name,/ { header = 1; next }
    header && NF >= 5 {
      name = $1; gsub(/"/, "", name)
      printf "%s/%s: %.3f %s\n", prog, name, $3, $5
      if ($6 != "") printf "%s/%s throughput: %.1f MB/s\n", prog, name, $6 / 1e6
    }'
done
