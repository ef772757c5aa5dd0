#!/usr/bin/env python3
"""A recording made with sound off: its audio stream is there, lasts about as
long as the recording, and holds silence (ffmpeg's volumedetect)."""
import re
import subprocess
import sys


def main():
    path = sys.argv[1]
    min_seconds = float(sys.argv[2])
    out = subprocess.run(['ffmpeg', '-hide_banner', '-nostats', '-i', path, '-map', '0:a', '-af',
                          'volumedetect', '-f', 'null', '-'], capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f'ffmpeg failed on {path}: {out.stderr[-500:]}')
    peak = re.search(r'max_volume: (-?[\d.]+|-inf) dB', out.stderr)
    samples = re.search(r'n_samples: (\d+)', out.stderr)
    rate = re.search(r'Audio: pcm_\w+.*?, (\d+) Hz', out.stderr)
    if not (peak and samples and rate):
        sys.exit(f'no audio statistics for {path}')
    seconds = int(samples.group(1)) / int(rate.group(1))
    if seconds < min_seconds:
        sys.exit(f'{path}: {seconds:.2f} s of audio, expected at least {min_seconds}')
    if peak.group(1) != '-inf' and float(peak.group(1)) > -90.0:
        sys.exit(f'{path}: audio peaks at {peak.group(1)} dB, expected silence')
    print(f'{path}: {seconds:.2f} s of silence')


if __name__ == '__main__':
    main()
