#!/usr/bin/env bash
# make demo's sample home: without a display the script writes the home, says
# how to see the program and ends; the home holds two meters with their days.
set -eu
src=$1
build=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM bash "$src/scripts/demo.sh" "$build" "$home")
data="$home/Documents/Quorvex/dlv/data"
meters=$("$build/bin/dalvane-cli" meters "$data")
if [ "$(printf '%s\n' "$meters" | sort)" != "$(printf '1234567\n7654321')" ]; then
  echo "expected the meters 1234567 and 7654321, got: $meters" >&2
  exit 1
fi
for serial in 1234567 7654321; do
  if [ -z "$("$build/bin/dalvane-cli" days "$data" "$serial")" ]; then
    echo "meter $serial has no days" >&2
    exit 1
  fi
done
case $out in
  *xvfb-run*README.md*) ;;
  *) echo "no hint on how to see the demo without a display: $out" >&2; exit 1 ;;
esac
