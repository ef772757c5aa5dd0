#!/usr/bin/env python3
"""The settings file "setting.ini" checked against an independent deflater.

  settings_file.py check FILE        inflate FILE as raw DEFLATE and compare it
                                     with the tagged record of the sample values
  settings_file.py make-sample FILE  write that record compressed by zlib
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


def main():
    mode, path = sys.argv[1], sys.argv[2]
    expected = tagged_record()
    if mode == 'make-sample':
        compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
        with open(path, 'wb') as f:
            f.write(compressor.compress(expected) + compressor.flush())
        return 0
    with open(path, 'rb') as f:
        data = f.read()
    inflater = zlib.decompressobj(-15)
    plain = inflater.decompress(data) + inflater.flush()
    if not inflater.eof or inflater.unused_data:
        print('not exactly one complete raw DEFLATE stream')
        return 1
    if plain != expected:
        print('tagged bytes differ\n got:      %s\n expected: %s' % (plain.hex(), expected.hex()))
        return 1
    print('settings file matches: %d compressed bytes, %d tagged bytes' % (len(data), len(plain)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
