#!/usr/bin/env python3
"""Reads the lesson and its 2-4 s cut that replay_copier_tests left in the
given folder with ffprobe and with asf_dump (run through the given command):
every sample before the range at its time, nothing from inside the range but
the key point and its screen chunks at the seam, every later sample 2 s
earlier with the same bytes, the "Version" tag kept and the duration 2 s
shorter. Exits non-zero on the first failed check.

usage: check_cut.py FOLDER ASF_DUMP_COMMAND..."""
import json
import os
import subprocess
import sys

FOLDER = sys.argv[1]
ASF_DUMP = sys.argv[2:]
SOURCE = os.path.join(FOLDER, "lesson.RVZ")
CUT = os.path.join(FOLDER, "cut-2s-4s.RVZ")
BEGIN_MS, END_MS = 2000, 4000
SCREEN_STREAM = 3


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def run(args):
    result = subprocess.run(args, capture_output=True)
    if result.returncode != 0:
        fail(" ".join(args) + " exited with " + str(result.returncode) + ": " + result.stderr.decode(errors="replace"))
    return result.stdout.decode()


def probe(path):
    info = json.loads(run(["ffprobe", "-v", "error", "-show_format", "-show_packets", "-of", "json", path]))
    packets = {}
    for p in info["packets"]:
        packets.setdefault(p["stream_index"], []).append(round(float(p["pts_time"]) * 1000))
    return info["format"], packets


def dump(path):
    samples = {}
    for line in run(ASF_DUMP + [os.path.relpath(path)]).splitlines():
        stream, ms, clean, size, crc = line.split("\t")
        samples.setdefault(int(stream), []).append((int(ms), clean == "1", int(size), crc))
    return samples


def expected_times(times):
    return [t for t in times if t < BEGIN_MS] + [t - (END_MS - BEGIN_MS) for t in times if t >= END_MS]


def check_ffprobe():
    source_format, source = probe(SOURCE)
    cut_format, cut = probe(CUT)
    if sorted(source) != sorted(cut):
        fail("ffprobe: streams %s became %s" % (sorted(source), sorted(cut)))
    held = 0
    for index, times in source.items():
        base = min(times)  # the container's preroll, the same in both files
        want = expected_times([t - base for t in times])
        got = [t - base for t in cut[index]]
        extra = got.count(BEGIN_MS) - want.count(BEGIN_MS)
        if [t for t in got if t != BEGIN_MS] != [t for t in want if t != BEGIN_MS] or extra < 0:
            fail("ffprobe: stream %d times %s, wanted %s" % (index, got[:40], want[:40]))
        held += extra
    if held == 0:
        fail("ffprobe: nothing of the range's key point at the seam")
    shorter = float(source_format["duration"]) - float(cut_format["duration"])
    if abs(shorter - (END_MS - BEGIN_MS) / 1000) > 0.05:
        fail("ffprobe: the cut is %.3f s shorter, wanted 2 s" % shorter)
    version = source_format.get("tags", {}).get("Version")
    if version is None or cut_format.get("tags", {}).get("Version") != version:
        fail("ffprobe: \"Version\" %s became %s" % (version, cut_format.get("tags", {}).get("Version")))
    print("ffprobe: times shifted, duration %.3f s, Version %s" % (float(cut_format["duration"]), version))


def check_asf_dump():
    source = dump(SOURCE)
    cut = dump(CUT)
    for stream, samples in source.items():
        before = [s for s in samples if s[0] < BEGIN_MS]
        after = [(s[0] - (END_MS - BEGIN_MS),) + s[1:] for s in samples if s[0] >= END_MS]
        got = cut.get(stream, [])
        seam = got[len(before):len(got) - len(after)]
        if got[:len(before)] != before or got[len(got) - len(after):] != after:
            fail("asf_dump: stream %d differs outside the seam" % stream)
        inside = [s[1:] for s in samples if BEGIN_MS <= s[0] < END_MS]
        if stream != SCREEN_STREAM:
            if seam:
                fail("asf_dump: stream %d keeps %d samples of the range" % (stream, len(seam)))
            continue
        if not seam or not seam[0][1]:
            fail("asf_dump: the screen stream's seam does not begin with the key point: %s" % seam[:3])
        if any(s[0] != BEGIN_MS for s in seam) or any(s[1:] not in inside for s in seam):
            fail("asf_dump: the seam holds samples that are not the range's, at the cut's time: %s" % seam)
        print("asf_dump: stream %d keeps %d of the range's %d samples at %d ms" % (stream, len(seam), len(inside), BEGIN_MS))


check_ffprobe()
check_asf_dump()
print("cut checked")
