#!/usr/bin/env python3
"""A recording's duration as ffprobe reads it lies within a tolerance of the
wall-clock time it was recorded for.

    check_duration.py RECORDING EXPECTED_S TOLERANCE_S
    check_duration.py RECORDING --wall WALL_FILE TOLERANCE_S

WALL_FILE holds two numbers, the shortest and the longest the recording can
have lasted by the recording test's own clock (it cannot see the very moments
writing began and ended); the duration must lie between them, widened by the
tolerance on each side."""
import json
import subprocess
import sys


def read_duration(path):
    out = subprocess.run(['ffprobe', '-v', 'error', '-show_format', '-of', 'json', path],
                         capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f'ffprobe failed on {path}: {out.stderr[-500:]}')
    return float(json.loads(out.stdout)['format']['duration'])


def main():
    if len(sys.argv) == 5 and sys.argv[2] == '--wall':
        path, wall_file, tolerance = sys.argv[1], sys.argv[3], float(sys.argv[4])
        try:
            with open(wall_file) as f:
                shortest, longest = (float(v) for v in f.read().split()[:2])
        except (OSError, ValueError) as e:
            sys.exit(f'{wall_file}: no wall-clock bounds ({e})')
    elif len(sys.argv) == 4:
        path, expected, tolerance = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
        shortest = longest = expected
    else:
        sys.exit(__doc__)
    duration = read_duration(path)
    if not shortest - tolerance <= duration <= longest + tolerance:
        sys.exit(f'{path}: {duration:.2f} s, expected {shortest:.2f} to {longest:.2f} s +- {tolerance}')
    print(f'{path}: {duration:.2f} s (wall clock {shortest:.2f} to {longest:.2f} s)')


if __name__ == '__main__':
    main()
