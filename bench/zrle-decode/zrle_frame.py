"""The picture a ZRLE stream shows, kept by capture.py while it records, so
that it can hold a slide on the screen until the server has sent all of it.
Written from the protocol's description, apart from the decoder under test.

Pixels are kept in the client's pixel format, bits_per_pixel / 8 bytes each,
rows top to bottom; the padding byte of a 32-bit pixel of depth 24 is 0.
"""

import subprocess
import zlib

TILE = 64


class ZrleFrame:
    def __init__(self, width, height, bits_per_pixel, depth, big_endian):
        self.width = width
        self.height = height
        self.bpp = bits_per_pixel // 8
        self.big_endian = big_endian
        self.pixels = bytearray(width * height * self.bpp)
        self.inflater = zlib.decompressobj()
        # A 32-bit pixel of depth 24 travels as its three colour bytes.
        self.cpixel = 3 if self.bpp == 4 and depth <= 24 else self.bpp

    def pixel(self, cpixel):
        if self.cpixel == self.bpp:
            return bytes(cpixel)
        return b"\0" + bytes(cpixel) if self.big_endian else bytes(cpixel) + b"\0"

    def pixels_of(self, cpixels, count):
        """`count` pixels from as many compressed ones."""
        if self.cpixel == self.bpp:
            return cpixels
        out = bytearray(count * 4)
        first = 1 if self.big_endian else 0
        for k in range(3):
            out[first + k::4] = cpixels[k::3]
        return out

    def raw(self, x, y, w, h, data):
        row = w * self.bpp
        for r in range(h):
            line = bytearray(data[r * row:(r + 1) * row])
            if self.cpixel != self.bpp:
                line[0 if self.big_endian else 3::4] = bytes(w)
            self.put_row(x, y + r, line)

    def put_row(self, x, y, line):
        at = (y * self.width + x) * self.bpp
        self.pixels[at:at + len(line)] = line

    def zrle(self, x, y, w, h, data):
        if x + w > self.width or y + h > self.height:
            raise ValueError(f"rectangle {w}x{h}+{x}+{y} outside the {self.width}x{self.height} frame")
        stream = self.inflater.decompress(data)
        at = 0
        cp = self.cpixel

        def take(n):
            nonlocal at
            if at + n > len(stream):
                raise ValueError("ZRLE data ends inside a tile")
            chunk = stream[at:at + n]
            at += n
            return chunk

        def run_length():
            length = 1
            while True:
                b = take(1)[0]
                length += b
                if b != 255:
                    return length

        for ty in range(y, y + h, TILE):
            th = min(TILE, y + h - ty)
            for tx in range(x, x + w, TILE):
                tw = min(TILE, x + w - tx)
                kind = take(1)[0]
                if kind == 0:
                    tile = self.pixels_of(take(tw * th * cp), tw * th)
                    row = tw * self.bpp
                    for r in range(th):
                        self.put_row(tx, ty + r, tile[r * row:(r + 1) * row])
                elif kind == 1:
                    line = self.pixel(take(cp)) * tw
                    for r in range(th):
                        self.put_row(tx, ty + r, line)
                elif 2 <= kind <= 16:
                    palette = [self.pixel(take(cp)) for _ in range(kind)]
                    bits = 1 if kind == 2 else 2 if kind <= 4 else 4
                    per_byte = 8 // bits
                    mask = (1 << bits) - 1
                    # Each byte of indices turned into its pixels at once.
                    table = [b"".join(palette[min((b >> (8 - bits * (k + 1))) & mask, kind - 1)]
                                      for k in range(per_byte)) for b in range(256)]
                    row_bytes = (tw * bits + 7) // 8
                    for r in range(th):
                        line = b"".join(table[b] for b in take(row_bytes))
                        self.put_row(tx, ty + r, line[:tw * self.bpp])
                elif kind == 128 or kind >= 130:
                    palette = [self.pixel(take(cp)) for _ in range(kind - 128)] if kind >= 130 else None
                    tile = bytearray()
                    while len(tile) < tw * th * self.bpp:
                        if palette is None:
                            tile += self.pixel(take(cp)) * run_length()
                        else:
                            index = take(1)[0]
                            if index & 127 >= len(palette):
                                raise ValueError(f"palette index {index & 127} of {len(palette)}")
                            tile += palette[index & 127] * (run_length() if index & 128 else 1)
                    if len(tile) != tw * th * self.bpp:
                        raise ValueError("a run goes past its tile")
                    row = tw * self.bpp
                    for r in range(th):
                        self.put_row(tx, ty + r, tile[r * row:(r + 1) * row])
                else:
                    raise ValueError(f"tile subencoding {kind}")
        if at != len(stream):
            raise ValueError("ZRLE data left after the last tile")


def screen_pixels(env, width, height, fmt):
    """The pixels of the X screen that `env` names (read with ImageMagick,
    not through the VNC server) in the pixel format `fmt` (capture.py's
    FORMATS tuple with its byte order), each component scaled to its maximum
    and rounded, as a server converting 24-bit colour does."""
    rgb = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=env, capture_output=True,
                         check=True).stdout
    if len(rgb) != width * height * 3:
        raise ValueError(f"the screen is not {width}x{height}")
    bits, _, big_endian, _, *rest = fmt
    maxima, shifts = rest[:3], rest[3:]
    bpp = bits // 8
    out = bytearray(width * height * bpp)
    for j in range(bpp):  # the byte holding bits 8j to 8j + 7 of the value
        combined = 0
        for k in range(3):
            table = bytes(((((c * maxima[k] + 127) // 255) << shifts[k]) >> (8 * j)) & 0xFF for c in range(256))
            combined |= int.from_bytes(rgb[k::3].translate(table), "little")
        out[bpp - 1 - j if big_endian else j::bpp] = combined.to_bytes(width * height, "little")
    return out
