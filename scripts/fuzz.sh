#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in their own tree and
# runs each for FUZZ_SECONDS, seeded from a synthetic meter drive.
#   scripts/fuzz.sh BUILD_DIR [TARGET...]
# Environment: FUZZ_SECONDS (default 600), FUZZ_JOBS (targets at once,
# default 1), FUZZ_NICE (niceness, default 0).
set -euo pipefail
build=${1:-build-fuzz}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_bin fuzz_prf fuzz_evt fuzz_evtx fuzz_manifest fuzz_wav)
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-1}
niceness=${FUZZ_NICE:-0}

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDLV_FUZZ=ON \
    -DBUILD_TESTING=OFF -DDLV_BUILD_BENCH=OFF
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" dalvane-cli

# Seeds: the files of a synthetic meter drive, sorted by kind; annotation
# files written here, keyed by the fuzz day's event starts.
seeds="$build/seeds"
if [ ! -d "$seeds" ]; then
  sample="$build/sample-drive"
  rm -rf "$sample"
  "$build/bin/dalvane-cli" sample-drive "$sample" --days 2 --seed 7 >/dev/null
  for kind in bin prf evt evtx manifest; do mkdir -p "$seeds/fuzz_$kind"; done
  find "$sample" -name '*.BIN' -exec cp {} "$seeds/fuzz_bin/" \;
  find "$sample" -name '*.EVT' -exec cp {} "$seeds/fuzz_evt/" \;
  # The time histories, cut to their first 200 records (short and long).
  n=0
  for f in $(find "$sample" -name '*.PRF'); do
    n=$((n + 1))
    head -c 3600 "$f" >"$seeds/fuzz_prf/short$n.PRF"
    head -c 5600 "$f" >"$seeds/fuzz_prf/long$n.PRF"
  done
  printf 'Event,Notes,Report\r\n08:00:05,a note,0\r\n08:01:35,"x, ""y""",1\r\n' \
    >"$seeds/fuzz_evtx/notes.csv"
  printf '\xef\xbb\xbfEvent,Notes,Report\r\n08:00:05,L\xc3\xa4rm,1\r\n' >"$seeds/fuzz_evtx/bom.csv"
  printf 'Report,Event\n0,08:09:59\n1,08:00:05\n' >"$seeds/fuzz_evtx/order.csv"
  # Manifests: one a download writes, and lines escaped, torn and CRLF-ended.
  home="$build/sample-home"
  rm -rf "$home"
  "$build/bin/dalvane-cli" download "$sample" "$build/sample-data" --archive-dir "$home" \
    >/dev/null 2>&1 || true
  find "$home" -name SHA256SUMS | head -n 1 | xargs -r -I{} cp {} "$seeds/fuzz_manifest/download"
  h=$(printf '%064d' 0)
  printf '%s  20250314101010000-R001.WAV\n\\%s  20250314101010001-a\\nb\\\\c.WAV\n' "$h" "$h" \
    >"$seeds/fuzz_manifest/escaped"
  printf '%s  20250314101010000-R001.WAV\r\n%s *20250314' "$h" "$h" >"$seeds/fuzz_manifest/torn"
fi
# The recordings, cut to their first 4000 bytes (half a second at 8 kHz).
if [ ! -d "$seeds/fuzz_wav" ]; then
  sample="$build/sample-drive-wav"
  rm -rf "$sample"
  "$build/bin/dalvane-cli" sample-drive "$sample" --days 1 --seed 7 >/dev/null
  mkdir -p "$seeds/fuzz_wav"
  n=0
  for f in $(find "$sample" -name '*.WAV' | sort | head -20); do
    n=$((n + 1))
    head -c 4000 "$f" >"$seeds/fuzz_wav/rec$n.WAV"
  done
fi

run_one() {
  local t=$1
  mkdir -p "$build/corpus/$t" "$build/artifacts" "$seeds/$t"
  local maxlen=4096
  [ "$t" = fuzz_prf ] && maxlen=16384
  local rc=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    nice -n "$niceness" "$build/bin/$t" "$build/corpus/$t" "$seeds/$t" \
    -max_total_time="$seconds" -max_len="$maxlen" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t-" >"$build/$t.log" 2>&1 || rc=$?
  local execs
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/$t.log" | grep -o '[0-9]*$' || echo '?')
  echo "$t: exit $rc, $execs executions in ${seconds} s (log $build/$t.log)"
  return $rc
}

status=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for p in "${pids[@]}"; do wait "$p" || status=1; done
exit $status
