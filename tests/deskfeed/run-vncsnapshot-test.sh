#!/usr/bin/env bash
# vncsnapshot, a Linux VNC viewer, as an independent peer of the screen
# server: the Windows test program shows colour bars over the whole screen,
# starts the module and writes a viewer password file and "ready" (the screen
# size and the port the server published); this script takes the picture,
# checks the bars and writes the verdict to "done".
#     run-vncsnapshot-test.sh TEST_EXE WINE_RUN
set -u
exe=$1
wine_run=$2
work=$(mktemp -d /tmp/tamo-vncsnapshot.XXXXXX)
output=$(dirname "$exe")/../../test-output/deskfeed
test_pid=
cleanup() {
  [ -n "$test_pid" ] && kill "$test_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

TAMO_SNAPSHOT_DIR="Z:$work" WINEDEBUG=-all "$wine_run" "$exe" --gtest_filter='DeskfeedSnapshot.*' \
  >"$work/test.log" 2>&1 &
test_pid=$!

for _ in $(seq 300); do
  [ -e "$work/ready" ] && break
  kill -0 "$test_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -e "$work/ready" ]; then
  cat "$work/test.log"
  echo "run-vncsnapshot-test: the server did not get ready" >&2
  exit 1
fi
read -r width height port <"$work/ready"
if [ -z "${port:-}" ]; then
  echo "run-vncsnapshot-test: the test wrote no screen size or port" >&2
  exit 1
fi

# The port the server published; a viewer counts displays from 5900, and the
# system's ports for listeners lie far above.
if [ "$port" -lt 5900 ]; then
  echo "run-vncsnapshot-test: port $port is below the viewer's first display" >&2
  exit 1
fi
verdict=ok
if ! timeout 60 vncsnapshot -quiet -passwd "$work/passwd" -quality 95 "127.0.0.1:$((port - 5900))" "$work/snapshot.jpg" \
    >"$work/vncsnapshot.log" 2>&1; then
  verdict="vncsnapshot failed: $(tr '\n' ' ' <"$work/vncsnapshot.log")"
else
  cp "$work/snapshot.jpg" "$output/vncsnapshot.jpg" 2>/dev/null
  verdict=$(python3 "$(dirname "$0")/check-bars.py" "$work/snapshot.jpg" "$width" "$height" 2>&1)
fi
echo "$verdict" >"$work/done"
wait "$test_pid"
rc=$?
test_pid=
cat "$work/test.log"
echo "vncsnapshot: $verdict"
[ "$verdict" = ok ] || exit 1
exit $rc
