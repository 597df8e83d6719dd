#!/usr/bin/env bash
# Makes the seed corpus with ImageMagick: small files in every layout each
# reader handles. WMF and WPG seeds are built by hand (no common tool
# writes them). Run from anywhere; writes beside this script.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
c="$here/corpus"
mkdir -p "$c"/{bmp,gif,tiff,pcx,tga,jpeg,wmf,wpg,pict,png,webp,heif,jxl}
src=$(mktemp --suffix=.ppm)
trap 'rm -f "$src"' EXIT
convert -size 9x7 gradient:red-blue -fill lime -draw 'point 2,3' -depth 8 "$src"

convert "$src" -type bilevel "BMP3:$c/bmp/mono.bmp"
convert "$src" -colors 16 -type palette "BMP3:$c/bmp/pal4.bmp"
convert "$src" -colors 16 -type palette -compress RLE "BMP3:$c/bmp/rle4.bmp"
convert "$src" -type palette "BMP3:$c/bmp/pal8.bmp"
convert "$src" -type palette -compress RLE "BMP3:$c/bmp/rle8.bmp"
convert "$src" -type truecolor "BMP3:$c/bmp/rgb24.bmp"
convert "$src" -type palette "BMP2:$c/bmp/os2.bmp"
convert "$src" -define bmp:subtype=RGB565 "BMP:$c/bmp/rgb565.bmp"
convert "$src" -alpha set -define bmp:subtype=ARGB4444 "BMP:$c/bmp/argb4444.bmp"
convert "$src" -alpha set -type truecoloralpha "BMP:$c/bmp/rgba32.bmp"

convert "$src" -type bilevel "PCX:$c/pcx/mono.pcx"
convert "$src" -colors 16 -type palette "PCX:$c/pcx/pal16.pcx"
convert "$src" -type palette "PCX:$c/pcx/pal8.pcx"
convert "$src" -type truecolor "PCX:$c/pcx/rgb24.pcx"

convert "$src" -type palette -compress none "TGA:$c/tga/mapped.tga"
convert "$src" -type palette -compress RLE "TGA:$c/tga/mapped_rle.tga"
convert "$src" -type truecolor -compress none "TGA:$c/tga/rgb24.tga"
convert "$src" -type truecolor -compress RLE "TGA:$c/tga/rgb24_rle.tga"
convert "$src" -alpha set -type truecoloralpha -compress RLE "TGA:$c/tga/rgba32_rle.tga"
convert "$src" -colorspace gray -compress none "TGA:$c/tga/grey.tga"
convert "$src" -colorspace gray -compress RLE "TGA:$c/tga/grey_rle.tga"

convert "$src" "GIF:$c/gif/plain.gif"
convert "$src" -interlace GIF "GIF:$c/gif/interlaced.gif"
convert "$src" -compress LZW "TIFF:$c/tiff/lzw.tif"
convert "$src" -compress none -type palette "TIFF:$c/tiff/palette.tif"
convert "$src" -type bilevel -compress Group4 "TIFF:$c/tiff/g4.tif"
convert "$src" -quality 80 "JPEG:$c/jpeg/baseline.jpg"
convert "$src" -interlace JPEG "JPEG:$c/jpeg/progressive.jpg"
convert "$src" -colorspace gray "JPEG:$c/jpeg/grey.jpg"
convert "$src" "PICT:$c/pict/plain.pct"

# Today's formats, each by its own encoder (webp, libheif-examples,
# libavif-bin, libjxl-tools).
png=$(mktemp --suffix=.png)
trap 'rm -f "$src" "$png"' EXIT
convert "$src" "PNG24:$png"
convert "$src" "PNG24:$c/png/rgb8.png"
convert "$src" -type palette "PNG8:$c/png/palette.png"
convert "$src" -alpha set -channel A -evaluate set 50% +channel -depth 16 "PNG64:$c/png/rgba16.png"
convert "$src" -interlace PNG -colorspace gray "PNG:$c/png/grey_interlaced.png"
cwebp -quiet -q 70 "$png" -o "$c/webp/lossy.webp"
cwebp -quiet -lossless "$png" -o "$c/webp/lossless.webp"
convert "$src" -alpha set -channel A -evaluate set 50% +channel "PNG32:$png.a.png"
cwebp -quiet -q 70 -alpha_q 50 "$png.a.png" -o "$c/webp/alpha.webp"
rm -f "$png.a.png"
heif-enc -q 50 "$png" -o "$c/heif/plain.heic" >/dev/null
avifenc -s 10 "$png" "$c/heif/plain.avif" >/dev/null
avifenc -s 10 -d 10 "$png" "$c/heif/deep.avif" >/dev/null
cjxl -q 80 "$png" "$c/jxl/lossy.jxl" >/dev/null 2>&1
cjxl -d 0 "$png" "$c/jxl/lossless.jxl" >/dev/null 2>&1

# Placeable WMF: header, a rectangle and the end record.
printf '\xd7\xcd\xc6\x9a\x00\x00\x00\x00\x00\x00\x40\x00\x30\x00\xa0\x05\x00\x00\x00\x00\xb1\x65' >"$c/wmf/rect.wmf"
printf '\x01\x00\x09\x00\x00\x03\x1b\x00\x00\x00\x00\x00\x07\x00\x00\x00\x00\x00' >>"$c/wmf/rect.wmf"
printf '\x07\x00\x00\x00\x1b\x04\x28\x00\x38\x00\x08\x00\x08\x00' >>"$c/wmf/rect.wmf"
printf '\x03\x00\x00\x00\x00\x00' >>"$c/wmf/rect.wmf"
# WPG 1: header, start of WPG data, end of file.
printf '\xffWPC\x10\x00\x00\x00\x01\x16\x01\x00\x00\x00\x00\x00' >"$c/wpg/empty.wpg"
printf '\x0f\x06\x01\x00\x00\x00\x00\x00\x10\x02\x00\x00' >>"$c/wpg/empty.wpg"

# fuzz_open starts from every folder (run.sh passes them all).
