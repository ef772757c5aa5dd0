#!/usr/bin/env python3
"""Checks the PDF that the test printer wrote for pages 2 and 3 of a board.

Usage: printed_pdf.py FILE.pdf

poppler's pdfinfo must count 2 pages; pdftoppm renders each, and each must
show the board page (a large area of one colour that is not the paper's)
with a band of another colour in it: high up on the first printed page, low
down on the second, as the test drew them.
"""
import collections
import os
import subprocess
import sys
import tempfile


def fail(text):
    print(f"printed_pdf: {text}", file=sys.stderr)
    sys.exit(1)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        fail(f"{path} is no 8-bit PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    if len(pixels) < width * height * 3:
        fail(f"{path} is short")
    return width, height, pixels


def near(a, b, limit=60):
    return sum(abs(x - y) for x, y in zip(a, b)) <= limit


def band_position(path):
    """Where the band lies within the board area, 0 (top) to 1 (bottom)."""
    width, height, pixels = read_ppm(path)
    colour = lambda x, y: tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])
    counts = collections.Counter(colour(x, y) for y in range(0, height, 3) for x in range(0, width, 3))
    board = next((c for c, _ in counts.most_common() if not near(c, (255, 255, 255))), None)
    if board is None or counts[board] < len(counts) and counts[board] * 9 < width * height / 10:
        fail(f"{path}: no board page on the paper")
    board_rows = [y for y in range(height) if any(near(colour(x, y), board) for x in range(0, width, 4))]
    top, bottom = min(board_rows), max(board_rows)
    band_rows = []
    for y in range(top, bottom + 1):
        if sum(1 for x in range(0, width, 2)
               if not near(colour(x, y), board) and not near(colour(x, y), (255, 255, 255))) > 10:
            band_rows.append(y)
    if not band_rows:
        fail(f"{path}: the board page shows nothing drawn on it")
    return (sum(band_rows) / len(band_rows) - top) / max(bottom - top, 1)


def main():
    if len(sys.argv) != 2:
        fail("usage: printed_pdf.py FILE.pdf")
    pdf = sys.argv[1]
    if not os.path.isfile(pdf):
        fail(f"no printed file {pdf}")
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True)
    if info.returncode != 0:
        fail(f"pdfinfo: {info.stderr.strip()}")
    pages = [line.split()[1] for line in info.stdout.splitlines() if line.startswith("Pages:")]
    if pages != ["2"]:
        fail(f"expected 2 pages, pdfinfo says {pages}")
    with tempfile.TemporaryDirectory() as folder:
        render = subprocess.run(["pdftoppm", "-r", "60", pdf, os.path.join(folder, "page")],
                                capture_output=True, text=True)
        if render.returncode != 0:
            fail(f"pdftoppm: {render.stderr.strip()}")
        images = sorted(os.path.join(folder, name) for name in os.listdir(folder))
        if len(images) != 2:
            fail(f"pdftoppm made {len(images)} images")
        first, second = (band_position(path) for path in images)
    if not second - first > 0.25:
        fail(f"the bands lie at {first:.2f} and {second:.2f} of the page: pages 2 and 3 not in order")
    print(f"printed_pdf: 2 pages, bands at {first:.2f} and {second:.2f}")


if __name__ == "__main__":
    main()
