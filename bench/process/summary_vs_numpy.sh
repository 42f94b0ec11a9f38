#!/usr/bin/env bash
# dalvane-cli summary as a whole process over 30 heavy days (events left out)
# against the same summary written with numpy, and against cat of the files.
# Target: the command at least 10x faster than the numpy script. Medians of
# several runs; the outputs are compared as well.
# usage: bench/process/summary_vs_numpy.sh [BUILD_DIR]
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
# The first python3 with numpy: the one on PATH, else the system's (where
# the Debian package puts it while a version manager shadows it).
py=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import numpy' 2>/dev/null; then
    py=$candidate
    break
  fi
done
if [ -z "$py" ]; then
  echo "summary_vs_numpy: python3-numpy is not installed (apt-get install python3-numpy)" >&2
  exit 0
fi
data=$(mktemp -d "${TMPDIR:-/tmp}/dlv-summary-XXXXXX")
trap 'rm -rf "$data"' EXIT
"$build/bench/bench_stats" --write-days "$data"
args=("$data" 1234567 2016-01-01 2016-01-30)

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
time_it() { # runs "$@" 7 times, prints the median wall time in ms
  for _ in 1 2 3 4 5 6 7; do
    s=$(date +%s%N); "$@" >/dev/null; e=$(date +%s%N); echo $(((e - s) / 1000000))
  done | median
}
cli_ms=$(time_it "$build/bin/dalvane-cli" summary "$data" 1234567 --from 2016-01-01 --to 2016-01-30 --exclude events)
numpy_ms=$(time_it "$py" "$here/summary_numpy.py" "${args[@]}" events)
cat_ms=$(time_it sh -c "cat $data/1234567/*/* >/dev/null")
echo "cat of the files:      ${cat_ms} ms"
echo "dalvane-cli summary:   ${cli_ms} ms"
echo "numpy summary:         ${numpy_ms} ms"
awk -v c="$cli_ms" -v n="$numpy_ms" 'BEGIN { r = (c > 0 ? n / c : 0); printf "numpy / dalvane-cli:   %.1fx (target at least 10x)\n", r }'
if diff <("$build/bin/dalvane-cli" summary "$data" 1234567 --from 2016-01-01 --to 2016-01-30 --exclude events) \
        <("$py" "$here/summary_numpy.py" "${args[@]}" events) >/dev/null; then
  echo "outputs: identical"
else
  echo "outputs: differ (rounding of exact ties or a fault; compare them by hand)"
fi
