#!/usr/bin/env python3
"""Makes the program's icon and bitmaps, so no drawn binary lives in git.

    make_art.py <output folder>

Writes tamopresenter.ico (16, 32 and 48 pixels, 32-bit with alpha),
main_background.bmp (the 24-bit tile behind the main dialog's buttons), the
board's pen cursor (pen_900.cur, 32 x 32 with alpha, hot spot at the nib), the
board's tool and pen cursors (cursor_<id>.cur, 32 x 32 with alpha) and the
32-bit button strips with alpha (button_<id>.bmp): five 24 x 24 images side by
side for normal, pushed, hover, disabled and selected, the Menu button's four
wider images, the pen-width strips, the tool palette's single images, the text
input window's style and alignment strips and its font list's TrueType mark
(truetype_261.bmp, 24-bit on white), and the replay's pointer image
(replay_pointer_318.bmp, 32 x 32, 24-bit on the mask colour RGB(192, 192, 192)).

Shapes are drawn from signed distance functions, so every edge is smoothed
without supersampling and the output is the same on every run.
"""
import math
import struct
import sys
from pathlib import Path

BOARD_GREEN = (0x00, 0x50, 0x0F)  # the default page colour, as RGB
# The colour buttons' swatch; the program paints the pen colour over these exact bytes.
COLOR_KEY = (0xFF, 0x02, 0x03)

INK = (0x2B, 0x36, 0x4A)
INK_LIGHT = (0x5A, 0x67, 0x7D)
BLUE = (0x1F, 0x6F, 0xD1)
BLUE_LIGHT = (0x7F, 0xB6, 0xF2)
RED = (0xD9, 0x2B, 0x2B)
ORANGE = (0xF2, 0x8C, 0x1B)
YELLOW = (0xF5, 0xC5, 0x2A)
GREEN = (0x2E, 0x9E, 0x4F)
WHITE = (0xFF, 0xFF, 0xFF)
PAPER = (0xFB, 0xFC, 0xFE)
WOOD = (0x8B, 0x5A, 0x2B)

SIZE = 24


# ---------------------------------------------------------------------------
# Signed distance functions: negative inside, in pixels.

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2


def box(x0, y0, x1, y1, radius=0.0):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def f(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0), max(qy, 0))
        return outside + min(max(qx, qy), 0) - radius
    return f


def frame(x0, y0, x1, y1, width, radius=0.0):
    outer = box(x0, y0, x1, y1, radius)
    return lambda x, y: abs(outer(x, y) + width / 2) - width / 2


def segment(ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy or 1e-9

    def f(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2
    return f


def polyline(points, width):
    parts = [segment(*points[i], *points[i + 1], width) for i in range(len(points) - 1)]
    return lambda x, y: min(p(x, y) for p in parts)


def polygon(points):
    n = len(points)

    def f(x, y):
        d = float("inf")
        inside = False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            ex, ey = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * ex + (y - ay) * ey) / ((ex * ex + ey * ey) or 1e-9)))
            d = min(d, math.hypot(x - ax - t * ex, y - ay - t * ey))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / (by - ay):
                inside = not inside
        return -d if inside else d
    return f


def arc(cx, cy, r, start_deg, end_deg, width):
    """A stroked arc, counter-clockwise on screen from start to end (0 = east), round caps."""
    a0, a1 = math.radians(start_deg), math.radians(end_deg)
    span = (a1 - a0) % (2 * math.pi)
    p0 = (cx + r * math.cos(a0), cy - r * math.sin(a0))
    p1 = (cx + r * math.cos(a1), cy - r * math.sin(a1))

    def f(x, y):
        angle = math.atan2(-(y - cy), x - cx)
        if (angle - a0) % (2 * math.pi) <= span:
            return abs(math.hypot(x - cx, y - cy) - r) - width / 2
        return min(math.hypot(x - p0[0], y - p0[1]), math.hypot(x - p1[0], y - p1[1])) - width / 2
    return f


def union(*fs):
    return lambda x, y: min(f(x, y) for f in fs)


def subtract(f, g):
    return lambda x, y: max(f(x, y), -g(x, y))


def intersect(f, g):
    return lambda x, y: max(f(x, y), g(x, y))


def shifted(f, dx, dy):
    return lambda x, y: f(x - dx, y - dy)


# ---------------------------------------------------------------------------
# Canvas: straight (not premultiplied) RGBA floats, 0..1 alpha.

class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.px = [[(0.0, 0.0, 0.0, 0.0)] * width for _ in range(height)]

    def fill(self, sdf, colour, alpha=1.0, bounds=None):
        """Paints `colour` (RGB tuple or function of x, y) over the shape."""
        x0, y0, x1, y1 = bounds or (0, 0, self.width, self.height)
        for y in range(max(0, y0), min(self.height, y1)):
            row = self.px[y]
            for x in range(max(0, x0), min(self.width, x1)):
                coverage = min(1.0, max(0.0, 0.5 - sdf(x + 0.5, y + 0.5)))
                if coverage <= 0.0:
                    continue
                c = colour(x + 0.5, y + 0.5) if callable(colour) else colour
                row[x] = over(row[x], (c[0] / 255, c[1] / 255, c[2] / 255, coverage * alpha))

    def paste(self, other, dx=0, dy=0, transform=None):
        for y in range(other.height):
            ty = y + dy
            if not 0 <= ty < self.height:
                continue
            for x in range(other.width):
                tx = x + dx
                if 0 <= tx < self.width:
                    p = other.px[y][x]
                    if transform:
                        p = transform(p)
                    self.px[ty][tx] = over(self.px[ty][tx], p)

    def rgba_bytes(self):
        """Rows top first of (r, g, b, a) 0..255."""
        return [[tuple(int(round(v * 255)) for v in p) for p in row] for row in self.px]


def over(dst, src):
    sa = src[3]
    if sa <= 0.0:
        return dst
    da = dst[3] * (1 - sa)
    a = sa + da
    if a <= 0.0:
        return (0.0, 0.0, 0.0, 0.0)
    return tuple((src[i] * sa + dst[i] * da) / a for i in range(3)) + (a,)


def vertical(top, bottom, y0, y1):
    def f(x, y):
        t = min(1.0, max(0.0, (y - y0) / ((y1 - y0) or 1)))
        return tuple(top[i] + (bottom[i] - top[i]) * t for i in range(3))
    return f


# ---------------------------------------------------------------------------
# Glyphs, each drawn into a SIZE x SIZE canvas.

def glyph_pencil(c, tip=(0x2B, 0x36, 0x4A), body=YELLOW):
    # A pencil lying from the lower left to the upper right.
    c.fill(polygon([(4, 20), (6, 14.5), (16.5, 4), (20, 7.5), (9.5, 18)]), body)
    c.fill(polygon([(16.5, 4), (18.5, 2), (22, 5.5), (20, 7.5)]), (0xE0, 0x7A, 0x8A))
    c.fill(polygon([(4, 20), (6, 14.5), (9.5, 18)]), (0xF1, 0xD3, 0xA8))
    c.fill(polygon([(4, 20), (4.8, 17.6), (6.4, 19.2)]), tip)
    c.fill(polyline([(6, 14.5), (16.5, 4), (20, 7.5), (9.5, 18), (6, 14.5)], 0.9), INK, 0.9)


def glyph_brush(c):
    # A brush pen: dark barrel, pointed tip, and a swelling stroke.
    c.fill(polygon([(13, 12), (19.5, 3.5), (22, 6), (14.5, 13.5)]), INK)
    c.fill(polygon([(13, 12), (14.5, 13.5), (10, 16), (11, 11)]), (0x70, 0x70, 0x78))
    stroke = union(segment(3, 20, 6, 17, 3.2), segment(6, 17, 9.5, 16, 2.2), circle(10, 15.8, 1.0))
    c.fill(stroke, BLUE)


def glyph_speed(c):
    # A pen tip with motion lines behind it.
    c.fill(polygon([(10, 14), (18, 4), (21, 7), (12, 16)]), BLUE)
    c.fill(polygon([(10, 14), (12, 16), (7.5, 18)]), INK)
    for y, x0, x1 in ((10, 2, 8), (14, 3.5, 7), (18, 2, 5)):
        c.fill(segment(x0, y, x1, y, 1.6), INK_LIGHT)
    c.fill(segment(9, 21, 21, 21, 1.6), INK_LIGHT)


def glyph_marker(c):
    # A translucent highlighter stroke under a chisel-tip marker.
    c.fill(segment(3, 19, 15, 19, 5), YELLOW, 0.7)
    c.fill(polygon([(11, 14), (18.5, 4), (22.5, 8), (14, 16.5)]), (0x3C, 0x8D, 0x3F))
    c.fill(polygon([(11, 14), (14, 16.5), (12, 18), (9.5, 16)]), (0x24, 0x2A, 0x33))
    c.fill(polygon([(9.5, 16), (12, 18), (10, 19)]), (0xE9, 0xC1, 0x1C))


def glyph_pointer(c):
    # An arrow cursor with a red laser dot.
    arrow = polygon([(5, 3), (5, 18), (8.6, 14.6), (11.2, 20.4), (13.6, 19.3), (11, 13.6), (16, 13.4)])
    c.fill(arrow, WHITE)
    c.fill(polyline([(5, 3), (5, 18), (8.6, 14.6), (11.2, 20.4), (13.6, 19.3), (11, 13.6), (16, 13.4),
                     (5, 3)], 1.2), INK)
    c.fill(circle(18.5, 18.5, 4), RED, 0.35)
    c.fill(circle(18.5, 18.5, 2.2), RED)


def glyph_line(c):
    c.fill(segment(4, 20, 20, 4, 2.4), INK)
    c.fill(circle(4, 20, 2.4), BLUE)
    c.fill(circle(20, 4, 2.4), BLUE)


def glyph_rect(c):
    c.fill(frame(3.5, 5.5, 20.5, 18.5, 2.2, 1.0), INK)


def glyph_circle(c):
    c.fill(ring(12, 12, 8.2, 2.2), INK)


def glyph_underline(c):
    # A letter-like "A" with a blue rule under it.
    c.fill(polyline([(6, 15.5), (11, 3.5), (16, 15.5)], 2.2), INK)
    c.fill(segment(8, 11, 14, 11, 1.8), INK)
    c.fill(segment(3.5, 19.5, 20.5, 19.5, 2.4), BLUE)


def glyph_eraser(c):
    c.fill(polygon([(3, 15), (7.5, 10.5), (15.5, 18.5), (11, 23)]), (0xF4, 0xA1, 0xB4))
    c.fill(polygon([(7.5, 10.5), (12, 6), (20, 14), (15.5, 18.5)]), (0x4C, 0x7F, 0xD8))
    c.fill(polyline([(3, 15), (12, 6), (20, 14), (11, 23), (3, 15)], 1.0), INK)
    c.fill(segment(7.5, 10.5, 15.5, 18.5, 1.0), INK)


def glyph_erase_all(c):
    # A page with a red cross over it.
    c.fill(box(4, 3, 18, 21, 1.5), PAPER)
    c.fill(frame(4, 3, 18, 21, 1.2, 1.5), INK_LIGHT)
    for y in (7.5, 11, 14.5):
        c.fill(segment(7, y, 15, y, 1.2), INK_LIGHT)
    c.fill(circle(17, 17, 5.5), RED)
    c.fill(segment(14.6, 14.6, 19.4, 19.4, 1.8), WHITE)
    c.fill(segment(19.4, 14.6, 14.6, 19.4, 1.8), WHITE)


def glyph_undo(c):
    c.fill(arc(12.5, 13.5, 6.5, -90, 150, 2.6), INK)
    c.fill(polygon([(2.5, 8.5), (10, 6.5), (6.5, 13.5)]), INK)


def page(c, x0=5, y0=3, x1=19, y1=21, fold=4):
    outline = polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)])
    c.fill(outline, PAPER)
    c.fill(polyline([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1), (x0, y0)], 1.2),
           INK_LIGHT)
    c.fill(polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)]), (0xD5, 0xDC, 0xE6))


def arrow_up(c, cx, cy, colour=BLUE, size=1.0):
    c.fill(polygon([(cx, cy - 6 * size), (cx + 5 * size, cy), (cx + 2 * size, cy), (cx + 2 * size, cy + 5 * size),
                    (cx - 2 * size, cy + 5 * size), (cx - 2 * size, cy), (cx - 5 * size, cy)]), colour)


def arrow_down(c, cx, cy, colour=BLUE, size=1.0):
    c.fill(polygon([(cx, cy + 6 * size), (cx + 5 * size, cy), (cx + 2 * size, cy), (cx + 2 * size, cy - 5 * size),
                    (cx - 2 * size, cy - 5 * size), (cx - 2 * size, cy), (cx - 5 * size, cy)]), colour)


def glyph_page_up(c):
    page(c, 3, 2, 16, 21)
    arrow_up(c, 16.5, 13, BLUE, 1.0)


def glyph_page_down(c):
    page(c, 3, 2, 16, 21)
    arrow_down(c, 16.5, 11, BLUE, 1.0)


def plus_badge(c, cx, cy, colour=GREEN):
    c.fill(circle(cx, cy, 5.5), colour)
    c.fill(segment(cx - 3, cy, cx + 3, cy, 1.8), WHITE)
    c.fill(segment(cx, cy - 3, cx, cy + 3, 1.8), WHITE)


def glyph_new_page(c):
    page(c, 3, 2, 16, 21)
    plus_badge(c, 17, 17)


def glyph_open(c):
    c.fill(box(2.5, 6, 19, 20, 1.2), (0xD9, 0x9A, 0x2B))
    c.fill(polygon([(2.5, 7), (2.5, 4.5), (8, 4.5), (10, 6.5), (10, 8)]), (0xD9, 0x9A, 0x2B))
    c.fill(polygon([(5, 10), (22, 10), (19, 20), (2.5, 20)]), vertical((0xFF, 0xD4, 0x6A), (0xF2, 0xB1, 0x3A), 10, 20))
    c.fill(polyline([(5, 10), (22, 10), (19, 20), (2.5, 20), (5, 10)], 0.9), (0xA8, 0x6F, 0x14))


def glyph_save(c):
    body = polygon([(3, 3), (18, 3), (21, 6), (21, 21), (3, 21)])
    c.fill(body, vertical((0x3D, 0x7E, 0xDB), (0x1F, 0x55, 0xA8), 3, 21))
    c.fill(box(7, 3, 16, 9.5, 0.6), (0xE9, 0xEE, 0xF5))
    c.fill(box(13, 4.2, 15, 8.3), (0x1F, 0x55, 0xA8))
    c.fill(box(6, 13, 18, 21, 0.8), PAPER)
    for y in (15.5, 18):
        c.fill(segment(8, y, 16, y, 1.0), INK_LIGHT)


def picture(c, x0, y0, x1, y1):
    c.fill(box(x0, y0, x1, y1, 1.2), vertical((0xBF, 0xE1, 0xFF), (0xE8, 0xF4, 0xFF), y0, y1))
    c.fill(circle(x1 - 4.5, y0 + 4.5, 2.2), YELLOW)
    c.fill(intersect(polygon([(x0, y1), (x0 + 6, y0 + 7), (x0 + 10, y1 - 4), (x0 + 13, y1 - 7), (x1 + 3, y1)]),
                     box(x0, y0, x1, y1, 1.2)), GREEN)
    c.fill(frame(x0, y0, x1, y1, 1.3, 1.2), INK_LIGHT)


def glyph_import_picture(c):
    picture(c, 2, 4, 22, 20)


def glyph_import_file(c):
    # An office document going onto the board.
    c.fill(box(7, 9, 23, 22, 1.2), BOARD_GREEN)
    c.fill(frame(7, 9, 23, 22, 1.4, 1.2), WOOD)
    page(c, 1.5, 1.5, 12, 15, 3)
    for y in (6, 8.5, 11):
        c.fill(segment(3.8, y, 9.5, y, 1.0), BLUE)
    c.fill(polyline([(13, 13), (18, 18)], 1.8), WHITE)
    c.fill(polygon([(19.5, 19.5), (14.5, 18.5), (18.5, 14.5)]), WHITE)


def glyph_capture(c):
    # A monitor with the corner marks of a screenshot.
    c.fill(box(3, 4, 21, 17, 1.2), INK)
    c.fill(box(4.5, 5.5, 19.5, 15.5), vertical((0x8F, 0xC7, 0xFF), (0x3D, 0x86, 0xDB), 5.5, 15.5))
    c.fill(box(10, 17, 14, 20), INK)
    c.fill(box(7, 19.5, 17, 21.2, 0.8), INK)
    for sx, sy in ((1, 1), (-1, 1), (1, -1), (-1, -1)):
        cx, cy = 12 + sx * 5, 10.5 + sy * 3
        c.fill(polyline([(cx, cy - sy * 2), (cx, cy), (cx - sx * 2.5, cy)], 1.2), WHITE)


def glyph_window_mode(c):
    # A desktop window with a pen writing over it.
    c.fill(box(2, 3, 20, 18, 1.2), PAPER)
    c.fill(box(2, 3, 20, 7, 1.2), BLUE)
    c.fill(box(2, 5, 20, 7), BLUE)
    c.fill(frame(2, 3, 20, 18, 1.2, 1.2), (0x1F, 0x55, 0xA8))
    for x in (15, 17.5):
        c.fill(circle(x, 5, 0.9), WHITE)
    c.fill(polyline([(5, 14), (8, 10.5), (10, 13), (13, 10)], 1.6), RED)
    c.fill(polygon([(13, 19), (20.5, 11.5), (23, 14), (15.5, 21.5)]), INK)
    c.fill(polygon([(13, 19), (15.5, 21.5), (11.5, 22.5)]), (0xF1, 0xD3, 0xA8))


def glyph_board_mode(c):
    # The green board on its wooden frame with a chalk scribble.
    c.fill(box(1.5, 3, 22.5, 19, 1.5), WOOD)
    c.fill(box(3, 4.5, 21, 17.5, 0.5), vertical((0x0E, 0x6B, 0x2A), BOARD_GREEN, 4.5, 17.5))
    c.fill(polyline([(5.5, 13), (8, 8), (10.5, 13), (13, 8), (15.5, 13)], 1.3), WHITE)
    c.fill(segment(17, 8, 19, 8, 1.3), WHITE)
    c.fill(box(5, 19, 19, 21, 0.8), (0x6E, 0x45, 0x1F))
    c.fill(box(7, 18.2, 10, 19.6, 0.5), WHITE)


def glyph_preview(c):
    # A strip of page thumbnails.
    c.fill(box(1.5, 5, 22.5, 19, 1.5), INK)
    for x in (3.5, 10, 16.5):
        c.fill(box(x, 8, x + 4.5, 16, 0.5), PAPER if x != 10 else BLUE_LIGHT)
    for x in range(3, 22, 3):
        c.fill(box(x, 5.8, x + 1.2, 7), WHITE, 0.7)
        c.fill(box(x, 17, x + 1.2, 18.2), WHITE, 0.7)


def glyph_record(c):
    c.fill(circle(12, 12, 8.5), (0xFF, 0xFF, 0xFF), 0.9)
    c.fill(circle(12, 12, 7.5), vertical((0xFF, 0x5A, 0x5A), (0xC0, 0x14, 0x14), 4.5, 19.5))
    c.fill(circle(10, 9.5, 2.2), WHITE, 0.45)


def glyph_stop(c):
    c.fill(circle(12, 12, 8.5), INK)
    c.fill(box(8.5, 8.5, 15.5, 15.5, 1.0), WHITE)


def glyph_pause(c):
    c.fill(circle(12, 12, 8.5), ORANGE)
    c.fill(box(8.5, 7.5, 11, 16.5, 0.6), WHITE)
    c.fill(box(13, 7.5, 15.5, 16.5, 0.6), WHITE)


def glyph_play(c):
    c.fill(circle(12, 12, 8.5), GREEN)
    c.fill(polygon([(9.5, 7.5), (17, 12), (9.5, 16.5)]), WHITE)


def glyph_cut(c):
    c.fill(ring(7, 17, 2.6, 1.4), INK)
    c.fill(ring(17, 17, 2.6, 1.4), INK)
    c.fill(segment(8.5, 15, 17, 4, 1.6), INK)
    c.fill(segment(15.5, 15, 7, 4, 1.6), INK)


def glyph_camera(c):
    c.fill(box(2, 7, 16, 18, 2), INK)
    c.fill(polygon([(16, 10.5), (22, 7), (22, 18), (16, 14.5)]), INK)
    c.fill(circle(7, 12.5, 2.6), BLUE_LIGHT)
    c.fill(circle(12.5, 9.5, 1.0), RED)


def glyph_magnifier(c, sign=None):
    c.fill(segment(15, 15, 21, 21, 3.4), WOOD)
    c.fill(circle(10, 10, 7), (0xD6, 0xEB, 0xFF), 0.9)
    c.fill(ring(10, 10, 6.6, 2.2), INK)
    if sign:
        c.fill(segment(7, 10, 13, 10, 1.8), INK)
        if sign == "+":
            c.fill(segment(10, 7, 10, 13, 1.8), INK)


def glyph_zoomed(c):
    glyph_magnifier(c, "-")


def glyph_menu(c, width):
    # The program's mark and name-less menu cue: board icon, three bars, chevron.
    c.fill(box(2, 3, 22, 20, 2), WOOD)
    c.fill(box(3.5, 4.5, 20.5, 18.5, 1), vertical((0x0E, 0x6B, 0x2A), BOARD_GREEN, 4.5, 18.5))
    c.fill(polyline([(6, 14), (10, 9), (13, 12), (17.5, 7)], 1.6), WHITE)
    c.fill(box(6, 20, 18, 21.6, 0.6), (0x6E, 0x45, 0x1F))
    x0 = 28
    for y in (7, 12, 17):
        c.fill(segment(x0, y, width - 16, y, 2.2), INK)
    cx = width - 8
    c.fill(polygon([(cx - 4, 10), (cx + 4, 10), (cx, 15)]), INK)


def glyph_color(c):
    # A round swatch in the key colour inside a white rim with a dark outline.
    c.fill(circle(12, 12.5, 9.2), (0x30, 0x30, 0x38), 0.55)
    c.fill(circle(12, 12, 8.6), WHITE)
    key = circle(12, 12, 6.6)
    for y in range(SIZE):
        for x in range(SIZE):
            cover = min(1.0, max(0.0, 0.5 - key(x + 0.5, y + 0.5)))
            if cover >= 0.5:
                c.px[y][x] = (COLOR_KEY[0] / 255, COLOR_KEY[1] / 255, COLOR_KEY[2] / 255, 1.0)


def glyph_bold(c):
    # A heavy "B".
    c.fill(segment(7.5, 4.5, 7.5, 19.5, 3.4), INK)
    c.fill(frame(7.5, 3.2, 15.5, 12.2, 3.0, 4.0), INK)
    c.fill(frame(7.5, 10.8, 17.0, 20.8, 3.0, 4.6), INK)


def glyph_italic(c):
    # A slanted "I" with its serifs.
    c.fill(segment(13.5, 4.5, 10.5, 19.5, 2.2), INK)
    c.fill(segment(10, 4.5, 17.5, 4.5, 1.8), INK)
    c.fill(segment(6.5, 19.5, 14, 19.5, 1.8), INK)


def glyph_text_underline(c):
    # A "U" over a blue rule.
    c.fill(polyline([(7, 3.5), (7, 12.5)], 2.2), INK)
    c.fill(polyline([(17, 3.5), (17, 12.5)], 2.2), INK)
    c.fill(arc(12, 12.5, 5, 180, 360, 2.2), INK)
    c.fill(segment(4.5, 20.5, 19.5, 20.5, 2.0), BLUE)


def glyph_align(where):
    """Four text rows, long and short, flush left, centred or flush right."""
    def draw(c):
        for row, length in enumerate((16, 10, 16, 12)):
            y = 5.5 + row * 4.5
            if where == "left":
                x0 = 4
            elif where == "right":
                x0 = 20 - length
            else:
                x0 = 12 - length / 2
            c.fill(segment(x0, y, x0 + length, y, 2.0), INK if row % 2 == 0 else INK_LIGHT)
    return draw


def truetype_mark_pixels(width, height):
    """Two overlapping "T"s, grey behind blue, on white (the image list's mask colour)."""
    c = Canvas(width, height)
    c.fill(segment(1.5, 2.5, 8.5, 2.5, 1.8), INK_LIGHT)
    c.fill(segment(5, 2.5, 5, 10.5, 1.8), INK_LIGHT)
    c.fill(segment(6.5, 5.5, 13.5, 5.5, 1.8), BLUE)
    c.fill(segment(10, 5.5, 10, 13.5, 1.8), BLUE)
    rows = []
    for row in c.rgba_bytes():
        # Flattened on white: the list's mask leaves the white out.
        rows.append([tuple(int(round(p[i] * p[3] / 255 + 255 * (1 - p[3] / 255))) for i in range(3)) for p in row])
    return rows


def glyph_width(width):
    def draw(c):
        thickness = max(1.0, float(width))
        c.fill(segment(5, 12, 19, 12, thickness), INK)
    return draw


def glyph_capture_full(c):
    # Palette: the whole screen (a 32 x 24 image).
    c.fill(box(4, 3, 28, 18, 1.2), INK)
    c.fill(box(5.5, 4.5, 26.5, 16.5), vertical((0x8F, 0xC7, 0xFF), (0x3D, 0x86, 0xDB), 4.5, 16.5))
    c.fill(box(14, 18, 18, 20.5), INK)
    c.fill(box(10, 20, 22, 21.6, 0.8), INK)
    c.fill(frame(7.5, 6.5, 24.5, 14.5, 1.2), WHITE)


def glyph_capture_region(c):
    # Palette: a dashed region on the screen.
    c.fill(box(4, 3, 28, 18, 1.2), INK)
    c.fill(box(5.5, 4.5, 26.5, 16.5), vertical((0x8F, 0xC7, 0xFF), (0x3D, 0x86, 0xDB), 4.5, 16.5))
    c.fill(box(14, 18, 18, 20.5), INK)
    c.fill(box(10, 20, 22, 21.6, 0.8), INK)
    for x in range(11, 22, 3):
        c.fill(segment(x, 7.5, x + 1.5, 7.5, 1.2), WHITE)
        c.fill(segment(x, 13.5, x + 1.5, 13.5, 1.2), WHITE)
    for y in (8.5, 11.5):
        c.fill(segment(11, y, 11, y + 1.5, 1.2), WHITE)
        c.fill(segment(21.5, y, 21.5, y + 1.5, 1.2), WHITE)
    c.fill(polygon([(19, 11), (19, 18.5), (20.8, 16.8), (22.2, 19.8), (23.4, 19.2), (22, 16.2), (24.5, 16)]),
           WHITE)


def glyph_return(c):
    # Palette: back to the board (a 25 x 24 image).
    c.fill(box(3, 4, 22, 18, 1.3), WOOD)
    c.fill(box(4.5, 5.5, 20.5, 16.5, 0.5), BOARD_GREEN)
    c.fill(arc(13, 11, 3.8, -90, 180, 1.8), WHITE)
    c.fill(polygon([(6.5, 11.5), (9.2, 8), (11.7, 11.5)]), WHITE)


# ---------------------------------------------------------------------------
# Button states.

PLATE_RADIUS = 3.5


def plate(c, width, height, fill_top, fill_bottom, border, alpha):
    shape = box(0.5, 0.5, width - 0.5, height - 0.5, PLATE_RADIUS)
    c.fill(shape, vertical(fill_top, fill_bottom, 0, height), alpha)
    c.fill(frame(0.5, 0.5, width - 0.5, height - 0.5, 1.0, PLATE_RADIUS), border, 0.95)


def disabled(p):
    grey = 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2]
    grey = 0.55 + grey * 0.35
    return (grey, grey, grey, p[3] * 0.55)


def button_states(draw, width=SIZE, height=SIZE, count=5):
    glyph = Canvas(width, height)
    draw(glyph)
    images = []
    normal = Canvas(width, height)
    normal.paste(glyph)
    images.append(normal)
    pushed = Canvas(width, height)
    plate(pushed, width, height, (0xB9, 0xCC, 0xE4), (0xD5, 0xE2, 0xF2), (0x4A, 0x6F, 0xA5), 0.95)
    pushed.paste(glyph, 1, 1)
    images.append(pushed)
    hover = Canvas(width, height)
    plate(hover, width, height, (0xFF, 0xFF, 0xFF), (0xE3, 0xEE, 0xFB), (0x7A, 0xA7, 0xDE), 0.9)
    hover.paste(glyph)
    images.append(hover)
    off = Canvas(width, height)
    off.paste(glyph, transform=disabled)
    images.append(off)
    if count > 4:
        selected = Canvas(width, height)
        plate(selected, width, height, (0xFF, 0xE7, 0xA8), (0xFF, 0xC8, 0x5C), (0xD0, 0x8A, 0x10), 0.95)
        selected.paste(glyph)
        images.append(selected)
    return images


def strip_pixels(images):
    height = images[0].height
    rows = []
    for y in range(height):
        row = []
        for image in images:
            row.extend(image.rgba_bytes()[y])
        rows.append(row)
    return rows


def keep_key(images):
    """Blending the key colour with a plate must not change its bytes: the program finds it by value."""
    for image in images:
        for row in image.px:
            for x, p in enumerate(row):
                r, g, b = (int(round(v * 255)) for v in p[:3])
                if abs(r - COLOR_KEY[0]) < 40 and g < 60 and b < 60 and p[3] > 0.99:
                    row[x] = (COLOR_KEY[0] / 255, COLOR_KEY[1] / 255, COLOR_KEY[2] / 255, 1.0)


# Button strips of the main dialog's toolbar: bitmap id -> glyph.
TOOLBAR_GLYPHS = {
    202: glyph_window_mode,
    203: glyph_board_mode,
    204: glyph_pencil,
    205: glyph_brush,
    206: glyph_marker,
    207: glyph_line,
    208: glyph_rect,
    209: glyph_circle,
    210: glyph_underline,
    211: glyph_eraser,
    212: glyph_erase_all,
    214: glyph_pointer,
    215: glyph_page_up,
    216: glyph_page_down,
    217: glyph_new_page,
    220: glyph_open,
    221: glyph_save,
    224: glyph_record,
    225: glyph_play,
    226: glyph_pause,
    227: glyph_stop,
    229: glyph_camera,
    231: glyph_import_file,
    232: glyph_import_picture,
    233: glyph_undo,
    234: glyph_magnifier,
    238: glyph_cut,
    243: glyph_zoomed,
    245: glyph_capture,
    255: glyph_preview,
    317: glyph_speed,
    311: glyph_bold,
    312: glyph_italic,
    313: glyph_text_underline,
    314: glyph_align("left"),
    315: glyph_align("centre"),
    316: glyph_align("right"),
}
TRUETYPE_MARK_BITMAP = 261
TRUETYPE_MARK_SIZE = (15, 15)
MENU_BITMAP = 256
MENU_IMAGE_WIDTH = 64
COLOR_BITMAP = 222
WIDTH_BITMAPS = range(301, 311)  # widths 1 to 10
PALETTE_GLYPHS = {239: (glyph_capture_full, 32), 240: (glyph_capture_region, 32), 241: (glyph_return, 25)}


# ---------------------------------------------------------------------------
# Files.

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
    c = Canvas(size, size)
    s = size / 24
    c.fill(box(1 * s, 2 * s, 23 * s, 19.5 * s, 1.8 * s), WOOD)
    c.fill(box(2.6 * s, 3.6 * s, 21.4 * s, 17.9 * s, 0.8 * s), vertical((0x0E, 0x6B, 0x2A), BOARD_GREEN, 3.6 * s, 18 * s))
    c.fill(polyline([(5 * s, 14 * s), (9 * s, 8.5 * s), (12 * s, 12 * s), (18 * s, 6 * s)], max(1.0, 1.7 * s)), WHITE)
    c.fill(box(4 * s, 19.5 * s, 20 * s, 22 * s, 0.8 * s), (0x6E, 0x45, 0x1F))
    return c.rgba_bytes()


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


PEN_CURSOR = 900
PEN_CURSOR_SIZE = 32
PEN_CURSOR_HOTSPOT = (2, 29)  # the nib


def pen_cursor_pixels(size):
    """A slanted pen whose nib touches the hot spot, outlined so it shows on any page colour."""
    c = Canvas(size, size)
    tip = (PEN_CURSOR_HOTSPOT[0] + 0.5, PEN_CURSOR_HOTSPOT[1] + 0.5)
    end = (size - 4.0, 3.5)
    c.fill(segment(tip[0] + 3, tip[1] - 3, end[0], end[1], 6.5), WHITE)
    c.fill(segment(tip[0] + 3, tip[1] - 3, end[0], end[1], 4.5), INK)
    c.fill(segment(tip[0] + 6, tip[1] - 6, end[0] - 1.5, end[1] + 1.5, 2.5), BLUE)
    c.fill(polygon([tip, (tip[0] + 1.5, tip[1] - 5.5), (tip[0] + 5.5, tip[1] - 1.5)]), INK)
    return c.rgba_bytes()


def write_cursor(path, size, hotspot, pixels):
    header, data = dib(size, size, pixels, 32)
    # As in an icon, the header counts the colour rows and the AND mask together.
    header = header[:8] + struct.pack("<i", size * 2) + header[12:]
    mask_row = ((size + 31) // 32) * 4
    blob = header + data + b"\0" * (mask_row * size)
    # Type 2 (cursor); the directory entry carries the hot spot in place of
    # planes and bit count.
    out = struct.pack("<HHH", 0, 2, 1)
    out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, hotspot[0], hotspot[1], len(blob), 6 + 16)
    Path(path).write_bytes(out + blob)


# ---------------------------------------------------------------------------
# The board's tool and pen cursors (32 x 32). Each is outlined in white so it
# shows on a dark page as well as on a light picture.

CURSOR_SIZE = 32
HALO = 2.0


def outlined(c, sdf, colour, alpha=1.0):
    c.fill(lambda x, y: sdf(x, y) - HALO, WHITE, 0.95)
    c.fill(sdf, colour, alpha)


def cursor_pencil(c):
    # A yellow pencil whose graphite point is the hot spot (lower left).
    body = polygon([(7, 20), (22, 5), (27, 10), (12, 25)])
    wood = polygon([(1.5, 30.5), (7, 20), (12, 25)])
    c.fill(lambda x, y: union(body, wood, polygon([(22, 5), (24.5, 2.5), (29.5, 7.5), (27, 10)]))(x, y) - HALO,
           WHITE, 0.95)
    c.fill(body, YELLOW)
    c.fill(segment(9.5, 22.5, 24.5, 7.5, 1.0), ORANGE, 0.8)
    c.fill(polygon([(22, 5), (24.5, 2.5), (29.5, 7.5), (27, 10)]), (0xE0, 0x7A, 0x8A))
    c.fill(wood, (0xF1, 0xD3, 0xA8))
    c.fill(polygon([(1.5, 30.5), (3.2, 27.2), (4.8, 28.8)]), INK)
    c.fill(polyline([(1.5, 30.5), (7, 20), (22, 5), (27, 10), (12, 25), (1.5, 30.5)], 1.0), INK)


def cursor_brush(c):
    # A brush pen: dark barrel, grey ferrule and a pointed tip at the hot spot.
    barrel = polygon([(12, 16), (25, 3), (29, 7), (16, 20)])
    ferrule = polygon([(9, 19), (12, 16), (16, 20), (13, 23)])
    tip = polygon([(1.5, 30.5), (9, 19), (13, 23)])
    c.fill(lambda x, y: union(barrel, ferrule, tip)(x, y) - HALO, WHITE, 0.95)
    c.fill(barrel, INK)
    c.fill(segment(15, 16.5, 25.5, 6, 1.2), INK_LIGHT)
    c.fill(ferrule, (0x9A, 0xA3, 0xB1))
    c.fill(tip, BLUE)


def cursor_marker(c):
    # A highlighter with a broad chisel tip; the tip's leading corner is the hot spot.
    barrel = polygon([(10, 15), (23, 2), (30, 9), (17, 22)])
    collar = polygon([(7, 18), (10, 15), (17, 22), (14, 25)])
    tip = polygon([(1.5, 30.5), (4, 21), (7, 18), (14, 25), (11, 28)])
    c.fill(lambda x, y: union(barrel, collar, tip)(x, y) - HALO, WHITE, 0.95)
    c.fill(barrel, (0x3C, 0x8D, 0x3F))
    c.fill(segment(13, 15, 23.5, 4.5, 1.2), (0x7C, 0xC2, 0x7E))
    c.fill(collar, (0x24, 0x2A, 0x33))
    c.fill(tip, (0xE9, 0xC1, 0x1C))
    c.fill(polyline([(1.5, 30.5), (4, 21), (7, 18), (14, 25), (11, 28), (1.5, 30.5)], 0.9), INK)


def crosshair(c, cx, cy):
    # A thin cross with a gap at its centre, the hot spot.
    arms = union(segment(cx + 0.5, cy - 8.5, cx + 0.5, cy - 2, 1.0), segment(cx + 0.5, cy + 3, cx + 0.5, cy + 9.5, 1.0),
                 segment(cx - 8.5, cy + 0.5, cx - 2, cy + 0.5, 1.0), segment(cx + 3, cy + 0.5, cx + 9.5, cy + 0.5, 1.0))
    c.fill(lambda x, y: arms(x, y) - 1.0, WHITE, 0.95)
    c.fill(arms, INK)
    c.fill(box(cx, cy, cx + 1, cy + 1), INK)


SHAPE_HOTSPOT = (9, 9)


def shape_cursor(badge):
    def draw(c):
        crosshair(c, *SHAPE_HOTSPOT)
        badge(c)
    return draw


def badge_line(c):
    line = segment(16, 29, 29, 16, 2.0)
    outlined(c, line, INK)
    for x, y in ((16, 29), (29, 16)):
        c.fill(circle(x, y, 2.0), BLUE)


def badge_rect(c):
    outlined(c, frame(16, 18, 30, 29, 2.0, 0.8), INK)


def badge_circle(c):
    outlined(c, ring(23, 23, 6.5, 2.0), INK)


def badge_underline(c):
    # An "A" over a blue rule, as on the tool's button.
    outlined(c, polyline([(18, 26), (22.5, 15), (27, 26)], 2.0), INK)
    c.fill(segment(20, 22, 25, 22, 1.6), INK)
    outlined(c, segment(15.5, 29.5, 30, 29.5, 2.0), BLUE)


def cursor_eraser(c):
    # An eraser block standing on its edge; the middle of that edge is the hot spot.
    pink = polygon([(4, 21), (9.5, 15.5), (19.5, 25.5), (14, 31)])
    blue = polygon([(9.5, 15.5), (19, 6), (29, 16), (19.5, 25.5)])
    c.fill(lambda x, y: union(pink, blue)(x, y) - HALO, WHITE, 0.95)
    c.fill(pink, (0xF4, 0xA1, 0xB4))
    c.fill(blue, (0x4C, 0x7F, 0xD8))
    c.fill(polyline([(4, 21), (19, 6), (29, 16), (14, 31), (4, 21)], 1.0), INK)
    c.fill(segment(9.5, 15.5, 19.5, 25.5, 1.0), INK)


def cursor_arrow(c):
    # The plain pointer: an arrow whose tip is the hot spot.
    points = [(1, 1), (1, 23), (6.5, 17.8), (10.4, 26.6), (14, 25), (10.2, 16.4), (17.8, 16)]
    c.fill(polygon(points), WHITE)
    c.fill(polyline(points + [points[0]], 1.4), INK)


def cursor_capture_select(c):
    # A plain cross for choosing the region, its centre the hot spot.
    outlined(c, union(segment(16, 3, 16, 29, 1.6), segment(3, 16, 29, 16, 1.6)), INK)


def cursor_capture_place(c):
    # A dotted frame hanging from the hot spot: the cut-out being placed.
    cursor_arrow(c)
    for x in range(14, 30, 4):
        c.fill(box(x, 18, x + 2, 19), BLUE)
        c.fill(box(x, 29, x + 2, 30), BLUE)
    for y in range(18, 30, 4):
        c.fill(box(14, y, 15, y + 2), BLUE)
        c.fill(box(29, y, 30, y + 2), BLUE)


# Cursor id -> (drawing, hot spot).
BOARD_CURSORS = {
    261: (cursor_pencil, (2, 29)),
    262: (cursor_marker, (2, 29)),
    263: (cursor_brush, (2, 29)),
    264: (shape_cursor(badge_underline), SHAPE_HOTSPOT),
    265: (shape_cursor(badge_rect), SHAPE_HOTSPOT),
    267: (shape_cursor(badge_line), SHAPE_HOTSPOT),
    268: (cursor_eraser, (9, 26)),
    1025: (shape_cursor(badge_circle), SHAPE_HOTSPOT),
    2008: (cursor_arrow, (1, 1)),
    208: (cursor_capture_place, (1, 1)),
    209: (cursor_capture_select, (16, 16)),
}


def cursor_pixels(draw, size=CURSOR_SIZE):
    c = Canvas(size, size)
    draw(c)
    return c.rgba_bytes()


def write_bmp(path, width, height, pixels, bits=24):
    header, data = dib(width, height, pixels, bits)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(data), 0, 0, 14 + len(header))
    Path(path).write_bytes(file_header + header + data)


def write_strip(path, images):
    pixels = strip_pixels(images)
    write_bmp(path, len(pixels[0]), len(pixels), pixels, 32)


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


REPLAY_POINTER_BITMAP = 318
WIDTH_SAMPLE_BITMAP = 223
WIDTH_SAMPLE_SIDE = 15
REPLAY_POINTER_SIZE = 32
REPLAY_POINTER_MASK = (192, 192, 192)


def replay_pointer_pixels(size):
    """The pointer glyph, enlarged, over the image list's mask colour."""
    canvas = Canvas(size, size)
    glyph = Canvas(SIZE, SIZE)
    glyph_pointer(glyph)
    scale = SIZE / size
    for y in range(size):
        for x in range(size):
            canvas.px[y][x] = glyph.px[min(SIZE - 1, int(y * scale))][min(SIZE - 1, int(x * scale))]
    rows = []
    for row in canvas.rgba_bytes():
        out = []
        for r, g, b, a in row:
            k = a / 255
            out.append(tuple(int(round(c * k + m * (1 - k))) for c, m in zip((r, g, b), REPLAY_POINTER_MASK)))
        rows.append(out)
    return rows


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    write_icon(out / "tamopresenter.ico", (16, 32, 48))
    write_bmp(out / "main_background.bmp", 32, 32, background_pixels(32, 32))
    write_cursor(out / f"pen_{PEN_CURSOR}.cur", PEN_CURSOR_SIZE, PEN_CURSOR_HOTSPOT,
                 pen_cursor_pixels(PEN_CURSOR_SIZE))
    for cursor, (draw, hotspot) in BOARD_CURSORS.items():
        write_cursor(out / f"cursor_{cursor}.cur", CURSOR_SIZE, hotspot, cursor_pixels(draw))
    for bitmap, draw in TOOLBAR_GLYPHS.items():
        write_strip(out / f"button_{bitmap}.bmp", button_states(draw))
    write_strip(out / f"button_{MENU_BITMAP}.bmp",
                button_states(lambda c: glyph_menu(c, MENU_IMAGE_WIDTH), MENU_IMAGE_WIDTH, SIZE, 4))
    colour = button_states(glyph_color)
    keep_key(colour)
    write_strip(out / f"button_{COLOR_BITMAP}.bmp", colour)
    for bitmap in WIDTH_BITMAPS:
        write_strip(out / f"button_{bitmap}.bmp", button_states(glyph_width(bitmap - 300)))
    write_bmp(out / f"truetype_{TRUETYPE_MARK_BITMAP}.bmp", *TRUETYPE_MARK_SIZE,
              truetype_mark_pixels(*TRUETYPE_MARK_SIZE))
    write_bmp(out / f"replay_pointer_{REPLAY_POINTER_BITMAP}.bmp", REPLAY_POINTER_SIZE, REPLAY_POINTER_SIZE,
              replay_pointer_pixels(REPLAY_POINTER_SIZE))
    # The preferences' width previews start from an image of mask colour only.
    write_bmp(out / f"width_sample_{WIDTH_SAMPLE_BITMAP}.bmp", WIDTH_SAMPLE_SIDE, WIDTH_SAMPLE_SIDE,
              [[(0, 1, 2)] * WIDTH_SAMPLE_SIDE for _ in range(WIDTH_SAMPLE_SIDE)])
    for bitmap, (draw, width) in PALETTE_GLYPHS.items():
        image = Canvas(width, SIZE)
        draw(image)
        write_strip(out / f"button_{bitmap}.bmp", [image])


if __name__ == "__main__":
    main()
