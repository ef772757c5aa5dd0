#!/usr/bin/env bash
# Records lessons with the kernel against x11vnc serving the test display
# and against our own screen-capture server, then reads the files with ffprobe, sox and ffmpeg:
#     run-lesson-tests.sh TEST_EXE WINE_RUN OUTPUT_DIR CHECK_SCRIPT
# Every process started here is stopped by its pid.
set -u
exe=$1
wine_run=$2
out=$3
check=$4
password=4821
work=$(mktemp -d /tmp/tamo-lesson.XXXXXX)
vnc_pid=
test_pid=
cleanup() {
  [ -n "$test_pid" ] && kill -9 "$test_pid" 2>/dev/null
  [ -n "$vnc_pid" ] && { kill "$vnc_pid" 2>/dev/null; wait "$vnc_pid" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT

# The display of the Wine test environment: x11vnc serves what the program shows.
dir=$PWD
while [ "$dir" != / ] && [ ! -f "$dir/wine/env" ]; do dir=$(dirname "$dir"); done
[ -f "$dir/wine/env" ] || { echo "run-lesson-tests: no test environment" >&2; exit 1; }
display=$(. "$dir/wine/env"; echo "$DISPLAY")

x11vnc -storepasswd "$password" "$work/passwd" >/dev/null 2>&1
# A port that is free now; another program may take it before x11vnc does,
# so a server that ends at once is started again on another.
port=
for _ in 1 2 3 4 5; do
  candidate=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  DISPLAY=$display x11vnc -rfbport "$candidate" -localhost -rfbauth "$work/passwd" -forever -shared -quiet \
    -nocursor -noxdamage -noipv6 -nossl -desktop TamoLesson >"$work/x11vnc.log" 2>&1 &
  vnc_pid=$!
  for _ in $(seq 100); do
    (exec 3<>/dev/tcp/127.0.0.1/$candidate) 2>/dev/null && { port=$candidate; break; }
    kill -0 "$vnc_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$port" ] && break
  kill "$vnc_pid" 2>/dev/null
  wait "$vnc_pid" 2>/dev/null
  vnc_pid=
done
[ -n "$port" ] || { cat "$work/x11vnc.log"; echo "run-lesson-tests: x11vnc did not listen" >&2; exit 1; }

export TAMO_KERNEL_SCREEN=127.0.0.1:$port TAMO_KERNEL_SCREEN_PASSWORD=$password WINEDEBUG=-all
"$wine_run" "$exe" --gtest_filter='KernelLesson.CameraAndScreen:KernelLesson.FromOurScreenServer:KernelLesson.Suspension' || exit 1
python3 "$check" "$out" kernel-lesson || exit 1
python3 "$check" "$out" kernel-deskfeed || exit 1
python3 "$check" "$out" kernel-suspension --no-camera || exit 1

# Killed mid-recording: the file reads up to its last packet.
rm -f "$out/kernel-killed.rvz"
"$wine_run" "$exe" --gtest_filter=KernelLesson.UntilKilled >"$work/killed.log" 2>&1 &
test_pid=$!
for _ in $(seq 300); do grep -q recording "$work/killed.log" && break; sleep 0.1; done
grep -q recording "$work/killed.log" || { cat "$work/killed.log"; echo "run-lesson-tests: recording did not start" >&2; exit 1; }
sleep 4
# wine-run's child is the Windows process; end it without warning.
pkill_target=$(pgrep -P "$test_pid" -f "$(basename "$exe")" | head -1)
kill -9 "${pkill_target:-$test_pid}" 2>/dev/null
wait "$test_pid" 2>/dev/null
test_pid=
python3 "$check" "$out" kernel-killed --killed || exit 1
echo "run-lesson-tests: all checks passed"
