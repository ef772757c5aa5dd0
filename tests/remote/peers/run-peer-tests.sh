#!/usr/bin/env bash
# Runs the peer screen tests: starts x11vnc on an Xvfb screen and Xvnc, both
# showing a known picture on the root window, then the Windows test program
# under Wine. Resizes Xvnc's screen when the program asks for it.
#     run-peer-tests.sh TEST_EXE WINE_RUN
set -u
exe=$1
wine_run=$2
x11vnc_port=5971
xvnc_port=5972
work=$(mktemp -d /tmp/tamo-peers.XXXXXX)
pids=()
cleanup() {
  local f
  for f in "$work"/*.pid; do [ -f "$f" ] && pids+=("$(cat "$f")"); done
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# Starts an X server and prints the display number it chose (-displayfd), so
# that parallel test runs never race for a number.
start_x() {
  local name=$1; shift
  local fifo="$work/$name.displayfd"
  mkfifo "$fifo"
  "$@" -displayfd 3 3>"$fifo" >/dev/null 2>&1 &
  echo $! >"$work/$name.pid"
  local number
  read -r -t 20 number <"$fifo" || { echo "run-peer-tests: $name did not start" >&2; return 1; }
  echo "$number"
}
wait_for_port() {
  local i
  for i in $(seq 100); do
    (exec 3<>/dev/tcp/127.0.0.1/"$1") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "run-peer-tests: nothing listens on port $1" >&2
  return 1
}

"$(dirname "$0")/make-test-picture.sh" "$work" || exit 1
cp "$work/picture.png" "$(dirname "$exe")/../../test-output/remote/peer-picture.png" 2>/dev/null

vfb=$(start_x xvfb Xvfb -screen 0 320x240x24 -nolisten tcp) || exit 1
xvnc=$(start_x xvnc Xvnc -geometry 320x240 -depth 24 -rfbport $xvnc_port -SecurityTypes None -localhost \
  -nolisten tcp) || exit 1
DISPLAY=":$vfb" display -window root "$work/picture.png"
DISPLAY=":$xvnc" display -window root "$work/picture.png"
DISPLAY=":$vfb" x11vnc -rfbport $x11vnc_port -localhost -nopw -forever -shared -quiet -nocursor -noxdamage \
  >"$work/x11vnc.log" 2>&1 &
pids+=($!)
wait_for_port $x11vnc_port || exit 1
wait_for_port $xvnc_port || exit 1

resize_request="$work/resize-request"
( while [ ! -e "$resize_request" ]; do sleep 0.1; done
  DISPLAY=":$xvnc" xrandr -s "$(head -1 "$resize_request")" ) &
pids+=($!)

TAMO_PEER_PICTURE="Z:$work/picture.rgb" TAMO_PEER_X11VNC_PORT=$x11vnc_port TAMO_PEER_XVNC_PORT=$xvnc_port \
TAMO_PEER_RESIZE_REQUEST="Z:$resize_request" WINEDEBUG=-all "$wine_run" "$exe"
