#!/usr/bin/env bash
# Reads a 1280x800 Xvfb screen under Wine in each of screen_reads_bench's
# shapes, in turn, for a warm-up round and ROUNDS measured rounds, and prints
# per poll the CPU microseconds of the reading process, of the wineserver and
# of the X server, all-in, and all-in as a ratio to the sampler's sample
# rows read one row a read (`rows`; the sampler itself reads them `joined`):
# median and spread (lowest-highest).
#     bench/screen_reads/run-bench.sh [BUILD_DIR] [POLLS] [ROUNDS]
# BUILD_DIR is an x64 build (default build/x64) with screen_reads_bench
# built; POLLS per run defaults to 1000, ROUNDS to 5. Timings on a busy
# machine mean little: the load average is printed with the figures.
set -u
source "$(dirname "$0")/../common/wine-bench.sh"
build=$(realpath "${1:-build/x64}")
polls=${2:-1000}
rounds=${3:-5}
exe=$build/bench/screen_reads/screen_reads_bench.exe
[ -f "$exe" ] || { echo "run-bench: $exe is missing: build it first" >&2; exit 1; }
shapes=(rows joined narrow spans block chunks)

work=$(mktemp -d /tmp/tamo-screen-reads-bench.XXXXXX)
pids=()
trap bench_cleanup EXIT
bench_start_wine || exit 1
bench_hold_wineserver || exit 1

# run_shape SHAPE: prints "own_s wineserver_s xserver_s".
run_shape() {
  local shape=$1
  rm -f "$work/ready-$shape" "$work/go-$shape" "$work/done-$shape" "$work/measured-$shape"
  /usr/lib/wine/wine64 "$exe" "Z:$work" "$shape" "$polls" >"$work/$shape.log" 2>&1 &
  local bench=$!
  wait_file "$work/ready-$shape" $bench || { cat "$work/$shape.log" >&2; return 1; }
  local pid
  pid=$(wine_pid screen_reads_bench.exe) || { echo "run-bench: no benchmark process" >&2; return 1; }
  local s0 s1 w0 w1 x0 x1
  s0=$(cpu_ticks "$pid"); w0=$(cpu_ticks "$wineserver_pid"); x0=$(cpu_ticks "$xvfb_pid")
  touch "$work/go-$shape"
  wait_file "$work/done-$shape" $bench || { cat "$work/$shape.log" >&2; return 1; }
  s1=$(cpu_ticks "$pid"); w1=$(cpu_ticks "$wineserver_pid"); x1=$(cpu_ticks "$xvfb_pid")
  touch "$work/measured-$shape"
  wait "$bench" || { cat "$work/$shape.log" >&2; return 1; }
  echo "$(seconds_of $((s1 - s0))) $(seconds_of $((w1 - w0))) $(seconds_of $((x1 - x0)))"
}

# Rounds take the shapes in turn, so that a change in the machine's load
# falls on all; round 0 warms up and is not counted.
results=$work/results
: >"$results"
for round in $(seq 0 "$rounds"); do
  line=""
  for shape in "${shapes[@]}"; do
    figures=$(run_shape "$shape") || exit 1
    line="$line $figures"
  done
  echo "run-bench: round $round:$line" >&2
  [ "$round" -eq 0 ] || echo "$line" >>"$results"
done

echo "screen reads under Wine, $rounds rounds of $polls polls of a 1280x800 screen (after one warm-up round)"
echo "load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v rounds="$rounds" -v width=40 -v polls="$polls" -v names="${shapes[*]}" "$bench_median_awk"'
{
  n = split(names, shape, " ")
  for (i = 1; i <= n; ++i) {
    o = 1 + (i - 1) * 3
    us = 1e6 / polls
    val[shape[i] "own", NR] = $(o) * us
    val[shape[i] "wine", NR] = $(o + 1) * us
    val[shape[i] "x", NR] = $(o + 2) * us
    val[shape[i] "all", NR] = ($(o) + $(o + 1) + $(o + 2)) * us
  }
  for (i = 1; i <= n; ++i)
    val[shape[i] "ratio", NR] = val["rowsall", NR] > 0 ? val[shape[i] "all", NR] / val["rowsall", NR] : 0
}
END {
  n = split(names, shape, " ")
  printf "median (lowest - highest) of %d rounds, CPU microseconds per poll\n", rounds
  for (i = 1; i <= n; ++i) {
    show(shape[i] ": own", shape[i] "own", "%8.0f")
    show(shape[i] ": wineserver", shape[i] "wine", "%8.0f")
    show(shape[i] ": Xvfb", shape[i] "x", "%8.0f")
    show(shape[i] ": all-in", shape[i] "all", "%8.0f")
  }
  for (i = 2; i <= n; ++i)
    show("ratio: all-in " shape[i] " / rows", shape[i] "ratio", "%8.2f")
}' "$results"
