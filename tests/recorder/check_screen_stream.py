#!/usr/bin/env python3
"""Reads the screen stream of test-output/recorder/screen-stream.asf with
ffprobe, a reader that is not ours, and checks that its packets are byte for
byte the samples the writer made (screen-stream-written.samples), with their
times and clean points.

    check_screen_stream.py OUTPUT_FOLDER
"""

import json
import os
import struct
import subprocess
import sys

MAGIC = b"TAMOSS3\0"
CLEAN_POINT = 1


def fail(message):
    print("check_screen_stream: " + message, file=sys.stderr)
    sys.exit(1)


def read_samples(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != MAGIC:
        fail("%s is not a sample file" % path)
    samples, at = [], 8
    while at < len(data):
        time, flags, size = struct.unpack_from("<QII", data, at)
        at += 16
        samples.append((time, flags, data[at:at + size]))
        at += size
    return samples


def packet_bytes(dump):
    out = bytearray()
    for line in dump.splitlines():
        if ":" not in line:
            continue
        # "00000010: 0a0b 0c0d ...  ascii": hex groups between the colon and the text.
        hex_part = line.split(":", 1)[1][:41]
        out += bytes.fromhex(hex_part.replace(" ", ""))
    return bytes(out)


def main():
    folder = sys.argv[1]
    asf = os.path.join(folder, "screen-stream.asf")
    info = json.loads(subprocess.run(
        ["ffprobe", "-v", "error", "-show_streams", "-show_packets", "-show_data", "-of", "json", asf],
        check=True, capture_output=True, text=True).stdout)
    screen_index = [s["index"] for s in info["streams"] if s.get("codec_type") not in ("audio", "video")]
    if len(screen_index) != 1:
        fail("streams %s" % [s.get("codec_type") for s in info["streams"]])
    packets = [p for p in info["packets"] if p["stream_index"] == screen_index[0]]
    written = read_samples(os.path.join(folder, "screen-stream-written.samples"))
    if len(packets) != len(written):
        fail("%d screen packets in the file, %d samples written" % (len(packets), len(written)))
    for i, (packet, (time, flags, data)) in enumerate(zip(packets, written)):
        got = packet_bytes(packet["data"])
        if got != data:
            fail("packet %d: %d bytes differ from the %d written" % (i, len(got), len(data)))
        pts_ms = int(packet["pts"])
        if pts_ms != time // 10000:
            fail("packet %d at %d ms, written at %d ms" % (i, pts_ms, time // 10000))
        clean = "K" in packet.get("flags", "")
        if flags & CLEAN_POINT and not clean:
            fail("packet %d lost its clean point" % i)
    print("check_screen_stream: %d screen-stream samples read back from the ASF file" % len(packets))


if __name__ == "__main__":
    main()
