#!/usr/bin/env bash
# Whole-process timing of `dalvane-cli periods --interval 15` against
# `dalvane-cli summary` over the same 30 heavy days (three overlapping
# one-second runs, 1 001 events each), interleaved so both see the same
# machine: target at most 1.5x. Figures are medians of the runs.
# usage: bench/survey_process.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build}
runs=${2:-11}
cli="$build/bin/dalvane-cli"
writer="$build/bench/bench_stats"
work=$(mktemp -d /tmp/dlv-survey-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$writer" --write-days "$work/data" >/dev/null

once() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000))
}
median() { sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.1f", m/1000}'; }

: >"$work/periods"
: >"$work/summary"
for ((i = 0; i < runs; i++)); do
  once "$cli" summary "$work/data" 1234567 --from 2016-01-01 --to 2016-01-30 >>"$work/summary"
  once "$cli" periods "$work/data" 1234567 --from 2016-01-01 --to 2016-01-30 --interval 15 >>"$work/periods"
done
p=$(median <"$work/periods")
s=$(median <"$work/summary")
printf '%-28s %9s %9s %7s %7s\n' command ms summary-ms ratio target
printf '%-28s %9.1f %9.1f %7.2f %7s\n' "periods --interval 15" "$p" "$s" "$(echo "$p / $s" | bc -l)" 1.5
