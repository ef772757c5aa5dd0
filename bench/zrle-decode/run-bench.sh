#!/usr/bin/env bash
# The decoder benchmark on both kinds of lesson screen, in one run: slides
# that change the whole screen at once (recorded now by capture.py, 131 or so
# large rectangles) and a desk that changes in small places (desk.capture
# beside this script: 30 s of a clock, typing, the pointer and small
# drawings, 1675 rectangles, most of a few hundred pixels, recorded with
# `capture.py desk.capture --scene desk`). Prints each capture's figures and
# then both ratios to inflating alone on one line, each with the share that
# storing the pixels into the frame takes by itself.
#     bench/zrle-decode/run-bench.sh [BUILD_DIR] [RUNS]
# BUILD_DIR is a native build (default build/bench) or an x64 build with a
# Wine environment started (scripts/wine-env start build/x64), with
# zrle_decode_bench built. The slides capture is kept in the build tree and
# recorded again only when it is missing or older than capture.py. Timings on
# a busy machine mean little.
set -eu -o pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(realpath "$here/../..")
build=$(realpath "${1:-build/bench}")
runs=${2:-21}
captures=$build/bench/zrle-decode/captures
mkdir -p "$captures"
if [ ! -s "$captures/slides.capture" ] || [ "$here/capture.py" -nt "$captures/slides.capture" ]; then
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  python3 "$here/capture.py" "$captures/slides.capture" --port "$port" >&2
fi
if [ -f "$build/bench/zrle-decode/zrle_decode_bench.exe" ]; then
  export TAMO_WINE_ENV=$build/wine/env
  exec "$source_dir/scripts/wine-run" "$build/bench/zrle-decode/zrle_decode_bench.exe" \
    "Z:$captures/slides.capture" "Z:$here/desk.capture" --runs "$runs"
fi
tool=$build/bench/zrle-decode/zrle_decode_bench
[ -x "$tool" ] || { echo "run-bench: $tool is missing: build it first" >&2; exit 1; }
exec "$tool" "$captures/slides.capture" "$here/desk.capture" --runs "$runs"
