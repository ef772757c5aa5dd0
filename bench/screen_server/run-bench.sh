#!/usr/bin/env bash
# Serves a 1280x800 lesson-like screen that changes five times a second to
# our own client, first through deskfeed.mod and then through x11vnc on the
# same Xvfb display, and prints the servers' CPU seconds per updated
# megapixel and the bytes they sent, ours as ratios to x11vnc's.
#     bench/screen_server/run-bench.sh [BUILD_DIR] [SECONDS]
# BUILD_DIR is an x64 build (default build/x64) with screen_server_bench and
# deskfeed built; SECONDS defaults to 30. Timings on a busy machine mean little.
set -u
build=$(realpath "${1:-build/x64}")
seconds=${2:-30}
exe=$build/bench/screen_server/screen_server_bench.exe
module=$build/deskfeed/deskfeed.mod
for f in "$exe" "$module"; do
  [ -f "$f" ] || { echo "run-bench: $f is missing: build it first" >&2; exit 1; }
done
command -v x11vnc >/dev/null || { echo "run-bench: x11vnc is not installed" >&2; exit 1; }

work=$(mktemp -d /tmp/tamo-screen-bench.XXXXXX)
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
pids+=($!)
read -r -t 20 display <"$fifo" || { echo "run-bench: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
echo "run-bench: making a Wine prefix on $DISPLAY" >&2
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver -w
wineserver -p -f >/dev/null 2>&1 &
pids+=($!)

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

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

wait_file() {
  local i
  for i in $(seq 900); do [ -e "$1" ] && return 0; sleep 0.1; done
  echo "run-bench: timed out waiting for $(basename "$1")" >&2
  return 1
}

# run_phase NAME SERVER_PID_COMMAND ARGS...: prints "cpu_seconds bytes pixels".
run_phase() {
  local name=$1 find=$2; shift 2
  /usr/lib/wine/wine64 "$exe" "Z:$work" "$seconds" "$name" "$@" >"$work/$name.log" 2>&1 &
  local bench=$!
  wait_file "$work/ready-$name" || { cat "$work/$name.log" >&2; return 1; }
  local pid
  pid=$(eval "$find") || { echo "run-bench: no $name process" >&2; return 1; }
  local before after
  before=$(cpu_ticks "$pid")
  touch "$work/go-$name"
  wait_file "$work/done-$name" || return 1
  after=$(cpu_ticks "$pid")
  wait "$bench"
  local bytes pixels
  bytes=$(awk '/^bytes/ {print $2}' "$work/result-$name")
  pixels=$(awk '/^pixels/ {print $2}' "$work/result-$name")
  echo "$(awk -v t=$((after - before)) -v hz="$ticks" 'BEGIN {printf "%.3f", t / hz}') $bytes $pixels"
}

ours=$(run_phase deskfeed "wine_pid deskfeed.mod" "Z:$module") || exit 1

x11vnc_port=5995
x11vnc -display "$DISPLAY" -rfbport $x11vnc_port -localhost -passwd benchpw -forever -shared -quiet -nocursor \
  >"$work/x11vnc.log" 2>&1 &
x11vnc_pid=$!
pids+=($x11vnc_pid)
theirs=$(run_phase x11vnc "echo $x11vnc_pid" $x11vnc_port benchpw) || exit 1

read -r our_cpu our_bytes our_pixels <<<"$ours"
read -r their_cpu their_bytes their_pixels <<<"$theirs"
awk -v oc="$our_cpu" -v ob="$our_bytes" -v op="$our_pixels" -v tc="$their_cpu" -v tb="$their_bytes" \
    -v tp="$their_pixels" -v s="$seconds" 'BEGIN {
  printf "screen server, %d s of a 1280x800 lesson changing 5 times a second\n", s
  printf "%-9s %10s %12s %14s %12s\n", "server", "cpu s", "updated Mpx", "cpu s per Mpx", "bytes sent"
  opm = op / 1e6; tpm = tp / 1e6
  printf "%-9s %10.3f %12.3f %14.4f %12d\n", "deskfeed", oc, opm, (opm > 0 ? oc / opm : 0), ob
  printf "%-9s %10.3f %12.3f %14.4f %12d\n", "x11vnc", tc, tpm, (tpm > 0 ? tc / tpm : 0), tb
  if (opm > 0 && tpm > 0 && tc > 0)
    printf "ratio: cpu per updated megapixel %.2f (deskfeed / x11vnc)\n", (oc / opm) / (tc / tpm)
  if (tc > 0)
    printf "ratio: cpu seconds %.2f (deskfeed / x11vnc; the servers may update different areas)\n", oc / tc
  if (tb > 0)
    printf "ratio: bytes sent %.2f (deskfeed / x11vnc)\n", ob / tb
}'
