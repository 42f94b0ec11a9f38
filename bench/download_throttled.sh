#!/usr/bin/env bash
# `dalvane-cli download` of a month of recordings (30 day folders, about
# 200 MB, written by bench_download --write-drive) from a meter drive that
# reads at USB 2 speed: an ext4 image, loop-mounted and throttled to 35 MB/s
# by the blkio cgroup (v1), into a fresh data folder and archive. The page
# cache is dropped before each timed run, so every byte comes off the
# throttled drive. Needs root; skips with a message where the loop mount or
# the cgroup is refused.
#
# The image is labelled DLVBENCH, not like a meter, so that no Dalvane window
# running on the machine takes it for one.
#
# With a second program (COMPARE="command ..."), its download of the same
# drive is timed too, interleaved with the first, alternating which goes
# first; medians of the runs are compared. That is how the download's
# read-ahead thread (files read and hashed ahead on a second thread while the
# ones before them were written) was tried: the build with it against the same
# build with the read-ahead switched off, on a shared 2-core VM, 200 MB:
#   data folder on the disk, 7 runs each: 22 310 ms with, 23 060 ms without
#     (0.97; the fsync of every copy dominates on this VM, and varies a lot);
#   data folder on a tmpfs, 5 runs each: 5 982 ms with, 6 611 ms without
#     (0.90; the drive's 5.7 s of reading is the floor).
# It did not make the download 10 % faster; it was removed, and the download
# has one copy path. The thread that hashed each piece while it was written
# went the same way: 200 MB, 7 runs each, 5 789 ms without it against
# 5 788 ms with it (data folder on the disk; from the page cache,
# bench_download, 2 002 and 2 054 ms against 2 219 and 1 991 ms).
#
# The data folder and archive go to a fresh folder in /tmp, or under OUT when
# given (another disk, or a tmpfs to leave the writes out).
#
# usage: [COMPARE="command ..."] [OUT=DIR] bench/download_throttled.sh [BUILD_DIR] [RUNS]
set -u
build=${1:-build}
runs=${2:-5}
cli="$build/bin/dalvane-cli"
writer="$build/bench/bench_download"
rate=35000000

skip() {
  echo "download_throttled: skipped: $*"
  exit 0
}
[ "$(id -u)" -eq 0 ] || skip "needs root (a loop device and the blkio cgroup)"
[ -x "$cli" ] && [ -x "$writer" ] || {
  echo "download_throttled: build dalvane-cli and bench_download first" >&2
  exit 1
}
[ -d /sys/fs/cgroup/blkio ] || skip "no blkio cgroup (v1) on this system"

work=$(mktemp -d /tmp/dlv-dl-throttled-XXXXXX)
mnt="$work/drive"
out=${OUT:-$work}
out=$(mktemp -d "$out/dlv-dl-out-XXXXXX")
cg=/sys/fs/cgroup/blkio/dlv-bench-$$
loop=
cleanup() {
  if mountpoint -q "$mnt"; then
    umount "$mnt" 2>/dev/null || { sleep 1 && umount "$mnt"; } || umount -l "$mnt"
  fi
  [ -n "$loop" ] && losetup -d "$loop"
  [ -d "$cg" ] && rmdir "$cg"
  rm -rf "$work" "$out"
}
trap cleanup EXIT

mkdir -p "$mnt"
truncate -s 320M "$work/drive.img"
mkfs.ext4 -q -F -L DLVBENCH "$work/drive.img" || skip "mkfs.ext4 failed"
loop=$(losetup -f --show "$work/drive.img" 2>/dev/null) || skip "no loop device"
mount "$loop" "$mnt" 2>/dev/null || skip "the loop mount was refused"
mb=$("$writer" --write-drive "$mnt") || exit 1
sync
mkdir "$cg" 2>/dev/null || skip "cannot create a blkio cgroup"
echo "$(lsblk -no MAJ:MIN "$loop" | tr -d ' ') $rate" >"$cg/blkio.throttle.read_bps_device" \
  2>/dev/null || skip "the blkio throttle was refused"

# ms of one download by "$@" of the whole drive into a fresh data folder,
# from a cold cache, run in the throttled cgroup.
once() {
  rm -rf "$out/data" "$out/home"
  sync
  echo 3 >/proc/sys/vm/drop_caches
  (
    echo "$BASHPID" >"$cg/cgroup.procs"
    t0=$(date +%s%N)
    "$@" download "$mnt" "$out/data" --archive-dir "$out/home" >/dev/null 2>&1 || echo failed >&2
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000000))
  )
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2}'; }

: >"$work/a"
: >"$work/b"
for ((i = 0; i < runs; i++)); do
  if [ -z "${COMPARE:-}" ]; then
    once "$cli" >>"$work/a"
  elif ((i % 2 == 0)); then
    once "$cli" >>"$work/a"
    once $COMPARE >>"$work/b"
  else
    once $COMPARE >>"$work/b"
    once "$cli" >>"$work/a"
  fi
done
a=$(median <"$work/a")
echo "drive of $mb at $((rate / 1000000)) MB/s, medians of $runs cold runs:"
printf '%-28s %8s ms   (%s)\n' "dalvane-cli download" "$a" "$(tr '\n' ' ' <"$work/a")"
if [ -n "${COMPARE:-}" ]; then
  b=$(median <"$work/b")
  printf '%-28s %8s ms   (%s)\n' "$COMPARE" "$b" "$(tr '\n' ' ' <"$work/b")"
  echo "ratio $(echo "$a / $b" | bc -l | cut -c1-5) (first over second)"
fi
