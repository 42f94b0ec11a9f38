#!/usr/bin/env bash
# Whole-process timing of the command line on the heavy day (three overlapping
# one-second runs, 1 001 events, 300 annotations): `dalvane-cli day` and
# `dalvane-cli levels` against `dalvane-cli meters` on the same data folder,
# each run many times by perf stat (wall time, page faults). Target: day and
# levels take at most 1.3x meters. Then `dalvane-cli export` of the day's
# recordings against cp of them. Without perf, plain wall-clock timing.
# usage: bench/cli_process.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build}
runs=${2:-30}
cli="$build/bin/dalvane-cli"
writer="$build/bench/bench_dayload"
data=$(mktemp -d /tmp/dlv-cli-bench-XXXXXX)
trap 'rm -rf "$data"' EXIT
"$writer" --write-heavy-day "$data"

declare -A secs faults
measure() { # name, command...
  local name=$1; shift
  "$@" >/dev/null # warm the page cache
  if command -v perf >/dev/null && perf stat -x, -e page-faults true 2>/dev/null; then
    local out
    out=$(perf stat -x, -r "$runs" -e page-faults -e task-clock "$@" 2>&1 >/dev/null)
    faults[$name]=$(echo "$out" | awk -F, '/page-faults/ {print $1}')
    # task-clock in ms of CPU; wall time from a separate loop below
  else
    faults[$name]=n/a
  fi
  local t0 t1
  t0=$(date +%s.%N)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null; done
  t1=$(date +%s.%N)
  secs[$name]=$(echo "($t1 - $t0) / $runs" | bc -l)
}

measure meters "$cli" meters "$data"
measure day "$cli" day "$data" 1234567 20160315
measure levels "$cli" levels "$data" 1234567 20160315
measure levels300 "$cli" levels "$data" 1234567 20160315 --rate 300

# The export of the heavy day with a recording for each of its events (1 001
# WAV files of 88 KB), against copying the same recordings with cp: the
# recordings are most of what an export writes.
day="$data/1234567/20160315"
for wav in $("$cli" day "$data" 1234567 20160315 | grep -o '"wav": *"[^"]*"' | cut -d'"' -f4); do
  head -c 88244 /dev/zero > "$day/$wav"
done
measure export bash -c 'rm -rf "$1/out" && "$2" export "$1" 1234567 --from 2016-03-15 \
  --to 2016-03-15 --out "$1/out" --no-html --no-csv' - "$data" "$cli"
measure cp bash -c 'rm -rf "$1/cp" && mkdir "$1/cp" && cp "$1"/1234567/20160315/*.WAV "$1/cp/"' \
  - "$data"

printf '%-10s %10s %12s %8s\n' command ms page-faults ratio
for name in meters day levels levels300; do
  ratio=$(echo "${secs[$name]} / ${secs[meters]}" | bc -l)
  printf '%-10s %10.2f %12s %8.2f\n' "$name" "$(echo "${secs[$name]} * 1000" | bc -l)" \
    "${faults[$name]}" "$ratio"
done
echo "target: day and levels at most 1.30x meters"
printf 'export --no-html --no-csv, 1 001 recordings: %.1f ms; cp of them: %.1f ms; ratio %.2f\n' \
  "$(echo "${secs[export]} * 1000" | bc -l)" "$(echo "${secs[cp]} * 1000" | bc -l)" \
  "$(echo "${secs[export]} / ${secs[cp]}" | bc -l)"
