#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the benchmarks need.
set -euo pipefail
packages=(
  build-essential cmake pkg-config clang libclang-rt-14-dev
  qt6-base-dev libqt6printsupport6 qt6-qpa-plugins
  libjpeg62-turbo-dev libgif-dev libtiff-dev libimagequant-dev libcairo2-dev libxcb1-dev libx11-dev
  zlib1g-dev libxcb-randr0-dev
  libgtest-dev googletest
  xvfb xauth x11-utils xdotool xclip
  imagemagick graphicsmagick libtiff-tools libjpeg-turbo-progs netpbm giflib-tools poppler-utils
  feh xwallpaper
  x11-xserver-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
