#!/usr/bin/env bash
# Whole-process timing of the command line on the heavy day (three overlapping
# one-second runs, 1 001 events with their recordings, 300 annotations), each command run many times
# and interleaved with its floor so both see the same machine:
# - `dalvane-cli day` and `levels --rate 300` against dlv_floor, a Qt Core
#   program that reads the same day files and exits: target at most 1.5x;
# - `dalvane-cli export --no-html` against reading the day (dlv_floor) plus
#   `cp -r` of that export's output: target at most 2x; with the HTML pages and
#   chart images at most 4x.
# Figures are medians of the runs. usage: bench/cli_process.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build}
runs=${2:-21}
cli="$build/bin/dalvane-cli"
floor="$build/bench/process/dlv_floor"
writer="$build/bench/bench_dayload"
work=$(mktemp -d /tmp/dlv-cli-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
data="$work/data"
mkdir -p "$data"
"$writer" --write-heavy-day "$data/"
day="$data/1234567/20160315"
# A recording for each of its events (1 001 WAV files of 88 KB): the
# recordings are most of what an export writes.
for wav in $("$cli" day "$data" 1234567 20160315 | grep -o '"wav": *"[^"]*"' | cut -d'"' -f4); do
  head -c 88244 /dev/zero >"$day/$wav"
done

# ms of one run of "$@" (output thrown away)
once() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000))
}
median() { sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.1f", m/1000}'; }

export_run() { # out-dir, extra options
  local out=$1; shift
  rm -rf "$out"
  "$cli" export "$data" 1234567 --from 2016-03-15 --to 2016-03-15 --out "$out" "$@"
}
copy_run() { rm -rf "$work/copy"; cp -r "$1" "$work/copy"; }

export_run "$work/out-csv" --no-html >/dev/null
export_run "$work/out-html" >/dev/null
declare -A t
for name in floor day levels300 export_csv export_html cp_csv cp_html; do : >"$work/$name"; done
for ((i = 0; i < runs; i++)); do
  once "$floor" "$day" >>"$work/floor"
  once "$cli" day "$data" 1234567 20160315 >>"$work/day"
  once "$cli" levels "$data" 1234567 20160315 --rate 300 >>"$work/levels300"
  once export_run "$work/out-csv" --no-html >>"$work/export_csv"
  once copy_run "$work/out-csv" >>"$work/cp_csv"
  if ((i < 7)); then # the HTML export takes seconds: fewer runs
    once export_run "$work/out-html" >>"$work/export_html"
    once copy_run "$work/out-html" >>"$work/cp_html"
  fi
done
for name in floor day levels300 export_csv export_html cp_csv cp_html; do
  t[$name]=$(median <"$work/$name")
done
ratio() { echo "$1 / $2" | bc -l; }
lim_csv=$(echo "${t[floor]} + ${t[cp_csv]}" | bc -l)
lim_html=$(echo "${t[floor]} + ${t[cp_html]}" | bc -l)
printf '%-22s %9s %9s %7s %7s\n' command ms floor-ms ratio target
printf '%-22s %9.1f %9.1f %7.2f %7s\n' day "${t[day]}" "${t[floor]}" "$(ratio "${t[day]}" "${t[floor]}")" 1.5
printf '%-22s %9.1f %9.1f %7.2f %7s\n' "levels --rate 300" "${t[levels300]}" "${t[floor]}" \
  "$(ratio "${t[levels300]}" "${t[floor]}")" 1.5
printf '%-22s %9.1f %9.1f %7.2f %7s\n' "export --no-html" "${t[export_csv]}" "$lim_csv" \
  "$(ratio "${t[export_csv]}" "$lim_csv")" 2
printf '%-22s %9.1f %9.1f %7.2f %7s\n' "export (HTML)" "${t[export_html]}" "$lim_html" \
  "$(ratio "${t[export_html]}" "$lim_html")" 4
echo "(floor of the exports: reading the day plus cp -r of the export's output)"
