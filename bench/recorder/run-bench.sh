#!/usr/bin/env bash
# Records a 1280x800 lesson-like screen that changes five times a second,
# with sound, through our encoder kernel (the screen from deskfeed.mod, the
# test tone as microphone, the shipped profile without camera) and with
# ffmpeg -f x11grab -c:v libx264 -preset ultrafast plus the same tone stored
# the same way (1 kHz, mono at 22050 Hz, IMA ADPCM as the profile keeps it),
# on one Xvfb display, ffmpeg once at the lesson's own rate of change and
# once at our screen server's poll rate. The page is written by a process of
# its own beside either recorder, and its own CPU is charged to neither; both
# record for SECONDS from the same "go". Each side is charged its own
# processes' CPU and the wineserver and X server CPU it causes: theirs while
# it records less theirs while the page is written with nothing recording,
# measured in the same round. After a warm-up round, ROUNDS rounds; prints
# median and spread (lowest-highest) of CPU seconds and bytes per minute,
# ours as ratios to ffmpeg's at each rate. ffmpeg's start-up, which falls
# inside its run where ours falls before the go, is measured in each round
# by a run that records a tenth of a second, and taken off its CPU.
#     bench/recorder/run-bench.sh [BUILD_DIR] [SECONDS] [--sync | ROUNDS]
# BUILD_DIR is an x64 build (default build/x64) with recorder_bench, deskfeed
# and the test capture sources built; SECONDS per recording defaults to 20,
# ROUNDS to 5. Timings on a busy machine mean little: the load average is
# printed with the figures.
#
# --sync checks the clock instead, on a machine kept busy on purpose: while
# stress-ng keeps every core busy (at the lowest priority, as a build beside
# a lesson would), our kernel records the lesson for SECONDS (a lesson is 600)
# with a board mark every second, and recorder_bench prints the file's
# duration error and how far the sound, the screen stream and the board
# marks are from the wall clock and from each other.
set -u
source "$(dirname "$0")/../common/wine-bench.sh"
bench_own_network "$0" "$@"
source_dir=$(realpath "$(dirname "$0")/../..")
build=$(realpath "${1:-build/x64}")
seconds=${2:-20}
sync=0
rounds=5
case "${3:-}" in
  --sync) sync=1 ;;
  "") ;;
  *) rounds=$3 ;;
esac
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
trap bench_cleanup EXIT
bench_start_wine || exit 1
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Drivers' /v Audio /d "" /f >/dev/null 2>&1
(cd "$(dirname "$sources")" && /usr/lib/wine/wine64 regsvr32 /s "$(basename "$sources")") >/dev/null 2>&1 ||
  { echo "run-bench: the test capture sources did not register" >&2; exit 1; }
bench_hold_wineserver || exit 1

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

# --- the page alone: what writing the lesson costs the wineserver and Xvfb ---
run_page() { # prints "wineserver_s xvfb_s"
  rm -f "$work/ready-page" "$work/go-page" "$work/done-page"
  /usr/lib/wine/wine64 "$exe" "Z:$work" "$seconds" page >"$work/page.log" 2>&1 &
  local bench=$!
  wait_file "$work/ready-page" $bench || { cat "$work/page.log" >&2; return 1; }
  local w0 w1 x0 x1
  w0=$(cpu_ticks "$wineserver_pid"); x0=$(cpu_ticks "$xvfb_pid")
  touch "$work/go-page"
  wait_file "$work/done-page" $bench || { cat "$work/page.log" >&2; return 1; }
  w1=$(cpu_ticks "$wineserver_pid"); x1=$(cpu_ticks "$xvfb_pid")
  wait "$bench" || { cat "$work/page.log" >&2; return 1; }
  echo "$(seconds_of $((w1 - w0))) $(seconds_of $((x1 - x0)))"
}

# The recorder's Linux process: the page's runs the same program.
recorder_pid() {
  local pid
  for pid in $(pgrep -f recorder_bench.exe); do
    tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | sed -n 4p | grep -qx ours || continue
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && { echo "$pid"; return 0; }
  done
  return 1
}

# --- ours: the kernel in recorder_bench, the screen from deskfeed.mod --------
# The page is written by a process of its own, as for ffmpeg: the recorder's
# process only records.
run_ours() { # prints "kernel_s server_s wineserver_s xvfb_s bytes screen_bytes audio_bytes"
  local file=$work/lesson.rvz
  rm -f "$work/ready-page" "$work/go-page" "$work/done-page" \
    "$work/ready-ours" "$work/go-ours" "$work/done-ours" "$work/measured-ours" "$file"
  /usr/lib/wine/wine64 "$exe" "Z:$work" "$seconds" page >"$work/page.log" 2>&1 &
  local page=$!
  wait_file "$work/ready-page" $page || { cat "$work/page.log" >&2; return 1; }
  /usr/lib/wine/wine64 "$exe" "Z:$work" "$seconds" ours "Z:$module" "Z:$profile" "Z:$file" \
    >"$work/ours.log" 2>&1 &
  local bench=$!
  wait_file "$work/ready-ours" $bench || { cat "$work/ours.log" >&2; return 1; }
  local recorder_pid server_pid
  recorder_pid=$(recorder_pid) || { echo "run-bench: no recorder process" >&2; return 1; }
  server_pid=$(wine_pid deskfeed.mod) || { echo "run-bench: no screen server process" >&2; return 1; }
  local r0 r1 s0 s1 w0 w1 x0 x1
  r0=$(cpu_ticks "$recorder_pid"); s0=$(cpu_ticks "$server_pid")
  w0=$(cpu_ticks "$wineserver_pid"); x0=$(cpu_ticks "$xvfb_pid")
  touch "$work/go-page" "$work/go-ours"
  wait_file "$work/done-ours" $bench || { cat "$work/ours.log" >&2; return 1; }
  r1=$(cpu_ticks "$recorder_pid"); s1=$(cpu_ticks "$server_pid")
  w1=$(cpu_ticks "$wineserver_pid"); x1=$(cpu_ticks "$xvfb_pid")
  touch "$work/measured-ours"
  wait "$bench" || { cat "$work/ours.log" >&2; return 1; }
  wait "$page" || { cat "$work/page.log" >&2; return 1; }
  local audio video other
  read -r audio video other <<<"$(packet_bytes "$file")"
  echo "$(seconds_of $((r1 - r0))) $(seconds_of $((s1 - s0))) $(seconds_of $((w1 - w0))) $(seconds_of $((x1 - x0)))" \
    "$(stat -c %s "$file") $((video + other)) $audio"
}

# --- ffmpeg: x11grab with libx264 ultrafast and the same tone -------------------
# Run at the rate the lesson changes (5 frames/s) and at our screen server's
# poll rate (10 frames/s), so both sides capture the same work; ffmpeg's
# default rate would grab frames nothing changed between.
content_fps=$((1000 / 200))  # LessonPage.h: a change every 200 ms
poll_fps=$((1000 / 100))     # deskfeed/ScreenServer.h: a poll every 100 ms
run_ffmpeg() { # FPS: prints "ffmpeg_s wineserver_s xvfb_s bytes screen_bytes audio_bytes"
  local fps=$1 file=$work/lesson-$1.mkv
  rm -f "$work/ready-page" "$work/go-page" "$work/done-page" "$file"
  /usr/lib/wine/wine64 "$exe" "Z:$work" "$seconds" page >"$work/page.log" 2>&1 &
  local bench=$!
  wait_file "$work/ready-page" $bench || { cat "$work/page.log" >&2; return 1; }
  local w0 w1 x0 x1
  w0=$(cpu_ticks "$wineserver_pid"); x0=$(cpu_ticks "$xvfb_pid")
  touch "$work/go-page"
  # The shell's children's CPU (fields 16 and 17) is ffmpeg's once it has ended.
  bash -c 'ffmpeg -nostdin -loglevel error -f x11grab -framerate "$4" -video_size 1280x800 -i "$1" \
             -f lavfi -i sine=frequency=1000:sample_rate=22050 -t "$2" \
             -c:v libx264 -preset ultrafast -c:a adpcm_ima_wav -ac 1 "$3" || exit 1
           awk "{print \$16 + \$17}" /proc/$$/stat' _ "$DISPLAY" "$seconds" "$file" "$fps" >"$work/ffmpeg.ticks" \
    2>"$work/ffmpeg.log" || { cat "$work/ffmpeg.log" >&2; return 1; }
  w1=$(cpu_ticks "$wineserver_pid"); x1=$(cpu_ticks "$xvfb_pid")
  wait "$bench" || { cat "$work/page.log" >&2; return 1; }
  local audio video other
  read -r audio video other <<<"$(packet_bytes "$file")"
  echo "$(seconds_of "$(cat "$work/ffmpeg.ticks")") $(seconds_of $((w1 - w0))) $(seconds_of $((x1 - x0)))" \
    "$(stat -c %s "$file") $video $audio"
}

# ffmpeg's start-up (loading its libraries, opening the display, setting up
# the encoders) falls inside its measured run, where ours happens before the
# go: a run of the same command that records a tenth of a second measures it,
# and it is taken off ffmpeg's own CPU in the same round.
run_ffmpeg_start() { # prints ffmpeg's CPU seconds for a run that records almost nothing
  local file=$work/start.mkv
  rm -f "$file"
  bash -c 'ffmpeg -nostdin -loglevel error -f x11grab -framerate "$3" -video_size 1280x800 -i "$1" \
             -f lavfi -i sine=frequency=1000:sample_rate=22050 -t 0.1 \
             -c:v libx264 -preset ultrafast -c:a adpcm_ima_wav -ac 1 "$2" || exit 1
           awk "{print \$16 + \$17}" /proc/$$/stat' _ "$DISPLAY" "$file" "$poll_fps" >"$work/start.ticks" \
    2>"$work/ffmpeg.log" || { cat "$work/ffmpeg.log" >&2; return 1; }
  seconds_of "$(cat "$work/start.ticks")"
}

# Rounds take the sides in turn, so that a change in the machine's load falls
# on all; round 0 warms up and is not counted.
results=$work/results
: >"$results"
for round in $(seq 0 "$rounds"); do
  page=$(run_page) || exit 1
  ours=$(run_ours) || exit 1
  slow=$(run_ffmpeg "$content_fps") || exit 1
  fast=$(run_ffmpeg "$poll_fps") || exit 1
  start=$(run_ffmpeg_start) || exit 1
  echo "run-bench: round $round: page $page; ours $ours; ffmpeg $content_fps/s $slow; ffmpeg $poll_fps/s $fast;" \
    "ffmpeg start-up $start" >&2
  [ "$round" -eq 0 ] || echo "$page $ours $slow $fast $start" >>"$results"
done

echo "lesson recording, $rounds rounds of $seconds s of a 1280x800 lesson changing 5 times a second, with a 1 kHz tone" \
  "(after one warm-up round)"
echo "load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v rounds="$rounds" -v width=52 -v s="$seconds" -v slow="$content_fps" -v fast="$poll_fps" "$bench_median_awk"'
function put(name, value) { val[name, NR] = value }
{
  m = s / 60
  pw = $1; px = $2
  # ours: kernel server wineserver xvfb bytes screen audio (fields 3-9)
  own = $3 + $4; caused = ($5 - pw) + ($6 - px)
  put("ours_kernel", $3 / m); put("ours_server", $4 / m)
  put("ours_wine", ($5 - pw) / m); put("ours_x", ($6 - px) / m)
  put("ours_own", own / m); put("ours_all", (own + caused) / m)
  put("ours_bytes", $7 / m); put("ours_screen", $8 / m); put("ours_audio", $9 / m)
  # ffmpeg at each rate: cpu wineserver xvfb bytes screen audio (fields 10-15,
  # 16-21), its own cpu less its start-up (field 22)
  put("ffmpeg_start", $22)
  for (k = 0; k < 2; ++k) {
    o = 10 + 6 * k; f = k ? fast : slow; n = "ffmpeg" f; fo = $(o) - $22
    put(n "_own", fo / m); put(n "_wine", ($(o + 1) - pw) / m); put(n "_x", ($(o + 2) - px) / m)
    put(n "_all", (fo + ($(o + 1) - pw) + ($(o + 2) - px)) / m)
    put(n "_bytes", $(o + 3) / m); put(n "_screen", $(o + 4) / m); put(n "_audio", $(o + 5) / m)
    put("r_own" f, fo > 0 ? own / fo : 0)
    all = fo + ($(o + 1) - pw) + ($(o + 2) - px)
    put("r_all" f, all > 0 ? (own + caused) / all : 0)
    put("r_bytes" f, $(o + 3) > 0 ? $7 / $(o + 3) : 0)
    put("r_screen" f, $(o + 4) > 0 ? $8 / $(o + 4) : 0)
  }
  put("page_wine", pw / m); put("page_x", px / m)
}
END {
  printf "median (lowest - highest) of %d rounds; per minute recorded\n", rounds
  show("page alone: wineserver cpu s", "page_wine", "%9.3f")
  show("page alone: Xvfb cpu s", "page_x", "%9.3f")
  show("ours: kernel cpu s", "ours_kernel", "%9.3f")
  show("ours: screen server cpu s", "ours_server", "%9.3f")
  show("ours: wineserver cpu s it causes", "ours_wine", "%9.3f")
  show("ours: Xvfb cpu s it causes", "ours_x", "%9.3f")
  show("ours: own cpu s", "ours_own", "%9.3f")
  show("ours: all-in cpu s", "ours_all", "%9.3f")
  show("ours: bytes", "ours_bytes", "%9d")
  show("ours: screen bytes", "ours_screen", "%9d")
  show("ours: sound bytes", "ours_audio", "%9d")
  show("ffmpeg start-up cpu s (once a run, taken off below)", "ffmpeg_start", "%9.3f")
  for (k = 0; k < 2; ++k) {
    f = k ? fast : slow; n = "ffmpeg" f; l = "ffmpeg " f "/s: "
    show(l "own cpu s less its start-up", n "_own", "%9.3f")
    show(l "wineserver cpu s it causes", n "_wine", "%9.3f")
    show(l "Xvfb cpu s it causes", n "_x", "%9.3f")
    show(l "all-in cpu s", n "_all", "%9.3f")
    show(l "bytes", n "_bytes", "%9d")
    show(l "screen bytes", n "_screen", "%9d")
    show(l "sound bytes", n "_audio", "%9d")
  }
  for (k = 0; k < 2; ++k) {
    f = k ? fast : slow; l = "ratio to ffmpeg " f "/s: "
    show(l "own cpu", "r_own" f, "%9.2f")
    show(l "all-in cpu", "r_all" f, "%9.2f")
    show(l "bytes", "r_bytes" f, "%9.2f")
    show(l "screen bytes alone", "r_screen" f, "%9.2f")
  }
}' "$results"
