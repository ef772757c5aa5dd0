#!/usr/bin/env python3
"""A recording's duration as ffprobe reads it lies within a tolerance of the
expected one."""
import json
import subprocess
import sys


def main():
    path, expected, tolerance = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    out = subprocess.run(['ffprobe', '-v', 'error', '-show_format', '-of', 'json', path],
                         capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f'ffprobe failed on {path}: {out.stderr[-500:]}')
    duration = float(json.loads(out.stdout)['format']['duration'])
    if abs(duration - expected) > tolerance:
        sys.exit(f'{path}: {duration:.2f} s, expected {expected} +- {tolerance}')
    print(f'{path}: {duration:.2f} s')


if __name__ == '__main__':
    main()
