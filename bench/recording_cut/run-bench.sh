#!/usr/bin/env bash
# Writes an hour-long recording of sound and Motion JPEG camera at 15 frames
# per second (a key point every 20 s), without the screen and board-event
# stream: ffmpeg cannot map that stream and drops it, so both sides copy the
# same two. Then it times the copier cutting 2 s to 4 s out of it
# (recording_cut_bench, under Wine) against `ffmpeg -i in -c copy out.asf`.
# An hour makes ffmpeg's work large beside its fixed start-up (library
# loading, probing), which is measured on a one-second recording of the same
# shape, three times a round, and taken off; ours is timed inside its process
# over several cuts after a warm-up, with the wineserver CPU it causes (each
# cut to a new file, as ffmpeg's: files of earlier runs are removed between
# runs, unmeasured). Our process start-up is measured the same way as
# ffmpeg's, for the ratio of both with their start-up. Ours and ffmpeg's swap
# order every round; the headline is the median of the rounds' CPU ratios,
# with their spread.
#     bench/recording_cut/run-bench.sh [BUILD_DIR] [ROUNDS] [CUTS]
# BUILD_DIR is an x64 build (default build/x64) with recording_cut_bench and
# make_recording built and a Wine environment started (scripts/wine-env).
set -eu -o pipefail
source_dir=$(realpath "$(dirname "$0")/../..")
build=$(realpath "${1:-build/x64}")
rounds=${2:-5}
cuts=${3:-3}
# The benchmark program makes at most 100 cuts; the figures are divided by CUTS.
[[ "$rounds" =~ ^[1-9][0-9]*$ && "$cuts" =~ ^[1-9][0-9]?$|^100$ ]] ||
  { echo "run-bench: ROUNDS must be a whole number of at least 1 and CUTS one from 1 to 100" >&2; exit 2; }
bench=$build/bench/recording_cut/recording_cut_bench.exe
maker=$build/tests/tools/make_recording.exe
for f in "$bench" "$maker"; do
  [ -f "$f" ] || { echo "run-bench: $f is missing: build it first" >&2; exit 1; }
done
ffmpeg=$(command -v ffmpeg) || { echo "run-bench: ffmpeg is not installed" >&2; exit 1; }
wineserver_pid=$(cat "$build/wine/wineserver.pid" 2>/dev/null) && [ -r "/proc/$wineserver_pid/stat" ] ||
  { echo "run-bench: no wineserver for $build: start it with scripts/wine-env start" >&2; exit 1; }

work=$(mktemp -d /tmp/tamo-cut-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
length_ms=3600000
keys=()
for ((ms = 0; ms < length_ms; ms += 20000)); do keys+=(--key-ms "$ms"); done
export TAMO_WINE_ENV=$build/wine/env
cd "$work"
shape=(--mjpeg 320x240 --fps 15 --no-screen --no-events)
"$source_dir/scripts/wine-run" "$maker" lesson.RVZ --length-ms "$length_ms" "${shape[@]}" "${keys[@]}" >/dev/null
"$source_dir/scripts/wine-run" "$maker" second.RVZ --length-ms 1000 "${shape[@]}" --key-ms 0 >/dev/null
echo "recording: $(stat -c %s lesson.RVZ) bytes, $((length_ms / 60000)) minutes, sound and camera"
python3 - "$ffmpeg" "$rounds" "$cuts" "$source_dir/scripts/wine-run" "$bench" "$wineserver_pid" <<'PY'
import glob, os, resource, statistics, subprocess, sys, time
ffmpeg, rounds, cuts, wine_run, bench, wineserver = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5], sys.argv[6]
tick = os.sysconf("SC_CLK_TCK")

def wineserver_cpu():
    fields = open("/proc/%s/stat" % wineserver).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick

def timed(command):
    # Wall and CPU of a child process, and the wineserver CPU meanwhile.
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    server = wineserver_cpu()
    start = time.perf_counter()
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime
    return wall, cpu, wineserver_cpu() - server, out

def ours(source, count):
    # Its cuts are removed after it has ended, as ffmpeg's output before it starts: neither side
    # pays for freeing the blocks of a copy made before.
    wall, cpu, server, out = timed([wine_run, bench, source, str(count), "keep"])
    for cut in glob.glob(source + ".cut*.RVZ"):
        os.remove(cut)
    line = next(l for l in out.splitlines() if l.startswith("cuts ")).split()
    return {"process": cpu + server, "server": server, "wall": float(line[3]), "cpu": float(line[5])}

def ffmpeg_copy(source):
    if os.path.exists("out.asf"):
        os.remove("out.asf")
    wall, cpu, _, _ = timed([ffmpeg, "-nostdin", "-v", "error", "-y", "-i", source, "-c", "copy", "out.asf"])
    return wall, cpu

def round_of_ours():
    long = ours("lesson.RVZ", cuts)
    short = ours("second.RVZ", 0)
    # The wineserver CPU of the cuts: the long run's beyond the one-second run's, over its cuts and warm-up.
    server = max(0.0, long["server"] - short["server"]) / (cuts + 1)
    return {"wall": long["wall"] / cuts, "cpu": long["cpu"] / cuts + server, "server": server,
            "startup": short["process"]}

def round_of_ffmpeg():
    full = ffmpeg_copy("lesson.RVZ")
    shorts = [ffmpeg_copy("second.RVZ") for _ in range(3)]
    startup = (statistics.median(s[0] for s in shorts), statistics.median(s[1] for s in shorts))
    return {"wall": full[0], "cpu": full[1], "startup_wall": startup[0], "startup": startup[1]}

ours("lesson.RVZ", 0); ours("second.RVZ", 0)
ffmpeg_copy("lesson.RVZ"); ffmpeg_copy("second.RVZ")
rows = []
for r in range(rounds):
    if r % 2 == 0:
        o = round_of_ours(); f = round_of_ffmpeg()
    else:
        f = round_of_ffmpeg(); o = round_of_ours()
    rows.append((o, f))

med = statistics.median
def spread(values, scale=1e3, form="%.1f"):
    return (form + " (" + form + "-" + form + ")") % (med(values) * scale, min(values) * scale, max(values) * scale)
ours_cpu = [o["cpu"] for o, f in rows]
ours_wall = [o["wall"] for o, f in rows]
net_cpu = [f["cpu"] - f["startup"] for o, f in rows]
net_wall = [f["wall"] - f["startup_wall"] for o, f in rows]
print("start-up on a one-second recording, cpu ms: ffmpeg %s (median of 3 a round); copier's process under Wine "
      "with its wineserver CPU %s" % (spread([f["startup"] for o, f in rows]), spread([o["startup"] for o, f in rows])))
print("cut 2-4 s of the recording, copier (mean of %d cuts a round after a warm-up): wall %s ms, cpu %s ms, "
      "of which wineserver %s ms" % (cuts, spread(ours_wall), spread(ours_cpu), spread([o["server"] for o, f in rows])))
print("ffmpeg -c copy: wall %s ms, cpu %s ms; less its start-up: wall %s ms, cpu %s ms"
      % (spread([f["wall"] for o, f in rows]), spread([f["cpu"] for o, f in rows]), spread(net_wall), spread(net_cpu)))
def ratios(a, b):
    return [x / y if y > 0 else float("inf") for x, y in zip(a, b)]
for name, r in (
        ("copier / ffmpeg less its start-up (cpu)", ratios(ours_cpu, net_cpu)),
        ("copier / ffmpeg less its start-up (wall)", ratios(ours_wall, net_wall)),
        ("copier / ffmpeg, both with their start-up (cpu)",
         ratios([o["cpu"] + o["startup"] for o, f in rows], [f["cpu"] for o, f in rows]))):
    print("%s: %s, %d rounds%s" % (name, spread(r, 1, "%.2f"), rounds, "; goal <= 1.2" if name.endswith("up (cpu)") and "less" in name else ""))
PY
