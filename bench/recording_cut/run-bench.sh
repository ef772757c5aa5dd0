#!/usr/bin/env bash
# Writes a ten-minute recording (sound and Motion JPEG camera at 15 frames per
# second, a key point every 20 s) with make_recording, then times the copier
# cutting 2 s to 4 s out of it (recording_cut_bench, under Wine) against
# `ffmpeg -i in -c copy out.asf`. The recording has no screen stream: ffmpeg
# cannot map that stream and would drop it, so both sides copy the same two.
# ffmpeg runs as a process of its own: its fixed start-up (library loading,
# probing) is measured on a one-second recording of the same shape and taken
# off each round; ours is timed inside its process, start-up excluded too.
# After a warm-up of each, the three alternate round by round; the headline
# is the median of the rounds' CPU ratios, with their spread.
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
shape=(--mjpeg 320x240 --fps 15 --no-screen)
"$source_dir/scripts/wine-run" "$maker" lesson.RVZ --length-ms 600000 "${shape[@]}" "${keys[@]}" >/dev/null
"$source_dir/scripts/wine-run" "$maker" second.RVZ --length-ms 1000 "${shape[@]}" --key-ms 0 >/dev/null
echo "recording: $(stat -c %s lesson.RVZ) bytes, 10 minutes"
python3 - "$ffmpeg" "$rounds" "$source_dir/scripts/wine-run" "$bench" <<'PY'
import resource, statistics, subprocess, sys, time
ffmpeg, rounds, wine_run, bench = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]

def ours():
    # One timed cut after the bench's own warm-up, in its own process.
    out = subprocess.run([wine_run, bench, "lesson.RVZ", "1"], check=True, capture_output=True, text=True).stdout
    line = next(l for l in out.splitlines() if l.startswith("median wall")).split()
    return float(line[2]), float(line[4])

def ffmpeg_copy(source):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run([ffmpeg, "-nostdin", "-v", "error", "-y", "-i", source, "-c", "copy", "out.asf"], check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime

ffmpeg_copy("lesson.RVZ"); ffmpeg_copy("second.RVZ")
rows = []
for _ in range(rounds):
    o = ours()
    f = ffmpeg_copy("lesson.RVZ")
    s = ffmpeg_copy("second.RVZ")
    rows.append((o, f, s))
med = statistics.median
def col(i, clock):
    return [r[i][clock] for r in rows]
net = [[r[1][c] - r[2][c] for r in rows] for c in (0, 1)]
def ratios(a, b):
    return [x / y if y > 0 else 0.0 for x, y in zip(a, b)]
print("ffmpeg's start-up (a one-second recording): wall %.1f ms, cpu %.1f ms" % (med(col(2, 0)) * 1e3, med(col(2, 1)) * 1e3))
print("cut 2-4 s of the recording (copier): wall %.1f ms (%.1f-%.1f), cpu %.1f ms; ffmpeg -c copy less its start-up: "
      "wall %.1f ms (%.1f-%.1f), cpu %.1f ms" % (med(col(0, 0)) * 1e3, min(col(0, 0)) * 1e3, max(col(0, 0)) * 1e3,
      med(col(0, 1)) * 1e3, med(net[0]) * 1e3, min(net[0]) * 1e3, max(net[0]) * 1e3, med(net[1]) * 1e3))
for name, base in (("ffmpeg less its start-up", net[1]), ("ffmpeg with its start-up", col(1, 1))):
    r = ratios(col(0, 1), base)
    # On a loaded machine a round's start-up can outweigh its whole run:
    # the ratio of the medians is printed beside the rounds' own.
    print("copier / %s (cpu): %.2f as medians; rounds %.2f (%.2f-%.2f), %d rounds; goal <= 1.2"
          % (name, med(col(0, 1)) / med(base) if med(base) > 0 else 0.0, med(r), min(r), max(r), rounds))
PY
