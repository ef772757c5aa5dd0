#!/usr/bin/env python3
"""Writes the picture files the kit's tests read, into the folder given.

pattern.*: a 32 by 24 picture of four flat quarters (red, green, blue,
white), made by ImageMagick in every raster format the kit reads, and a
placeable Windows metafile of 320 by 240 pixels at 96 dpi (red, with a blue
right half) written here record by record. alpha.*: straight RGBA of 8 by 4 and
ImageMagick's 32-bit bitmap of it; padded32.bmp: a 32-bit BI_RGB bitmap
whose fourth bytes are padding; deep16.*: a 16-bit PNG and ImageMagick's
8-bit reading of it. hostile-*: damaged and forged files every
reader must refuse.
"""
import os
import random
import struct
import subprocess
import sys
import zlib

WIDTH, HEIGHT = 32, 24
QUARTERS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]


def pattern_ppm():
    rows = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            quarter = (1 if x >= WIDTH // 2 else 0) + (2 if y >= HEIGHT // 2 else 0)
            rows.append(bytes(QUARTERS[quarter]))
    return b"P6\n%d %d\n255\n" % (WIDTH, HEIGHT) + b"".join(rows)


def wmf_record(function, *words):
    return struct.pack("<IH", 3 + len(words), function) + struct.pack("<%dh" % len(words), *words)


def placeable_wmf():
    box = (0, 0, 640, 480)
    units_per_inch = 192  # 640 units = 320 pixels at 96 dpi
    # Red brush over the whole frame, then a blue brush over the right half.
    records = b"".join([
        wmf_record(0x020B, 0, 0),  # SETWINDOWORG y, x
        wmf_record(0x020C, 480, 640),  # SETWINDOWEXT y, x
        wmf_record(0x02FC, 0, 0x00FF, 0x0000, 0),  # brush 0: red (COLORREF 0x000000FF)
        wmf_record(0x012D, 0),
        wmf_record(0x041B, 480, 640, 0, 0),  # RECTANGLE bottom, right, top, left
        wmf_record(0x02FC, 0, 0x0000, 0x00FF, 0),  # brush 1: blue (COLORREF 0x00FF0000)
        wmf_record(0x012D, 1),
        wmf_record(0x041B, 480, 640, 0, 320),
        wmf_record(0x0000),  # EOF
    ])
    header_words = 9
    total_words = header_words + len(records) // 2
    header = struct.pack("<HHHIHIH", 1, header_words, 0x0300, total_words, 2, 7, 0)
    placeable = struct.pack("<IHhhhhHI", 0x9AC6CDD7, 0, *box, units_per_inch, 0)
    checksum = 0
    for (word,) in struct.iter_unpack("<H", placeable):
        checksum ^= word
    return placeable + struct.pack("<H", checksum) + header + records


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def idat_middle(png):
    """The offset halfway through the first IDAT chunk's data."""
    at = png.index(b"IDAT")
    (length,) = struct.unpack(">I", png[at - 4:at])
    return at + 4 + length // 2


def forged_png(width, height):
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(b"\0" * 64)) +
            png_chunk(b"IEND", b""))


def forged_jpeg(width, height):
    sof = struct.pack(">BHHB", 8, height, width, 1) + bytes([1, 0x11, 0])
    sos = bytes([1, 1, 0x00, 0, 63, 0])
    return (b"\xff\xd8" + b"\xff\xc0" + struct.pack(">H", len(sof) + 2) + sof + b"\xff\xda" +
            struct.pack(">H", len(sos) + 2) + sos + b"\x00" * 16 + b"\xff\xd9")


def zero_gif():
    return b"GIF89a" + struct.pack("<HHBBB", 0, 0, 0, 0, 0) + b"," + struct.pack("<HHHHB", 0, 0, 0, 0, 0) + b"\x02\x02\x44\x01\x00;"


ALPHA_WIDTH, ALPHA_HEIGHT = 8, 4


def alpha_rgba():
    """Straight RGBA, row by row: red and alpha rise across, green down."""
    out = bytearray()
    for y in range(ALPHA_HEIGHT):
        for x in range(ALPHA_WIDTH):
            out += bytes([x * 32, y * 64, 200, x * 32 + 16])
    return bytes(out)


def deep_rgba():
    """16 bits a channel, little-endian, row by row: colours away from 0 and 255
    (where linear light and sRGB differ most), alpha opaque but for the last
    column."""
    out = bytearray()
    for y in range(ALPHA_HEIGHT):
        for x in range(ALPHA_WIDTH):
            rgba = (66 * 257 + x * 300, 110 * 257 + y * 500, 246 * 257, 65535 if x < ALPHA_WIDTH - 1 else 32896)
            out += struct.pack("<4H", *rgba)
    return bytes(out)


def bgrx_bmp(width, height, fourth):
    """A 32-bit BI_RGB bitmap of one colour whose fourth bytes are `fourth`."""
    pixels = bytes([200, 100, 50, fourth]) * (width * height)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels


def zero_screen_gif():
    """A 1 by 1 image on a logical screen of 0 by 0."""
    return (b"GIF89a" + struct.pack("<HHBBB", 0, 0, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff" + b"," +
            struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00;")


def placed_gif(screen, frame):
    """A GIF whose first frame (left, top, width, height) of red (index 1) lies
    on a logical screen (width, height) whose background is white (index 0).
    The LZW data restarts its table every two pixels, so every code keeps 3
    bits."""
    left, top, width, height = frame
    codes = []
    pixels = width * height
    for i in range(0, pixels, 2):
        codes += [4] + [1] * min(2, pixels - i)
    codes.append(5)
    bits = 0
    packed = bytearray()
    for n, code in enumerate(codes):
        bits |= code << (3 * n)
    packed = bits.to_bytes((3 * len(codes) + 7) // 8, "little")
    blocks = b"".join(bytes([len(packed[i:i + 255])]) + packed[i:i + 255] for i in range(0, len(packed), 255))
    return (b"GIF89a" + struct.pack("<HHBBB", screen[0], screen[1], 0x80, 0, 0) + b"\xff\xff\xff\xff\0\0" +
            b"," + struct.pack("<HHHHB", left, top, width, height, 0) + b"\x02" + blocks + b"\0;")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    ppm = os.path.join(out, "pattern.ppm")
    with open(ppm, "wb") as f:
        f.write(pattern_ppm())
    for target in ["pattern.png", "pattern.gif", "BMP3:pattern.bmp", "pattern.ico"]:
        prefix, _, name = target.rpartition(":")
        dest = (prefix + ":" if prefix else "") + os.path.join(out, name)
        subprocess.run(["convert", ppm, "-strip", dest], check=True)
    subprocess.run(["convert", ppm, "-strip", "-quality", "95", os.path.join(out, "pattern.jpg")], check=True)
    with open(os.path.join(out, "pattern.wmf"), "wb") as f:
        f.write(placeable_wmf())

    # alpha.bmp: ImageMagick's 32-bit bitmap with an alpha mask (a V5 header)
    # of the straight RGBA in alpha.rgba.
    with open(os.path.join(out, "alpha.rgba"), "wb") as f:
        f.write(alpha_rgba())
    subprocess.run(["convert", "-size", "%dx%d" % (ALPHA_WIDTH, ALPHA_HEIGHT), "-depth", "8",
                    "rgba:" + os.path.join(out, "alpha.rgba"), "BMP:" + os.path.join(out, "alpha.bmp")],
                   check=True)
    # deep16.png: 16 bits a channel with no colour chunks, as ImageMagick
    # writes it; deep16.rgba: the same picture as ImageMagick reads it to 8 bits.
    with open(os.path.join(out, "deep16.raw"), "wb") as f:
        f.write(deep_rgba())
    subprocess.run(["convert", "-size", "%dx%d" % (ALPHA_WIDTH, ALPHA_HEIGHT), "-depth", "16", "-endian", "LSB",
                    "rgba:" + os.path.join(out, "deep16.raw"), "-strip", "PNG64:" + os.path.join(out, "deep16.png")],
                   check=True)
    subprocess.run(["convert", os.path.join(out, "deep16.png"), "-depth", "8", "rgba:" + os.path.join(out, "deep16.rgba")],
                   check=True)
    with open(os.path.join(out, "placed-frame.gif"), "wb") as f:
        f.write(placed_gif((5, 4), (1, 2, 3, 2)))
    with open(os.path.join(out, "padded32.bmp"), "wb") as f:
        f.write(bgrx_bmp(4, 3, 0x40))

    with open(os.path.join(out, "pattern.png"), "rb") as f:
        png = f.read()
    with open(os.path.join(out, "pattern.jpg"), "rb") as f:
        jpeg = f.read()
    rng = random.Random(12)
    hostile = {
        "hostile-truncated.png": png[: idat_middle(png)],
        "hostile-truncated.jpg": jpeg[: len(jpeg) * 2 // 3],
        "hostile-huge.png": forged_png(100000, 100000),
        "hostile-long-chunk.png": png[:33] + struct.pack(">I", 0x44002000) + b"zTXt" + b"x\0" * 40,
        "hostile-dense.png": forged_png(16384, 16384),
        "hostile-huge.jpg": forged_jpeg(65000, 65000),
        "hostile-zero.gif": zero_gif(),
        "hostile-zero-screen.gif": zero_screen_gif(),
        "hostile-frame-outside.gif": placed_gif((4, 3), (3, 2, 2, 2)),
        "hostile-random.bin": bytes(rng.randrange(256) for _ in range(4096)),
    }
    for name, data in hostile.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
