#!/bin/sh
# Makes korvalen.png (32x32) from the icon data in resources/icon.cpp.
# Needs a C++ compiler and ImageMagick's convert (build tools only).
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
c++ -std=c++20 -I"$root/platform" -I"$root" -o "$tmp/icon_to_ppm" "$here/icon_to_ppm.cc" "$root/resources/icon.cpp"
"$tmp/icon_to_ppm" > "$tmp/icon.ppm"
convert "$tmp/icon.ppm" -strip PNG24:"$here/korvalen.png"
