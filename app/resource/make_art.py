#!/usr/bin/env python3
"""Makes the program's icon and bitmaps, so no drawn binary lives in git.

    make_art.py <output folder>

Writes tamopresenter.ico (16, 32 and 48 pixels, 32-bit with alpha) and
main_background.bmp (the 24-bit tile behind the main dialog's buttons).
"""
import struct
import sys
from pathlib import Path

BOARD_GREEN = (0x00, 0x50, 0x0F)  # the default page colour, as RGB


def dib(width, height, pixels, bits):
    """A bottom-up BITMAPINFOHEADER and its rows; pixels[y][x] is (r, g, b[, a]), top row first."""
    rows = []
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            p = pixels[y][x]
            if bits == 32:
                row += bytes((p[2], p[1], p[0], p[3]))
            else:
                row += bytes((p[2], p[1], p[0]))
        row += b"\0" * (-len(row) % 4)
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 2835, 2835, 0, 0)
    return header, data


def icon_pixels(size):
    """A green board with a white pen stroke and a chalk tray, on a transparent field."""
    pixels = []
    margin = max(1, size // 16)
    for y in range(size):
        row = []
        for x in range(size):
            inside = margin <= x < size - margin and margin <= y < size - margin - size // 8
            frame = inside and (x < 2 * margin or x >= size - 2 * margin or y < 2 * margin)
            tray = margin <= x < size - margin and size - margin - size // 8 <= y < size - margin
            # A diagonal stroke from lower left to upper right.
            u = x / size
            v = 1 - y / size
            stroke = inside and not frame and abs(v - (0.25 + 0.55 * u)) < 0.07 and 0.2 < u < 0.8
            if frame or tray:
                row.append((0x8B, 0x5A, 0x2B, 255))
            elif stroke:
                row.append((255, 255, 255, 255))
            elif inside:
                row.append(BOARD_GREEN + (255,))
            else:
                row.append((0, 0, 0, 0))
        pixels.append(row)
    return pixels


def write_icon(path, sizes):
    images = []
    for size in sizes:
        header, data = dib(size, size, icon_pixels(size), 32)
        # An icon's header counts the colour rows and the AND mask together.
        header = header[:8] + struct.pack("<i", size * 2) + header[12:]
        mask_row = ((size + 31) // 32) * 4
        images.append((size, header + data + b"\0" * (mask_row * size)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, blob in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    out += b"".join(blob for _, blob in images)
    Path(path).write_bytes(out)


def write_bmp(path, width, height, pixels):
    header, data = dib(width, height, pixels, 24)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(data), 0, 0, 14 + len(header))
    Path(path).write_bytes(file_header + header + data)


def background_pixels(width, height):
    """A soft vertical grey-blue gradient with a light top edge."""
    pixels = []
    for y in range(height):
        t = y / max(1, height - 1)
        shade = (int(214 - 40 * t), int(222 - 36 * t), int(236 - 30 * t))
        if y == 0:
            shade = (250, 250, 252)
        pixels.append([shade] * width)
    return pixels


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    write_icon(out / "tamopresenter.ico", (16, 32, 48))
    write_bmp(out / "main_background.bmp", 32, 32, background_pixels(32, 32))


if __name__ == "__main__":
    main()
