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
convert -size 48x48 plasma:grey40-grey60 -blur 0x1 \
    -fill '#303030' -draw 'line 0,0 47,0' -draw 'line 0,0 0,47' \
    -type truecolor BMP3:SLATE.BMP

# MEADOW.BMP: a 16-colour checked meadow, small enough for an 8-bit palette.
convert -size 32x32 pattern:checkerboard -fill '#2f7d32' -opaque black -fill '#66bb44' -opaque white \
    -colors 16 -type palette BMP3:MEADOW.BMP
