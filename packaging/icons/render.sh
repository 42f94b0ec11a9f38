#!/bin/sh
# Renders the PNG sizes of the program's icon from dalvane.svg (librsvg2-bin).
set -eu
cd "$(dirname "$0")"
for n in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$n" -h "$n" dalvane.svg -o "dalvane-$n.png"
done
