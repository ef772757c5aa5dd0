#!/usr/bin/env bash
# Records a 1280x800 lesson-like screen that changes five times a second,
# with sound, first through our encoder kernel (the screen from deskfeed.mod,
# the test tone as microphone, the shipped profile without camera) and then
# with ffmpeg -f x11grab -c:v libx264 -preset ultrafast plus the same tone
# stored the same way (1 kHz, mono at 22050 Hz, IMA ADPCM as the profile
# keeps it), on one Xvfb display, ffmpeg once at the lesson's own rate of
# change and once at our screen server's poll rate; prints CPU seconds and
# bytes per minute of both sides, ours as ratios to ffmpeg's at each rate.
#     bench/recorder/run-bench.sh [BUILD_DIR] [SECONDS] [--sync]
# BUILD_DIR is an x64 build (default build/x64) with recorder_bench, deskfeed
# and the test capture sources built; SECONDS defaults to 60. Timings on a
# busy machine mean little.
#
# --sync checks the clock instead, on a machine kept busy on purpose: while
# stress-ng keeps every core busy (at the lowest priority, as a build beside
# a lesson would), our kernel records the lesson for SECONDS (a lesson is 600)
# with a board mark every second, and recorder_bench prints the file's
# duration error and how far the sound, the screen stream and the board
# marks are from the wall clock and from each other.
set -u
source_dir=$(realpath "$(dirname "$0")/../..")
build=$(realpath "${1:-build/x64}")
seconds=${2:-60}
sync=0
[ "${3:-}" = --sync ] && sync=1
exe=$build/bench/recorder/recorder_bench.exe
module=$build/deskfeed/deskfeed.mod
sources=$build/tests/fixtures/bin/TamoTestSources.ax
profile=$source_dir/recorder/profiles/tamo_nv.prx
for f in "$exe" "$module" "$sources" "$profile"; do
  [ -f "$f" ] || { echo "run-bench: $f is missing: build it first" >&2; exit 1; }
done
tools=(ffmpeg ffprobe Xvfb)
[ $sync -eq 1 ] && tools+=(stress-ng)
for tool in "${tools[@]}"; do
  command -v $tool >/dev/null || { echo "run-bench: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d /tmp/tamo-recorder-bench.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  [ -d "$work/prefix" ] && WINEPREFIX=$work/prefix wineserver -k 2>/dev/null
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

fifo=$work/displayfd
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
pids+=($xvfb_pid)
read -r -t 20 display <"$fifo" || { echo "run-bench: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
echo "run-bench: making a Wine prefix on $DISPLAY" >&2
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Drivers' /v Audio /d "" /f >/dev/null 2>&1
(cd "$(dirname "$sources")" && /usr/lib/wine/wine64 regsvr32 /s "$(basename "$sources")") >/dev/null 2>&1 ||
  { echo "run-bench: the test capture sources did not register" >&2; exit 1; }
wineserver -w
wineserver -p -f >/dev/null 2>&1 &
pids+=($!)
wineserver_pid=$!

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
seconds_of() { awk -v t="$1" -v hz="$ticks" 'BEGIN {printf "%.3f", t / hz}'; }

# The Linux process of a Windows program running in our prefix: the one whose
# program (not merely an argument, as the module's path is to the benchmark
# program) has that name.
wine_pid() {
  local pid program
  for pid in $(pgrep -f "$1"); do
    program=$(tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | head -1)
    case "${program//\\//}" in */"$1" | "$1") ;; *) continue ;; esac
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && { echo "$pid"; return 0; }
  done
  return 1
}

# wait_file FILE PID: until FILE exists, while PID runs.
wait_file() {
  local i
  for i in $(seq 1200); do
    [ -e "$1" ] && return 0
    kill -0 "$2" 2>/dev/null || { echo "run-bench: the benchmark program ended early" >&2; return 1; }
    sleep 0.1
  done
  echo "run-bench: timed out waiting for $(basename "$1")" >&2
  return 1
}

# Bytes of the file's packets by kind: "audio video other".
packet_bytes() {
  ffprobe -v error -show_entries packet=codec_type,size -of csv=p=0 "$1" |
    awk -F, '{ if ($1 == "audio") a += $2; else if ($1 == "video") v += $2; else o += $2 }
             END { printf "%d %d %d\n", a, v, o }'
}

# --- sync: the clock under load ------------------------------------------------
if [ $sync -eq 1 ]; then
  nice -n 19 stress-ng --cpu "$(nproc)" --timeout $((seconds + 120))s --quiet &
  pids+=($!)
  echo "run-bench: all $(nproc) cores kept busy by stress-ng at nice 19" >&2
  /usr/lib/wine/wine64 "$exe" "Z:$work" "$seconds" sync "Z:$module" "Z:$profile" "Z:$work/sync.rvz" \
    >"$work/sync.log" 2>&1
  status=$?
  cat "$work/sync.log"
  [ $status -eq 0 ] || exit 1
  ffprobe -v error -show_entries format=duration -of default=nw=1 "$work/sync.rvz" |
    sed 's/^duration=/ffprobe duration: /'
  exit 0
fi

# --- ours: the kernel in recorder_bench, the screen from deskfeed.mod --------
our_file=$work/lesson.rvz
/usr/lib/wine/wine64 "$exe" "Z:$work" "$seconds" ours "Z:$module" "Z:$profile" "Z:$our_file" \
  >"$work/ours.log" 2>&1 &
bench=$!
wait_file "$work/ready-ours" $bench || { cat "$work/ours.log" >&2; exit 1; }
recorder_pid=$(wine_pid recorder_bench.exe) || { echo "run-bench: no recorder process" >&2; exit 1; }
server_pid=$(wine_pid deskfeed.mod) || { echo "run-bench: no screen server process" >&2; exit 1; }
r0=$(cpu_ticks "$recorder_pid"); s0=$(cpu_ticks "$server_pid")
w0=$(cpu_ticks "$wineserver_pid"); x0=$(cpu_ticks "$xvfb_pid")
touch "$work/go-ours"
wait_file "$work/done-ours" $bench || { cat "$work/ours.log" >&2; exit 1; }
r1=$(cpu_ticks "$recorder_pid"); s1=$(cpu_ticks "$server_pid")
w1=$(cpu_ticks "$wineserver_pid"); x1=$(cpu_ticks "$xvfb_pid")
wait "$bench" || { cat "$work/ours.log" >&2; exit 1; }
our_recorder=$(seconds_of $((r1 - r0)))
our_server=$(seconds_of $((s1 - s0)))
our_cpu=$(seconds_of $((r1 - r0 + s1 - s0)))
our_system=$(seconds_of $((w1 - w0 + x1 - x0)))
our_bytes=$(stat -c %s "$our_file")
read -r our_audio our_video our_other <<<"$(packet_bytes "$our_file")"

# --- ffmpeg: x11grab with libx264 ultrafast and the same tone -------------------
# Run at the rate the lesson changes (5 frames/s) and at our screen server's
# poll rate (10 frames/s), so both sides capture the same work; ffmpeg's
# default rate would grab frames nothing changed between.
content_fps=$((1000 / 200))  # LessonPage.h: a change every 200 ms
poll_fps=$((1000 / 100))     # deskfeed/ScreenServer.h: a poll every 100 ms
run_ffmpeg() { # FPS: sets their_cpu, their_system, their_bytes, their_audio, their_video
  local fps=$1 file=$work/lesson-$1.mkv
  rm -f "$work/ready-page" "$work/go-page" "$work/done-page"
  /usr/lib/wine/wine64 "$exe" "Z:$work" "$seconds" page >"$work/page.log" 2>&1 &
  local bench=$!
  wait_file "$work/ready-page" $bench || { cat "$work/page.log" >&2; exit 1; }
  local x0 x1
  x0=$(cpu_ticks "$xvfb_pid")
  touch "$work/go-page"
  # The shell's children's CPU (fields 16 and 17) is ffmpeg's once it has ended.
  bash -c 'ffmpeg -nostdin -loglevel error -f x11grab -framerate "$4" -video_size 1280x800 -i "$1" \
             -f lavfi -i sine=frequency=1000:sample_rate=22050 -t "$2" \
             -c:v libx264 -preset ultrafast -c:a adpcm_ima_wav -ac 1 "$3" || exit 1
           awk "{print \$16 + \$17}" /proc/$$/stat' _ "$DISPLAY" "$seconds" "$file" "$fps" >"$work/ffmpeg.ticks" \
    2>"$work/ffmpeg.log" || { cat "$work/ffmpeg.log" >&2; exit 1; }
  x1=$(cpu_ticks "$xvfb_pid")
  wait "$bench" || { cat "$work/page.log" >&2; exit 1; }
  their_cpu=$(seconds_of "$(cat "$work/ffmpeg.ticks")")
  their_system=$(seconds_of $((x1 - x0)))
  their_bytes=$(stat -c %s "$file")
  read -r their_audio their_video their_other <<<"$(packet_bytes "$file")"
}

report() { # FPS
awk -v s="$seconds" -v fps="$1" -v oc="$our_cpu" -v orc="$our_recorder" -v osc="$our_server" -v osy="$our_system" \
    -v ob="$our_bytes" -v oa="$our_audio" -v ov="$our_video" -v oo="$our_other" \
    -v tc="$their_cpu" -v tsy="$their_system" -v tb="$their_bytes" -v ta="$their_audio" -v tv="$their_video" \
    'BEGIN {
  m = s / 60
  printf "lesson recording, %d s of a 1280x800 lesson changing 5 times a second, with a 1 kHz tone; ffmpeg at %d frames/s\n", s, fps
  printf "%-8s %10s %14s %16s %16s\n", "recorder", "cpu s", "cpu s per min", "bytes per min", "screen B per min"
  printf "%-8s %10.3f %14.3f %16d %16d\n", "ours", oc, oc / m, ob / m, (ov + oo) / m
  printf "%-8s %10.3f %14.3f %16d %16d\n", "ffmpeg", tc, tc / m, tb / m, tv / m
  printf "ours: kernel %.3f s, screen server %.3f s; outside the processes (wineserver, Xvfb) %.3f s, ffmpeg'"'"'s Xvfb %.3f s\n", orc, osc, osy, tsy
  printf "sound bytes per min: ours %d, ffmpeg %d\n", oa / m, ta / m
  if (tc > 0)
    printf "ratio: cpu %.2f (ours / ffmpeg)\n", oc / tc
  if (tc + tsy > 0)
    printf "ratio: cpu with wineserver and Xvfb counted %.2f (ours / ffmpeg)\n", (oc + osy) / (tc + tsy)
  if (tb > 0)
    printf "ratio: bytes %.2f (ours / ffmpeg)\n", ob / tb
  if (tv > 0)
    printf "ratio: screen bytes alone %.2f (ours / ffmpeg)\n", (ov + oo) / tv
}'
}

for fps in "$content_fps" "$poll_fps"; do
  run_ffmpeg "$fps"
  report "$fps"
done
