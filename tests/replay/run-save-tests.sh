#!/usr/bin/env bash
# Runs the recording-save tests with the cut on another file system than the
# target (a folder in /dev/shm, a tmpfs) and a file-size limit below the
# cut's size, so that writing a copy of it fails half-way.
#     run-save-tests.sh TEST_EXE WINE_RUN
set -u
exe=$1
wine_run=$2
other=$(mktemp -d /dev/shm/tamo-save.XXXXXX) || { echo "run-save-tests: no folder in /dev/shm" >&2; exit 1; }
trap 'rm -rf "$other"' EXIT
if [ "$(stat -c %d "$other")" = "$(stat -c %d "$(dirname "$exe")")" ]; then
  echo "run-save-tests: /dev/shm is on the build tree's file system; another drive is needed" >&2
  exit 1
fi
limit_kib=2048
dd if=/dev/urandom of="$other/big-cut.RVZ" bs=1024 count=$((limit_kib * 2)) status=none || exit 1
# Drive Z: is the Linux root.
export TAMO_OTHER_DRIVE_DIR="Z:${other//\//\\}"
# A write past the limit fails with EFBIG instead of ending the program.
trap '' XFSZ
ulimit -f "$limit_kib"
"$wine_run" "$exe"
