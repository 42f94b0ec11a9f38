#!/usr/bin/env bash
# Checks the Debian package of a build folder as a user meets it: lintian on
# the package, then installs it into this machine with apt-get, validates the
# menu entry, runs the installed tools and the installed window (offscreen) on
# a fresh home, checks that nothing was written outside that home, and removes
# the package again, also when a step fails. Needs root or sudo.
# usage: check-package.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

deb=$(ls -t "$build"/dalvane_*.deb 2>/dev/null | head -n 1 || true)
if [ -z "$deb" ]; then
  echo "check-package: no dalvane_*.deb in $build (make package first)" >&2
  exit 1
fi
deb=$(realpath "$deb")
echo "== $(basename "$deb")"

work=$(mktemp -d)
installed=0
media=""
cleanup() {
  if [ -n "$media" ]; then
    umount "$media" 2>/dev/null || true
    rmdir "$media" "$(dirname "$media")" 2>/dev/null || true
  fi
  if [ "$installed" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove --purge -y -qq dalvane >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "check-package: $*" >&2
  exit 1
}

echo "-- lintian"
lintian --fail-on error "$deb"

echo "-- apt-get install"
if dpkg-query -W -f='${Status}' dalvane 2>/dev/null | grep -q "install ok installed"; then
  echo "check-package: dalvane was installed already; it is replaced and removed afterwards"
fi
installed=1
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 \
  || { cat "$work/apt.log"; fail "apt-get install failed"; }

echo "-- installed files"
for f in /usr/bin/dalvane /usr/bin/dalvane-cli /usr/libexec/dalvane/dalvane-draw /usr/share/dalvane/help/contents.html \
  /usr/share/applications/dalvane.desktop /usr/share/icons/hicolor/scalable/apps/dalvane.svg \
  /usr/share/icons/hicolor/48x48/apps/dalvane.png /usr/share/doc/dalvane/copyright; do
  [ -e "$f" ] || fail "missing $f"
done
desktop-file-validate /usr/share/applications/dalvane.desktop
man -w dalvane-cli >/dev/null || fail "no man page for dalvane-cli"
MANWIDTH=80 man dalvane-cli 2>/dev/null | grep -q "sample-drive" \
  || fail "the dalvane-cli man page lacks its commands"

# A fresh user: nothing but an empty home, started from an unrelated folder.
home="$work/home"
mkdir -p "$home" "$work/cwd"
cd "$work/cwd"
export HOME="$home"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_DOCUMENTS_DIR XDG_DESKTOP_DIR
export QT_QPA_PLATFORM=offscreen
touch "$work/marker"

# Starts the installed window for a few seconds (and, given a folder, until
# that folder appears, at most 30 s), then ends it as a logout would; it must
# still be running then and end cleanly.
run_window() {
  QT_LOGGING_RULES="dlv.cfg.debug=true" /usr/bin/dalvane >"$work/gui.out" 2>"$work/gui.err" &
  local pid=$!
  sleep 4
  if [ -n "${1:-}" ]; then
    for _ in $(seq 1 26); do [ -e "$1" ] && break; sleep 1; done
    sleep 1
  fi
  kill -0 "$pid" 2>/dev/null || { cat "$work/gui.err"; fail "dalvane ended by itself"; }
  kill -TERM "$pid"
  local rc=0
  wait "$pid" || rc=$?
  [ "$rc" = 0 ] || { cat "$work/gui.err"; fail "dalvane exited with $rc"; }
  grep -q "program folder: /usr/share/dalvane/" "$work/gui.err" \
    || { cat "$work/gui.err"; fail "dalvane does not find its help pages in /usr/share/dalvane"; }
}

echo "-- first start on an empty home"
run_window
[ -f "$home/.config/Quorvex/dlv.conf" ] || fail "no settings written to $home/.config/Quorvex"

echo "-- dalvane-cli from /usr/bin"
data="$home/Documents/Quorvex/dlv/data"
dalvane-cli sample-drive "$work/drive" --days 2 --serial 1234567 --seed 1 >/dev/null

# The meter plugged in: a volume with the meter's label, mounted where desktop
# automounting puts it. Where this machine cannot mount one, the tool copies
# the same drive instead.
mounted=0
if [ "$(id -u)" -eq 0 ] && [ ! -e "/media/$(id -un)/ZOD-632A" ] \
  && mkfs.ext4 -q -L ZOD-632A -d "$work/drive" "$work/meter.img" 64M >/dev/null 2>&1; then
  media="/media/$(id -un)/ZOD-632A"
  mkdir -p "$media"
  mount -o loop,ro "$work/meter.img" "$media" 2>/dev/null && mounted=1
fi
if [ "$mounted" = 1 ]; then
  echo "-- start with the meter plugged in at $media"
  run_window "$data/1234567"
  [ -d "$data/1234567" ] || fail "the installed program did not download the meter at $media"
else
  echo "(no loop mount here: the drive is copied by dalvane-cli download)"
  dalvane-cli download "$work/drive" "$data" >/dev/null
fi
day=$(dalvane-cli days "$data" 1234567 | head -n 1)
[ -n "$day" ] || fail "dalvane-cli days listed no day"
dalvane-cli day "$data" 1234567 "$day" >"$work/day.json"
grep -q '"1234567"' "$work/day.json" || fail "dalvane-cli day did not give the meter's day"
# The command line needs Qt Core only; its drawing commands run in the
# installed dalvane-draw.
if ldd /usr/bin/dalvane-cli | grep -q -E 'Qt6(Gui|Widgets|Network)|qcustomplot'; then
  fail "dalvane-cli loads GUI libraries: $(ldd /usr/bin/dalvane-cli | grep -E 'Qt6|qcustomplot')"
fi
env -u QT_QPA_PLATFORM dalvane-cli print "$data" 1234567 "$day" --pdf "$work/day.pdf" \
  || fail "dalvane-cli print failed"
[ -s "$work/day.pdf" ] || fail "dalvane-cli print wrote no PDF"
iso="${day:0:4}-${day:4:2}-${day:6:2}"
env -u QT_QPA_PLATFORM dalvane-cli export "$data" 1234567 --from "$iso" --to "$iso" \
  --out "$work/export" >/dev/null || fail "dalvane-cli export failed"
[ -f "$work/export/$iso/report.html" ] && [ -f "$work/export/$iso/charts/th.bmp" ] \
  || fail "dalvane-cli export wrote no report with its chart"

echo "-- start with recordings"
run_window

echo "-- nothing written outside the home"
altered=$($SUDO dpkg --verify dalvane 2>&1 || true)
[ -z "$altered" ] || fail "installed files changed: $altered"
changed=$(find /usr/bin /usr/share/dalvane -newer "$work/marker" 2>/dev/null | head -n 5)
[ -z "$changed" ] || fail "written beside the program: $changed"
[ -z "$(ls -A "$work/cwd")" ] || fail "written into the working folder: $(ls -A "$work/cwd")"

echo "-- apt-get remove"
DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove --purge -y -qq dalvane >/dev/null
installed=0
[ ! -e /usr/bin/dalvane ] || fail "/usr/bin/dalvane left behind"
echo "check-package: OK"
