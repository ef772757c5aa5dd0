#!/usr/bin/env bash
# Records the same slides from x11vnc in little- and big-endian pixel formats
# (16 and 32 bits per pixel) and has the decode tool write each final frame
# as a PNG: both byte orders of one depth must give the same picture, and
# that picture must not be blank.
#
#     byte-order-pictures.sh OUTPUT_DIR [PATH_PREFIX] -- TOOL_COMMAND...
#
# PATH_PREFIX goes before the paths handed to the tool (Z: under Wine).
set -euo pipefail
out=$1
shift
prefix=""
if [ "$1" != "--" ]; then
  prefix=$1
  shift
fi
shift  # --
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
# The four captures show the same slides, made once.
slides=$(mktemp -d)
trap 'rm -rf "$slides"' EXIT

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

for bpp in 16 32; do
  for order in little big; do
    flag=""
    [ "$order" = big ] && flag=--big-endian
    capture=$out/slides-$bpp-$order.capture
    python3 "$here/capture.py" "$capture" --bpp "$bpp" $flag --port "$(free_port)" --seconds-per-slide 0.6 \
      --slides "$slides"
    # A tool that hangs fails here with its name, not at the test's time-out.
    if ! timeout 90 "$@" "$prefix$capture" --runs 1 --png "$prefix$out/slides-$bpp-$order.png"; then
      echo "byte-order-pictures: the tool failed or hung on the $bpp-bit $order-endian capture" >&2
      exit 1
    fi
  done
  differing=$(compare -metric AE "$out/slides-$bpp-little.png" "$out/slides-$bpp-big.png" null: 2>&1 || true)
  if [ "$differing" != 0 ]; then
    echo "byte-order-pictures: $bpp bits: the byte orders give different pictures ($differing pixels differ)" >&2
    exit 1
  fi
  spread=$(identify -format '%[fx:standard_deviation]' "$out/slides-$bpp-big.png")
  if ! python3 -c "import sys; sys.exit(0 if float('$spread') > 0.01 else 1)"; then
    echo "byte-order-pictures: $bpp bits: the picture is blank" >&2
    exit 1
  fi
  echo "byte-order-pictures: $bpp bits: both byte orders give the same picture"
done
