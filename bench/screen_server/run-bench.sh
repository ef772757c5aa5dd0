#!/usr/bin/env bash
# Serves a 1280x800 lesson-like screen that changes five times a second to
# our own client through deskfeed.mod and through x11vnc on the same Xvfb
# display, in turn (the order alternating from round to round), for a
# warm-up round and ROUNDS measured rounds. Both servers look for changes
# ten times a second: x11vnc runs with -wait 100 -defer 100, deskfeed polls
# every 100 ms. Each side is charged only what it causes: its own CPU
# seconds and the X server's it causes (the X server's during the side's
# run less its while the page is written with no server at all, measured in
# the same round); deskfeed also the wineserver's it causes. The client and
# the relay run under Wine on both sides and cost the wineserver the same:
# x11vnc, a Linux program, costs it nothing itself, so the wineserver's
# time over the page's during x11vnc's run is the client's and relay's, and
# deskfeed's share is its run's less that. Prints per side and as ratios to
# x11vnc's: median and spread (lowest-highest) of the rounds.
#     bench/screen_server/run-bench.sh [BUILD_DIR] [SECONDS] [ROUNDS] [EARLIER_MODULE]
# BUILD_DIR is an x64 build (default build/x64) with screen_server_bench and
# deskfeed built; SECONDS per run defaults to 10, ROUNDS to 5. With
# EARLIER_MODULE (another build's deskfeed.mod) that one is served in every
# round too, as a third side charged the same way, and the ratios to it are
# printed: before and after a change in one run. Timings on a busy machine
# mean little: the load average is printed with the figures.
set -u
source "$(dirname "$0")/../common/wine-bench.sh"
bench_own_network "$0" "$@"
build=$(realpath "${1:-build/x64}")
seconds=${2:-10}
rounds=${3:-5}
earlier=${4:+$(realpath "$4")}
exe=$build/bench/screen_server/screen_server_bench.exe
module=$build/deskfeed/deskfeed.mod
for f in "$exe" "$module" $earlier; do
  [ -f "$f" ] || { echo "run-bench: $f is missing: build it first" >&2; exit 1; }
done
command -v x11vnc >/dev/null || { echo "run-bench: x11vnc is not installed" >&2; exit 1; }

work=$(mktemp -d /tmp/tamo-screen-bench.XXXXXX)
pids=()
trap bench_cleanup EXIT
bench_start_wine || exit 1
bench_hold_wineserver || exit 1

# run_phase NAME SERVER_PID_COMMAND ARGS...: prints "server_s wineserver_s xserver_s bytes pixels".
run_phase() {
  local name=$1 find=$2; shift 2
  rm -f "$work/ready-$name" "$work/go-$name" "$work/done-$name" "$work/measured-$name" "$work/result-$name"
  /usr/lib/wine/wine64 "$exe" "Z:$work" "$seconds" "$name" "$@" >"$work/$name.log" 2>&1 &
  local bench=$!
  wait_file "$work/ready-$name" || { cat "$work/$name.log" >&2; return 1; }
  local pid=""
  if [ -n "$find" ]; then
    pid=$(eval "$find") || { echo "run-bench: no $name process" >&2; return 1; }
  fi
  local s0=0 s1=0 w0 w1 x0 x1
  [ -n "$pid" ] && s0=$(cpu_ticks "$pid")
  w0=$(cpu_ticks "$wineserver_pid"); x0=$(cpu_ticks "$xvfb_pid")
  touch "$work/go-$name"
  wait_file "$work/done-$name" || return 1
  [ -n "$pid" ] && s1=$(cpu_ticks "$pid")
  w1=$(cpu_ticks "$wineserver_pid"); x1=$(cpu_ticks "$xvfb_pid")
  touch "$work/measured-$name"
  wait "$bench" || { cat "$work/$name.log" >&2; return 1; }
  local bytes pixels
  bytes=$(awk '/^bytes/ {print $2}' "$work/result-$name")
  pixels=$(awk '/^pixels/ {print $2}' "$work/result-$name")
  awk -v s=$((s1 - s0)) -v w=$((w1 - w0)) -v x=$((x1 - x0)) -v hz="$ticks" -v b="$bytes" -v p="$pixels" \
    'BEGIN {printf "%.3f %.3f %.3f %d %d\n", s / hz, w / hz, x / hz, b, p}'
}

run_x11vnc() {
  # A port free now; should anything take it first, x11vnc ends and the
  # phase fails rather than measure another server.
  local x11vnc_port
  x11vnc_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  x11vnc -display "$DISPLAY" -rfbport $x11vnc_port -localhost -passwd benchpw -forever -shared -quiet -nocursor \
    -wait 100 -defer 100 \
    >"$work/x11vnc.log" 2>&1 &
  local x11vnc_pid=$!
  run_phase x11vnc "echo $x11vnc_pid" $x11vnc_port benchpw
  local status=$?
  kill $x11vnc_pid 2>/dev/null
  # Its CPU is read by now; x11vnc sometimes hangs in its own clean-up after
  # the signal, so it gets a few seconds before it is killed outright.
  local i
  for i in $(seq 50); do kill -0 $x11vnc_pid 2>/dev/null || break; sleep 0.1; done
  kill -9 $x11vnc_pid 2>/dev/null
  wait $x11vnc_pid 2>/dev/null
  return $status
}

# Rounds alternate the sides and their order, so that a change in the
# machine's load falls on both; round 0 warms up and is not counted.
results=$work/results
: >"$results"
run_earlier() {
  [ -z "$earlier" ] || run_phase before "wine_pid deskfeed.mod" "Z:$earlier"
}
for round in $(seq 0 "$rounds"); do
  page=$(run_phase page "") || exit 1
  before=""
  if [ $((round % 2)) -eq 0 ]; then
    ours=$(run_phase deskfeed "wine_pid deskfeed.mod" "Z:$module") || exit 1
    before=$(run_earlier) || exit 1
    theirs=$(run_x11vnc) || exit 1
  else
    theirs=$(run_x11vnc) || exit 1
    before=$(run_earlier) || exit 1
    ours=$(run_phase deskfeed "wine_pid deskfeed.mod" "Z:$module") || exit 1
  fi
  echo "run-bench: round $round: page $page; deskfeed $ours; x11vnc $theirs${earlier:+; earlier $before}" >&2
  [ "$round" -eq 0 ] || echo "$page $ours $theirs $before" >>"$results"
done

echo "screen server, $rounds rounds of $seconds s of a 1280x800 lesson changing 5 times a second (after one warm-up round)"
echo "both servers look for changes 10 times a second (x11vnc -wait 100 -defer 100)"
echo "load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v rounds="$rounds" -v width=62 "$bench_median_awk"'
{
  # page: server wine x bytes pixels; deskfeed: same; x11vnc: same
  pw = $2; px = $3
  # The client and relay: the wineserver over the page while x11vnc serves.
  clientwine = $12 - pw
  if (clientwine < 0) clientwine = 0
  val["clientwine", NR] = clientwine
  sides = NF >= 20 ? 3 : 2
  for (side = 0; side < sides; ++side) {
    o = 6 + side * 5
    name = side == 1 ? "x11vnc" : side == 2 ? "earlier" : "deskfeed"
    own = $(o)
    wine = side == 1 ? 0 : $(o + 1) - pw - clientwine
    if (wine < 0) wine = 0
    x = $(o + 2) - px
    if (x < 0) x = 0
    caused = wine + x
    mpx = $(o + 4) / 1e6
    val[name "own", NR] = own
    val[name "wine", NR] = wine
    val[name "x", NR] = x
    val[name "all", NR] = own + caused
    val[name "mpx", NR] = mpx
    val[name "bytes", NR] = $(o + 3)
    val[name "allpermpx", NR] = mpx > 0 ? (own + caused) / mpx : 0
    val[name "ownpermpx", NR] = mpx > 0 ? own / mpx : 0
  }
  val["pagewine", NR] = pw; val["pagex", NR] = px
  val["r_own", NR] = val["x11vncown", NR] > 0 ? val["deskfeedown", NR] / val["x11vncown", NR] : 0
  val["r_all", NR] = val["x11vncall", NR] > 0 ? val["deskfeedall", NR] / val["x11vncall", NR] : 0
  val["r_ownpermpx", NR] = val["x11vncownpermpx", NR] > 0 ? val["deskfeedownpermpx", NR] / val["x11vncownpermpx", NR] : 0
  val["r_allpermpx", NR] = val["x11vncallpermpx", NR] > 0 ? val["deskfeedallpermpx", NR] / val["x11vncallpermpx", NR] : 0
  val["r_bytes", NR] = val["x11vncbytes", NR] > 0 ? val["deskfeedbytes", NR] / val["x11vncbytes", NR] : 0
  if (sides == 3) {
    val["e_all", NR] = val["x11vncall", NR] > 0 ? val["earlierall", NR] / val["x11vncall", NR] : 0
    val["n_all", NR] = val["earlierall", NR] > 0 ? val["deskfeedall", NR] / val["earlierall", NR] : 0
    val["n_own", NR] = val["earlierown", NR] > 0 ? val["deskfeedown", NR] / val["earlierown", NR] : 0
    val["n_x", NR] = val["earlierx", NR] > 0 ? val["deskfeedx", NR] / val["earlierx", NR] : 0
  }
}
END {
  printf "median (lowest - highest) of %d rounds\n", rounds
  show("page alone: wineserver cpu s", "pagewine", "%8.3f")
  show("page alone: Xvfb cpu s", "pagex", "%8.3f")
  show("client and relay: wineserver cpu s (charged to neither)", "clientwine", "%8.3f")
  for (side = 0; side < sides; ++side) {
    name = side == 1 ? "x11vnc" : side == 2 ? "earlier" : "deskfeed"
    show(name ": own cpu s", name "own", "%8.3f")
    show(name ": wineserver cpu s it causes", name "wine", "%8.3f")
    show(name ": Xvfb cpu s it causes", name "x", "%8.3f")
    show(name ": all-in cpu s", name "all", "%8.3f")
    show(name ": updated Mpx", name "mpx", "%8.3f")
    show(name ": all-in cpu s per updated Mpx", name "allpermpx", "%8.4f")
    show(name ": bytes sent", name "bytes", "%8d")
  }
  show("ratio: all-in cpu at a matched poll rate (deskfeed / x11vnc)", "r_all", "%8.2f")
  show("ratio: own cpu (deskfeed / x11vnc)", "r_own", "%8.2f")
  show("ratio: own cpu per updated Mpx", "r_ownpermpx", "%8.2f")
  show("ratio: all-in cpu per updated Mpx", "r_allpermpx", "%8.2f")
  show("ratio: bytes sent", "r_bytes", "%8.2f")
  if (sides == 3) {
    show("ratio: all-in cpu of the earlier build (earlier / x11vnc)", "e_all", "%8.2f")
    show("ratio: all-in cpu against the earlier build (deskfeed / earlier)", "n_all", "%8.2f")
    show("ratio: own cpu against the earlier build", "n_own", "%8.2f")
    show("ratio: Xvfb cpu caused against the earlier build", "n_x", "%8.2f")
  }
}' "$results"
