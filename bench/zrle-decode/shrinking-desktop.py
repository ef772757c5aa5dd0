#!/usr/bin/env python3
"""Writes shrinking-desktop.capture: a 128x64 desktop at 32 bits per pixel
that one ZRLE update paints, then shrinks to 64x32 (a DesktopSize rectangle)
and is painted again. Each ZRLE tile is solid; all of them go through one
zlib stream, as a server sends them.

    shrinking-desktop.py OUTPUT
"""

import struct
import sys
import zlib

ZRLE = 16
DESKTOP_SIZE = -223


def rect(x, y, width, height, encoding):
    return struct.pack(">HHHHi", x, y, width, height, encoding)


def zrle_rect(stream, width, height, colour):
    tiles = ((width + 63) // 64) * ((height + 63) // 64)
    # Solid tiles; a 32-bit pixel of depth 24 travels as 3 bytes.
    raw = (b"\x01" + struct.pack("<I", colour)[:3]) * tiles
    data = stream.compress(raw) + stream.flush(zlib.Z_SYNC_FLUSH)
    return rect(0, 0, width, height, ZRLE) + struct.pack(">I", len(data)) + data


def main():
    stream = zlib.compressobj(9)
    pixel_format = struct.pack(">BBBBHHHBBB3x", 32, 24, 0, 1, 255, 255, 255, 16, 8, 0)
    name = b"shrinking"
    init = struct.pack(">HH", 128, 64) + pixel_format + struct.pack(">I", len(name)) + name
    first = struct.pack(">BxH", 0, 1) + zrle_rect(stream, 128, 64, 0x203040)
    second = struct.pack(">BxH", 0, 2) + rect(0, 0, 64, 32, DESKTOP_SIZE) + zrle_rect(stream, 64, 32, 0x506070)
    with open(sys.argv[1], "wb") as f:
        f.write(init + first + second)


if __name__ == "__main__":
    main()
