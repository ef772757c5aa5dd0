#!/usr/bin/env bash
# Two users' sessions on one machine: the test environment's Wine prefix and a
# second one with a wineserver of its own (so their named objects and
# processes are apart, as two sessions' are) share the X display and the
# machine's loopback network. The program records in both at once; each test
# checks its own lesson is whole.
#     run-two-sessions-test.sh TEST_EXE WINE_RUN BUILD_DIR
# The second prefix is made once (about a minute) and kept in
# BUILD_DIR/wine/second-prefix. Every process started here is stopped by its pid.
set -u
exe=$1
wine_run=$2
build=$3
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
state=$build/wine
second=$state/second-prefix
work=$(mktemp -d /tmp/tamo-sessions.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  WINEPREFIX=$second "$wineserver" -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

[ -f "$state/env" ] || { echo "run-two-sessions-test: no test environment" >&2; exit 1; }
display=$(. "$state/env"; echo "$DISPLAY")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$second/.tamo-ready" ]; then
  echo "run-two-sessions-test: making the second prefix" >&2
  rm -rf "$second"
  mkdir -p "$second"
  DISPLAY=$display WINEPREFIX=$second "$wine" wineboot -i >/dev/null 2>&1
  # The test environment's own settings: unmanaged windows, no crash dialog.
  if [ -f "$state/bench.reg" ]; then
    DISPLAY=$display WINEPREFIX=$second "$wine" regedit /S \
      "$(WINEPREFIX=$second "$wine" winepath -w "$state/bench.reg" 2>/dev/null)" >/dev/null 2>&1
  fi
  WINEPREFIX=$second "$wineserver" -w
  touch "$second/.tamo-ready"
fi
# The capture devices, as the test environment registers them in its prefix.
sources=$build/tests/fixtures/bin/TamoTestSources.ax
(cd "$(dirname "$sources")" && DISPLAY=$display WINEPREFIX=$second "$wine" regsvr32 /s "$(basename "$sources")") \
  >/dev/null 2>&1 || { echo "run-two-sessions-test: the test capture sources did not register" >&2; exit 1; }

filter=--gtest_filter=ScreenServerSessions.RecordsBesideAnotherSession
TAMO_SESSIONS_DIR="Z:$work" TAMO_SESSION_ROLE=first "$wine_run" "$exe" "$filter" >"$work/first.log" 2>&1 &
first=$!
pids+=("$first")
# The second session: the same program and tests, its own prefix and server.
(
  export DISPLAY=$display WINEPREFIX=$second CUPS_SERVER=$state/cups/no-server.sock
  export WINEPATH="Z:${build//\//\\}\\linedraw"
  TAMO_SESSIONS_DIR="Z:$work" TAMO_SESSION_ROLE=second exec "$wine" "$exe" "$filter"
) >"$work/second.log" 2>&1 &
second_pid=$!
pids+=("$second_pid")

wait "$first"
first_rc=$?
wait "$second_pid"
second_rc=$?
pids=()
echo "=== first session ==="
cat "$work/first.log"
echo "=== second session ==="
cat "$work/second.log"
if grep -q 'wine: Unhandled' "$work/second.log"; then
  echo "run-two-sessions-test: the second session's test crashed" >&2
  [ "$second_rc" -ne 0 ] || second_rc=3
fi
[ "$first_rc" -eq 0 ] && [ "$second_rc" -eq 0 ] || exit 1
echo "run-two-sessions-test: both lessons are whole"
