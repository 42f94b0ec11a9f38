#!/usr/bin/env bash
# Installs the Debian 12 packages Dalvane needs to build, test and run.
# Installs only what is missing; does nothing (quickly) when everything is there.
#   scripts/install-deps.sh [fuzz]
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6multimedia6 libqt6svg6
  qt6-qpa-plugins libqcustomplot-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-pulseaudio
  pulseaudio pulseaudio-utils
  xvfb xauth imagemagick poppler-utils openbox wmctrl xdotool
  libblkid-dev e2fsprogs libssl-dev libxlsxwriter-dev
  libsndfile1-dev libfftw3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev python3-openpyxl
  fonts-dejavu-core fonts-liberation
  dpkg-dev file lintian desktop-file-utils man-db
)

# make fuzz also needs clang with its fuzzer and sanitizer runtimes.
if [ "${1:-}" = fuzz ]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
