#!/usr/bin/env bash
# make demo: a private sample home (HOME and XDG folders under the build
# folder) with sample recordings, then the program opened on it.
set -eu
build=$1
home=$2
mkdir -p "$home/Documents" "$home/Desktop" "$home/.config" "$home/.local/share"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
export XDG_DOCUMENTS_DIR="$home/Documents"
cli="$build/bin/dalvane-cli"
data="$home/Documents/Quorvex/dlv/data"
# Two meters, so the meter list shows; each its own drive, downloaded as the
# program downloads a meter that is plugged in.
for meter in "1234567 5 1" "7654321 3 2"; do
  set -- $meter
  serial=$1 days=$2 seed=$3
  drive="$home/meter-drive-$serial"
  if [ ! -d "$drive" ]; then
    if "$cli" sample-drive "$drive" --days "$days" --serial "$serial" --seed "$seed" >/dev/null 2>&1; then
      echo "Sample meter drive written to $drive"
    fi
  fi
  if [ -d "$drive" ] && [ ! -d "$data/$serial" ]; then
    if ! "$cli" download "$drive" "$data" >/dev/null 2>&1; then
      "$cli" sample-drive "$data" --days "$days" --serial "$serial" --seed "$seed" --as-data \
        >/dev/null 2>&1 || true
    fi
  fi
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  echo "make demo: no display found. Run it under a virtual display instead:"
  echo "  xvfb-run -a -s '-screen 0 1280x800x24' make demo"
  echo "and look at it through a screenshot or a VNC viewer (see README.md, \"Seeing the demo"
  echo "on a machine without a display\")."
  exit 0
fi
exec "$build/bin/dalvane"
