#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the benchmarks need.
set -euo pipefail
# Every package is named: the install takes no recommendations, so a reader
# that a reference decoder only recommends (ImageMagick's WMF reader lives in
# libmagickcore-6.q16-6-extra) must be listed here or the tests that use it fail.
packages=(
  # build
  build-essential cmake pkg-config clang libclang-rt-14-dev
  qt6-base-dev libqt6printsupport6 qt6-qpa-plugins
  libjpeg62-turbo-dev libgif-dev libtiff-dev libimagequant-dev libcairo2-dev libxcb1-dev libx11-dev
  zlib1g-dev libisal-dev libxcb-randr0-dev libxcb-xtest0-dev
  # embedded colour profiles to sRGB, bound on first use
  liblcms2-dev
  libpng-dev libwebp-dev libheif-dev libjxl-dev
  libgtest-dev googletest
  # the build writes the lazy-binding stubs with python; tests run scripted
  # sessions, real windows and the X root
  python3 xvfb xauth x11-utils x11-xserver-utils xdotool xclip openbox
  # the manual pages are formatted to check them
  groff-base
  # reference decoders and encoders the tests and benchmarks compare with
  imagemagick libmagickcore-6.q16-6-extra graphicsmagick python3-pil
  libtiff-tools libjpeg-turbo-progs netpbm giflib-tools poppler-utils
  # the colour-managed and EXIF-aware references of tools/compare_decoders.py
  liblcms2-utils libimage-exiftool-perl webp libavif-bin libheif-examples libjxl-tools
  # a real print server with a PDF queue, for the printing tests
  cups cups-client printer-driver-cups-pdf
  # layout and static checks
  clang-format clang-tidy
  # peers of the wallpaper benchmarks
  feh xwallpaper
  # the qt shell on a Wayland display
  qt6-wayland
  # tests: real desktops (sway headless and its screenshots, GNOME's dconf,
  # Cinnamon's and MATE's schemas, XFCE's xfconfd)
  sway swaybg grim util-linux
  dbus dbus-daemon libglib2.0-bin dconf-cli dconf-service dconf-gsettings-backend gsettings-desktop-schemas
  cinnamon-desktop-data mate-desktop-common xfconf libxfconf-0-3
  # the package: its build (dpkg-shlibdeps, dpkg-buildflags), its checks, and
  # the shells whose completions it installs
  dpkg-dev file fakeroot lintian desktop-file-utils appstream systemd man-db zsh fish
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
