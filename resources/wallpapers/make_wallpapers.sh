#!/bin/sh
# Makes the wallpapers that ship with Korvalen: small uncompressed BMPs that
# tile seamlessly. Run it from anywhere; it writes beside itself. Needs
# ImageMagick's convert (a build tool only, never used by the program).
set -eu
cd "$(dirname "$0")"

# KORVALEN.BMP, the default: a soft blue diagonal weave.
convert -size 64x64 xc: -fx '0.55 + 0.25*sin(2*pi*(i+j)/32)*cos(2*pi*(i-j)/32)' \
    \( +clone -fill '#1d4f91' -colorize 100 \) +swap -compose multiply -composite \
    -fill '#2e6fbf' -tint 60 -type truecolor BMP3:KORVALEN.BMP

# SLATE.BMP: grey slate tiles with a dark grout line.
convert -seed 7 -size 48x48 plasma:grey40-grey60 -colorspace gray -blur 0x1 -colorspace sRGB \
    -fill '#303030' -draw 'line 0,0 47,0' -draw 'line 0,0 0,47' \
    -type truecolor BMP3:SLATE.BMP

# MEADOW.BMP: a 16-colour checked meadow, small enough for an 8-bit palette.
convert -size 32x32 xc:'#2f7d32' -fill '#66bb44' -draw 'rectangle 0,0 15,15' -draw 'rectangle 16,16 31,31' \
    -fill '#f2e35a' -draw 'point 7,7' -draw 'point 23,23' -fill '#ffffff' -draw 'point 23,7' -draw 'point 7,23' \
    -type palette BMP3:MEADOW.BMP
