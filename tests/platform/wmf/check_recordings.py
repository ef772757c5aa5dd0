#!/usr/bin/env python3
"""Reads the recordings that wmf_writer_tests left in the given folder with
ffprobe and ffmpeg: container, "Version" tag, streams, duration, one packet
per sample written, the tone's frequency, the video pattern, and truncated
copies of each file. Exits non-zero on the first failed check."""
import json
import math
import os
import random
import struct
import subprocess
import sys
import wave

FOLDER = sys.argv[1]
SCREEN_STREAM = 3


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def run(args, binary=False):
    result = subprocess.run(args, capture_output=True)
    if result.returncode != 0:
        fail(" ".join(args) + " exited with " + str(result.returncode) + ": " + result.stderr.decode(errors="replace"))
    return result.stdout if binary else result.stdout.decode()


def probe(path, *what):
    return json.loads(run(["ffprobe", "-v", "error", *what, "-of", "json", path]))


def read_expect(base):
    expect = {"streams": {}}
    with open(os.path.join(FOLDER, base + ".expect")) as f:
        for line in f:
            key, *values = line.split()
            if key == "stream":
                expect["streams"][int(values[0])] = int(values[1])
            else:
                expect[key] = [float(v) for v in values]
    return expect


def goertzel_power(samples, rate, hz):
    coeff = 2 * math.cos(2 * math.pi * hz / rate)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + coeff * s1 - s2, s1
    return s1 * s1 + s2 * s2 - coeff * s1 * s2


def main_frequency(wav_path):
    """Strongest frequency between 50 and 3000 Hz: 10 Hz steps over a tenth
    of a second (its peak is that wide), then 1 Hz around the peak over half
    a second. The search is most of this script's work, done in Python."""
    with wave.open(wav_path) as w:
        rate = w.getframerate()
        w.setpos(rate)
        frames = w.readframes(rate // 2)
    samples = struct.unpack("<%dh" % (len(frames) // 2), frames)
    tenth = samples[:rate // 10]
    coarse = max(range(50, 3000, 10), key=lambda hz: goertzel_power(tenth, rate, hz))
    return max(range(coarse - 10, coarse + 11), key=lambda hz: goertzel_power(samples, rate, hz))


def pattern(frame, x):
    bar = ((x + 4 * frame) // 40) % 8
    return (255 if bar & 1 else 0, 255 if bar & 2 else 0, 255 if bar & 4 else 0)


def check_video(path, base, width, height, frames_expected):
    raw = run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], True)
    frame_bytes = width * height * 3
    frames = len(raw) // frame_bytes
    if frames != frames_expected:
        fail("%s: %d video frames decoded, %d written" % (base, frames, frames_expected))
    for frame in (0, frames // 2, frames - 1):
        for y in (10, height // 2, height - 10):
            for x in range(20, width - 20, 40):
                # Middle of a bar at this frame: shift x to the bar's centre.
                cx = x - (4 * frame) % 40
                cx = cx + 40 if cx < 4 else cx
                if cx >= width - 4:
                    continue
                at = frame * frame_bytes + (y * width + cx) * 3
                got = raw[at:at + 3]
                want = pattern(frame, cx)
                if any(abs(g - w) > 48 for g, w in zip(got, want)):
                    fail("%s: frame %d pixel %d,%d is %s, pattern %s" % (base, frame, cx, y, tuple(got), want))
    run(["ffmpeg", "-v", "error", "-y", "-ss", "5", "-i", path, "-frames:v", "1",
         os.path.join(FOLDER, base + "_frame5s.png")])


def packets_of(path):
    listed = probe(path, "-show_entries", "packet=stream_index,pts,size,pos")["packets"]
    return [(p["stream_index"], int(p["pts"]), int(p["size"]), int(p.get("pos", -1))) for p in listed]


def check_truncation(path, base, packets):
    with open(path, "rb") as f:
        data = f.read()
    header_bytes = struct.unpack_from("<Q", data, 16)[0]
    packet_size = struct.unpack_from("<I", data, 122)[0]
    data_start = header_bytes + 50
    data_end = data_start + struct.unpack_from("<Q", data, 30 + 24 + 16 + 16)[0] * packet_size
    cut_path = os.path.join(FOLDER, base + "_cut.asf")
    rng = random.Random(base)
    for _ in range(6):
        cut = rng.randrange(data_start, data_end)
        with open(cut_path, "wb") as f:
            f.write(data[:cut])
        read = packets_of(cut_path)
        # Samples that surely lie in whole packets before the cut.
        complete = 0
        for stream, pts, size, pos in packets:
            spans = 1 + (size + packet_size - 32) // (packet_size - 31)
            if pos < 0 or pos + spans * packet_size > cut:
                break
            complete += 1
        if len(read) < complete:
            fail("%s cut at %d: %d samples read, %d whole before the cut" % (base, cut, len(read), complete))
        for i in range(complete):
            if read[i][:3] != packets[i][:3]:
                fail("%s cut at %d: sample %d read as %s, written %s" % (base, cut, i, read[i], packets[i]))
        run(["ffmpeg", "-v", "error", "-i", cut_path, "-map", "0:a", "-f", "null", "-"])
    os.remove(cut_path)


def check(base):
    path = os.path.join(FOLDER, base + ".asf")
    expect = read_expect(base)
    info = probe(path, "-show_format", "-show_streams")
    fmt = info["format"]
    if fmt["format_name"] != "asf":
        fail("%s: format %s" % (base, fmt["format_name"]))
    if fmt.get("tags", {}).get("Version") != "11":
        fail("%s: tags %s" % (base, fmt.get("tags")))
    if not 9.5 <= float(fmt["duration"]) <= 10.5:
        fail("%s: duration %s" % (base, fmt["duration"]))

    # ffprobe lists the streams in the header's order, which is the profile's:
    # audio 1, video 2 when present, screen 3.
    numbers = sorted(expect["streams"])
    if len(info["streams"]) != len(numbers):
        fail("%s: %d streams, written %d" % (base, len(info["streams"]), len(numbers)))
    index_to_number = {s["index"]: numbers[i] for i, s in enumerate(info["streams"])}
    by_number = {index_to_number[s["index"]]: s for s in info["streams"]}
    if by_number[SCREEN_STREAM].get("codec_type", "unknown") in ("audio", "video"):
        fail("%s: screen stream read as %s" % (base, by_number[SCREEN_STREAM]["codec_type"]))
    audio = by_number[1]
    if audio["codec_name"] != "adpcm_ima_wav" or int(audio["sample_rate"]) != int(expect["sample_rate"][0]):
        fail("%s: audio stream %s" % (base, audio))
    if "video" in expect:
        video = by_number[2]
        if video["codec_name"] != "mjpeg" or (video["width"], video["height"]) != tuple(int(v) for v in expect["video"][:2]):
            fail("%s: video stream %s" % (base, video))

    # One packet per sample written, per stream.
    packets = packets_of(path)
    counts = {}
    for stream_index, *_ in packets:
        number = index_to_number[stream_index]
        counts[number] = counts.get(number, 0) + 1
    if counts != expect["streams"]:
        fail("%s: packets per stream %s, samples written %s" % (base, counts, expect["streams"]))

    wav = os.path.join(FOLDER, base + "_audio.wav")
    run(["ffmpeg", "-v", "error", "-y", "-i", path, "-map", "0:a", wav])
    hz = main_frequency(wav)
    if abs(hz - expect["tone_hz"][0]) > 4:
        fail("%s: main frequency %d Hz, tone %g Hz" % (base, hz, expect["tone_hz"][0]))

    if "video" in expect:
        check_video(path, base, int(expect["video"][0]), int(expect["video"][1]), expect["streams"][2])
    check_truncation(path, base, packets)
    print("%s: asf, Version=11, %s s, packets %s, tone %d Hz%s, truncated copies readable"
          % (base, fmt["duration"], counts, hz, ", video pattern matches" if "video" in expect else ""))


for name in ("tamo", "tamo_na", "tamo_nv"):
    check(name)
