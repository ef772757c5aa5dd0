#!/usr/bin/env bash
# Runs the update-check tests against a loopback update server made with
# Python's http.server (update_server.py), which serves the fixture installer.
#     run-update-tests.sh TEST_EXE INSTALLER WINE_RUN SIGNING_KEY
set -u
exe=$1
installer=$2
wine_run=$3
signing_key=$4
work=$(mktemp -d /tmp/tamo-update.XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

python3 "$(dirname "$0")/update_server.py" "$work/port" "$installer" "$signing_key" "$work" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/port" ]; then
  cat "$work/server.log" >&2
  echo "run-update-tests: the update server did not start" >&2
  exit 1
fi
# WinINet must reach the loopback server directly.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
TAMO_UPDATE_SERVER="http://127.0.0.1:$(cat "$work/port")" "$wine_run" "$exe"
rc=$?
[ "$rc" -eq 0 ] || cat "$work/server.log" >&2
exit "$rc"
