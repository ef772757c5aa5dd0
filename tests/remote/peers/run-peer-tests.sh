#!/usr/bin/env bash
# Runs a peer test program: x11vnc (on an Xvfb screen) and Xvnc show the test
# picture on their root windows; the Windows test program connects to them
# under Wine and asks this script, through a request file, to look at or act
# on the Linux side: where the server's pointer is, to move the real pointer
# over the Wine window, to read the Wine display's clipboard and to resize
# Xvnc's screen.
#     run-peer-tests.sh TEST_EXE WINE_RUN
set -u
exe=$1
wine_run=$2
here=$(cd "$(dirname "$0")" && pwd)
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

# The Wine test environment of this build tree (its X display is Wine's).
env_file=${TAMO_WINE_ENV:-}
if [ -z "$env_file" ]; then
  dir=$PWD
  while [ "$dir" != / ] && [ ! -f "$dir/wine/env" ]; do dir=$(dirname "$dir"); done
  env_file=$dir/wine/env
fi
[ -f "$env_file" ] || { echo "run-peer-tests: no Wine test environment" >&2; exit 2; }
wine_display=$(. "$env_file" && echo "$DISPLAY")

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
# A port nobody listens on, so that parallel runs in other worktrees do not clash.
free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 20000))
    (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null || { echo $port; return 0; }
  done
  return 1
}

"$here/make-test-picture.sh" "$work" || exit 1
mkdir -p "$(dirname "$exe")/../../test-output/remote"
cp "$work/picture.png" "$(dirname "$exe")/../../test-output/remote/$(basename "$exe" .exe)-picture.png" 2>/dev/null

x11vnc_port=$(free_port) && xvnc_port=$(free_port) || exit 1
vfb=$(start_x xvfb Xvfb -screen 0 320x240x24 -nolisten tcp) || exit 1
xvnc=$(start_x xvnc Xvnc -geometry 320x240 -depth 24 -rfbport "$xvnc_port" -SecurityTypes None -localhost \
  -nolisten tcp -AlwaysShared) || exit 1
DISPLAY=":$vfb" display -window root "$work/picture.png"
DISPLAY=":$xvnc" display -window root "$work/picture.png"
DISPLAY=":$vfb" x11vnc -rfbport "$x11vnc_port" -localhost -nopw -forever -shared -quiet -nocursor -noxdamage \
  >"$work/x11vnc.log" 2>&1 &
pids+=($!)
wait_for_port "$x11vnc_port" || exit 1
wait_for_port "$xvnc_port" || exit 1

hex() { od -An -v -tx1 | tr -d ' \n'; }

# Answers one request; only these commands exist.
answer() {
  local command=$1 argument=${2:-} more=${3:-}
  case "$command" in
    server-pointer) DISPLAY=":$xvnc" xdotool getmouselocation --shell | head -2 | tr '\n' ' ' ;;
    wine-pointer) DISPLAY=$wine_display xdotool mousemove "$argument" "$more" && echo ok ;;
    wine-clipboard) DISPLAY=$wine_display timeout 5 xclip -o -selection clipboard 2>/dev/null | hex ;;
    resize) DISPLAY=":$xvnc" xrandr -s "$argument" >/dev/null 2>&1 && echo ok ;;
    resize-loop)
      ( end=$((SECONDS + argument))
        while [ $SECONDS -lt $end ]; do
          for size in 640x480 800x600 320x240; do DISPLAY=":$xvnc" xrandr -s $size >/dev/null 2>&1; sleep 0.3; done
        done
        DISPLAY=":$xvnc" xrandr -s 320x240 >/dev/null 2>&1 ) &
      echo $! >"$work/resize-loop.pid"
      echo ok ;;
    resize-loop-done) [ -f "$work/resize-loop.pid" ] && wait "$(cat "$work/resize-loop.pid")" 2>/dev/null; echo ok ;;
    *) echo "error: unknown request" ;;
  esac
}

( while :; do
    if [ -f "$work/request" ]; then
      read -r command argument more < <(tr -d '\r' <"$work/request")
      rm -f "$work/request"
      answer "$command" "$argument" "$more" >"$work/reply.tmp" 2>&1
      mv "$work/reply.tmp" "$work/reply"
    fi
    sleep 0.05
  done ) &
echo $! >"$work/requests.pid"

TAMO_PEER_PICTURE="Z:$work/picture.rgb" TAMO_PEER_X11VNC_PORT=$x11vnc_port TAMO_PEER_XVNC_PORT=$xvnc_port \
TAMO_PEER_REQUEST="Z:$work/request" TAMO_PEER_REPLY="Z:$work/reply" WINEDEBUG=-all "$wine_run" "$exe"
