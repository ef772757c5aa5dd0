#!/usr/bin/env python3
"""Reads a lesson the kernel recorded with ffprobe, sox and ffmpeg.

    check_lesson.py OUTPUT_FOLDER NAME            the whole lesson NAME.rvz:
        Version=11, three streams, about 10 s, the tone's frequency by sox,
        the camera's colour bars in a frame saved as NAME-frame5s.png
    check_lesson.py OUTPUT_FOLDER NAME --killed   a lesson whose program was
        killed: ffprobe reads its packets up to the last one
    check_lesson.py OUTPUT_FOLDER NAME --no-camera   sound and screen only:
        Version=11, two streams, the tone's frequency
"""
import json
import os
import re
import subprocess
import sys

BARS = [(255, 255, 255), (0, 255, 255), (255, 255, 0), (0, 255, 0),
        (255, 0, 255), (0, 0, 255), (255, 0, 0), (0, 0, 0)]


def fail(message):
    print("check_lesson: FAILED: " + message)
    sys.exit(1)


def run(args, binary=False):
    result = subprocess.run(args, capture_output=True)
    if result.returncode != 0:
        fail(" ".join(args) + ": " + result.stderr.decode(errors="replace"))
    return result.stdout if binary else result.stdout.decode()


def probe(path, *what):
    return json.loads(run(["ffprobe", "-v", "error", *what, "-of", "json", path]))


def check_killed(path):
    packets = probe(path, "-show_entries", "packet=stream_index,pts")["packets"]
    streams = {p["stream_index"] for p in packets}
    if len(packets) < 20 or len(streams) != 3:
        fail("%s: %d packets in streams %s" % (path, len(packets), sorted(streams)))
    last = max(float(p["pts"]) for p in packets) / 1000.0
    if last < 2.0:
        fail("%s: the last packet is at %.1f s" % (path, last))
    print("check_lesson: %s killed at %.1f s, %d packets readable" % (os.path.basename(path), last, len(packets)))


def check_tone(folder, name, path):
    wav = os.path.join(folder, name + "-audio.wav")
    run(["ffmpeg", "-v", "error", "-y", "-i", path, "-map", "0:a", wav])
    stat = subprocess.run(["sox", wav, "-n", "stat"], capture_output=True, text=True).stderr
    found = re.search(r"Rough\s+frequency:\s+(\d+)", stat)
    if not found or abs(int(found.group(1)) - 1000) > 30:
        fail("%s: sox says %s" % (name, stat))
    return found.group(1)


def longest_span(path):
    """How long the test says the recording could have lasted at most
    (from before its start to after its stop): on a busy machine a lesson
    lasts longer than its waits add up to."""
    span_path = os.path.splitext(path)[0] + ".span"
    try:
        with open(span_path) as f:
            return float(f.read())
    except (OSError, ValueError) as e:
        fail("%s: no recorded span (%s)" % (span_path, e))


def check_header(name, path, stream_count, min_s, max_s):
    # A file may be up to a second longer than the span: its last packet's
    # duration and the preroll.
    max_s = max(max_s, longest_span(path) + 1.0)
    info = probe(path, "-show_format", "-show_streams")
    fmt = info["format"]
    if fmt.get("tags", {}).get("Version") != "11":
        fail("%s: tags %s" % (name, fmt.get("tags")))
    kinds = [s.get("codec_type", "data") for s in info["streams"]]
    if len(kinds) != stream_count or kinds[0] != "audio" or (stream_count == 3 and kinds[1] != "video"):
        fail("%s: streams %s" % (name, kinds))
    duration = float(fmt["duration"])
    if not min_s <= duration <= max_s:
        fail("%s: duration %.2f s" % (name, duration))
    return kinds, duration


# Sound and screen only: two streams.
def check_without_camera(folder, name, path):
    kinds, duration = check_header(name, path, 2, 9.0, 14.0)
    tone = check_tone(folder, name, path)
    print("check_lesson: %s Version=11, streams %s, %.2f s, tone %s Hz" % (name, kinds, duration, tone))


def check_whole(folder, name, path):
    kinds, duration = check_header(name, path, 3, 9.0, 11.5)
    tone = check_tone(folder, name, path)

    frame_png = os.path.join(folder, name + "-frame5s.png")
    run(["ffmpeg", "-v", "error", "-y", "-ss", "5", "-i", path, "-map", "0:v", "-frames:v", "1", frame_png])
    raw = run(["ffmpeg", "-v", "error", "-i", frame_png, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], True)
    width, height = 320, 240
    if len(raw) != width * height * 3:
        fail("%s: frame of %d bytes" % (name, len(raw)))
    y = height * 3 // 4
    seen = set()
    for x in range(width):
        pixel = raw[(y * width + x) * 3:(y * width + x) * 3 + 3]
        for i, bar in enumerate(BARS):
            if all(abs(a - b) < 48 for a, b in zip(pixel, bar)):
                seen.add(i)
    if len(seen) < 7:
        fail("%s: only bars %s visible in %s" % (name, sorted(seen), frame_png))
    print("check_lesson: %s Version=11, streams %s, %.2f s, tone %s Hz, camera bars in %s"
          % (name, kinds, duration, tone, os.path.basename(frame_png)))


def main():
    folder, name = sys.argv[1], sys.argv[2]
    path = os.path.join(folder, name + ".rvz")
    if not os.path.exists(path):
        fail(path + " is missing")
    if "--killed" in sys.argv[3:]:
        check_killed(path)
    elif "--no-camera" in sys.argv[3:]:
        check_without_camera(folder, name, path)
    else:
        check_whole(folder, name, path)


main()
