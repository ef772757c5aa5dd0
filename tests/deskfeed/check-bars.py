#!/usr/bin/env python3
"""Checks a viewer's picture of the test's colour bars: four vertical bars,
red, green, blue and yellow, across the whole screen. The picture is a JPEG,
so each bar is sampled away from its edges and compared with a tolerance.
Prints "ok" or what is wrong.
    check-bars.py PICTURE WIDTH HEIGHT"""
import subprocess
import sys

BARS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]
TOLERANCE = 40


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True).stdout
    w, h = (int(v) for v in size.split())
    pixels = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    if (w, h) != (width, height):
        print(f"picture is {w}x{h}, the screen {width}x{height}")
        return
    for bar, want in enumerate(BARS):
        left, right = width * bar // len(BARS), width * (bar + 1) // len(BARS)
        for x in range(left + 8, right - 8, 17):
            for y in range(8, height - 8, 23):
                at = (y * w + x) * 3
                got = tuple(pixels[at:at + 3])
                if any(abs(g - e) > TOLERANCE for g, e in zip(got, want)):
                    print(f"pixel {x},{y} is {got}, bar {bar} wants {want}")
                    return
    print("ok")


main()
