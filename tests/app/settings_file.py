#!/usr/bin/env python3
"""The settings file "setting.ini" checked against an independent deflater.

  settings_file.py check FILE        inflate FILE as raw DEFLATE and compare it
                                     with the tagged record of the sample values
  settings_file.py make-sample FILE  write that record compressed by zlib
  settings_file.py pen-color FILE SLOT COLORREF
                                     inflate FILE and check the pen colour of
                                     slot SLOT (0-3) against COLORREF (hex)
"""
import struct
import sys
import zlib


def tagged_record():
    def uint(v): return struct.pack('<HI', 6, v)
    def int32(v): return struct.pack('<Hi', 5, v)
    def byte(v): return struct.pack('<HB', 18, v)
    def wstring(t):
        data = t.encode('utf-16-le')
        return struct.pack('<HI', 17, len(data) // 2) + data
    def string(t):
        return struct.pack('<HI', 16, len(t)) + t

    out = struct.pack('<H', 55)
    out += struct.pack('<HH', 4, 0x0804)
    for color in (0x112233, 0x445566, 0x778899, 0xAABBCC):
        out += uint(color)
    for width in (2, 7, 10):
        out += uint(width)
    out += uint(0x123456)
    out += wstring('Seite \u00e9\u4e2d')
    out += byte(0) + byte(1)
    out += wstring('Microphone (USB)') + wstring('Camera \u00c4')
    out += int32(640) + int32(480)
    out += wstring('D:\\Lessons\\class??.RVZ')
    out += int32(15000)
    recent = [b'C:\\b\\two.WBX', b'C:\\a\\one.WBX']
    out += uint(len(recent))
    for path in recent:
        out += string(path)
    return out


def inflate(path):
    with open(path, 'rb') as f:
        data = f.read()
    inflater = zlib.decompressobj(-15)
    plain = inflater.decompress(data) + inflater.flush()
    if not inflater.eof or inflater.unused_data:
        raise ValueError('not exactly one complete raw DEFLATE stream')
    return data, plain


def pen_color(path, slot, expected):
    # Version word, the language as a tagged word, then the pen colours.
    _, plain = inflate(path)
    tag, value = struct.unpack_from('<HI', plain, 6 + 6 * slot)
    if tag != 6 or value != expected:
        print('pen colour %d is tag %d value %06x, expected %06x' % (slot, tag, value, expected))
        return 1
    print('pen colour %d is %06x' % (slot, value))
    return 0


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == 'pen-color':
        return pen_color(path, int(sys.argv[3]), int(sys.argv[4], 16))
    expected = tagged_record()
    if mode == 'make-sample':
        compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
        with open(path, 'wb') as f:
            f.write(compressor.compress(expected) + compressor.flush())
        return 0
    try:
        data, plain = inflate(path)
    except ValueError as e:
        print(e)
        return 1
    if plain != expected:
        print('tagged bytes differ\n got:      %s\n expected: %s' % (plain.hex(), expected.hex()))
        return 1
    print('settings file matches: %d compressed bytes, %d tagged bytes' % (len(data), len(plain)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
