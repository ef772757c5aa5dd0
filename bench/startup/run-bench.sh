#!/usr/bin/env bash
# Stages the program with its components, stripped as the installer stages
# them, in a folder of its own and runs
# startup_bench on it: the time to the first window and the working set then,
# against Wine's notepad, medians of several alternating rounds.
#     bench/startup/run-bench.sh [BUILD_DIR] [ROUNDS]
# BUILD_DIR is an x64 build (default build/x64) with TamoPresenter,
# startup_bench, deskfeed and the test fixtures built, and a Wine environment
# started (scripts/wine-env start BUILD_DIR). Timings on a busy machine mean
# little.
set -eu -o pipefail
source_dir=$(realpath "$(dirname "$0")/../..")
build=$(realpath "${1:-build/x64}")
rounds=${2:-7}
bench=$build/bench/startup/startup_bench.exe
program=$build/app/TamoPresenter.exe
fixtures=$build/tests/fixtures/bin
for f in "$bench" "$program" "$build/deskfeed/deskfeed.mod" "$fixtures/streamreader.ax"; do
  [ -f "$f" ] || { echo "run-bench: $f is missing: build it first" >&2; exit 1; }
done
[ -f "$build/wine/env" ] || { echo "run-bench: start the Wine environment first (scripts/wine-env start $build)" >&2; exit 1; }

work=$(mktemp -d /tmp/tamo-startup-bench.XXXXXX)
filters=(streamreader.ax skyletfilter.ax colorconvert.ax)
# The staged filters are registered for the rounds; at the end the build's
# own are registered again, so the prefix never points at deleted files
# (a later start would fail its component check).
restore() {
  local f
  for f in "${filters[@]}"; do
    (cd "$fixtures" && "$source_dir/scripts/wine-run" regsvr32 /s "$f" >/dev/null 2>&1) ||
      echo "run-bench: $f of the build could not be registered again" >&2
  done
  rm -rf "$work"
}
trap restore EXIT
# What a user's installation holds: the program, its libraries and modules.
cp "$build"/app/*.exe "$build"/app/*.dll "$work"/ 2>/dev/null || cp "$program" "$work"/
cp "$build/deskfeed/deskfeed.mod" "$work/"
for f in "${filters[@]}"; do
  [ -e "$work/$f" ] || cp "$fixtures/$f" "$work/$f"
done
# Stripped, as the installer stages them: Wine maps the debug sections of an
# unstripped image with the rest (some 11 MB for the program), which no
# user's start pays.
strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt")
[ -x "$strip" ] || { echo "run-bench: no strip tool in $build/CMakeCache.txt" >&2; exit 1; }
for f in "$work"/*.exe "$work"/*.dll "$work"/*.mod "$work"/*.ax; do
  [ -e "$f" ] || continue
  "$strip" --strip-all "$f" || { echo "run-bench: $f could not be stripped" >&2; exit 1; }
done
export TAMO_WINE_ENV=$build/wine/env
for f in "${filters[@]}"; do
  # A filter left unregistered would make every start an error box, timed
  # as if it were the program's window.
  (cd "$work" && "$source_dir/scripts/wine-run" regsvr32 /s "$f" >/dev/null 2>&1) ||
    { echo "run-bench: $f could not be registered" >&2; exit 1; }
done
"$source_dir/scripts/wine-run" "$bench" "Z:$work/TamoPresenter.exe" "$rounds"
