#!/usr/bin/env bash
# Writes the peers' test picture, 320x240, as picture.png and raw picture.rgb
# into the given folder. Only full components, so that every quantisation
# agrees: random pixels of the eight colours, bars, a checkerboard and text
# without antialiasing.
#     make-test-picture.sh FOLDER
set -eu
out=$1
convert -size 320x240 xc:white \
  \( -size 128x96 xc: -seed 11 +noise Random -channel RGB -threshold 50% +channel \) -geometry +0+0 -composite \
  \( -size 64x64 pattern:checkerboard -threshold 50% \) -geometry +240+160 -composite \
  +antialias -fill red -draw 'rectangle 140,0 170,120' -fill lime -draw 'rectangle 171,0 200,120' \
  -fill blue -draw 'rectangle 201,0 230,120' -fill yellow -draw 'rectangle 231,0 260,120' \
  -fill magenta -draw 'rectangle 261,0 290,120' -fill cyan -draw 'rectangle 291,0 319,120' \
  -fill black -font DejaVu-Sans -pointsize 28 -draw "text 10,150 'Tamo 1234'" \
  -fill blue -draw 'circle 60,200 90,200' "$out/picture.png"
convert "$out/picture.png" -depth 8 "rgb:$out/picture.rgb"
