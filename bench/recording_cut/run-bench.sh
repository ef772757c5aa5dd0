#!/usr/bin/env bash
# Writes a ten-minute recording (sound, Motion JPEG camera at 15 frames per
# second, a 640x480 screen updated twice a second with board events, a key
# point every 20 s) with make_recording, then runs recording_cut_bench on it:
# the copier cutting 2 s to 4 s against `ffmpeg -i in -c copy out.asf`, both
# medians of several runs after a warm-up, in one process under Wine.
#     bench/recording_cut/run-bench.sh [BUILD_DIR] [ROUNDS]
# BUILD_DIR is an x64 build (default build/x64) with recording_cut_bench and
# make_recording built and a Wine environment started (scripts/wine-env).
set -eu -o pipefail
source_dir=$(realpath "$(dirname "$0")/../..")
build=$(realpath "${1:-build/x64}")
rounds=${2:-5}
bench=$build/bench/recording_cut/recording_cut_bench.exe
maker=$build/tests/tools/make_recording.exe
for f in "$bench" "$maker"; do
  [ -f "$f" ] || { echo "run-bench: $f is missing: build it first" >&2; exit 1; }
done
ffmpeg=$(command -v ffmpeg) || { echo "run-bench: ffmpeg is not installed" >&2; exit 1; }

work=$(mktemp -d /tmp/tamo-cut-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
keys=()
for ((ms = 0; ms < 600000; ms += 20000)); do keys+=(--key-ms "$ms"); done
export TAMO_WINE_ENV=$build/wine/env
cd "$work"
"$source_dir/scripts/wine-run" "$maker" lesson.RVZ --length-ms 600000 --mjpeg 320x240 --fps 15 \
  --screen 640x480 --update-ms 500 "${keys[@]}" >/dev/null
echo "recording: $(stat -c %s lesson.RVZ) bytes, 10 minutes"
ours=$("$source_dir/scripts/wine-run" "$bench" lesson.RVZ "$rounds" | grep '^median wall') ||
  { echo "run-bench: recording_cut_bench failed" >&2; exit 1; }
# ffmpeg the way BenchTiming measures: one warm-up, then the median of the
# rounds on the wall clock and on the CPU time of the child.
python3 - "$ffmpeg" "$rounds" "$ours" <<'PY'
import resource, statistics, subprocess, sys, time
ffmpeg, rounds, ours = sys.argv[1], int(sys.argv[2]), sys.argv[3].split()
def run():
    subprocess.run([ffmpeg, "-nostdin", "-v", "error", "-y", "-i", "lesson.RVZ", "-c", "copy", "out.asf"], check=True)
run()
wall, cpu = [], []
for _ in range(rounds):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    run()
    wall.append(time.perf_counter() - start)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
ow, oc = float(ours[2]), float(ours[4])
fw, fc = statistics.median(wall), statistics.median(cpu)
print("cut 2-4 s of the recording (copier): wall %.3f ms, cpu %.3f ms; ffmpeg -c copy: wall %.3f ms, cpu %.3f ms; "
      "ratio wall %.2f, cpu %.2f (goal <= 1.2)" % (ow * 1e3, oc * 1e3, fw * 1e3, fc * 1e3, ow / fw, oc / fc))
PY
