#!/usr/bin/env python3
"""Checks pictures the kit wrote with ImageMagick, an independent reader.

  check_pictures.py fails CMD...           CMD exits non-zero with its error on stderr
  check_pictures.py same REF FILE...       each FILE has REF's size and exactly its pixels
  check_pictures.py near REF MAX FILE...   same size, normalised RMSE at most MAX
  check_pictures.py pixel FILE X Y RRGGBB  one pixel's colour
"""
import subprocess
import sys


def size(path):
    out = subprocess.run(["identify", "-format", "%w %h %m\n", path], check=True, capture_output=True, text=True)
    width, height, kind = out.stdout.splitlines()[0].split()
    return int(width), int(height), kind


def difference(metric, a, b):
    # compare prints its measure on stderr and exits 1 when the pictures differ.
    out = subprocess.run(["compare", "-metric", metric, a, b, "null:"], capture_output=True, text=True)
    if out.returncode > 1:
        sys.exit("compare failed on %s: %s" % (b, out.stderr))
    text = out.stderr.strip()
    return float(text.split("(")[1].rstrip(")")) if "(" in text else float(text)


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "fails":
        out = subprocess.run(args, capture_output=True, text=True)
        if out.returncode == 0:
            sys.exit("expected a failure, got exit 0: %s" % out.stdout)
        if "picture_convert:" not in out.stderr:
            sys.exit("no error text: %r" % out.stderr)
        print("failed as expected (%d): %s" % (out.returncode, out.stderr.strip()))
    elif command in ("same", "near"):
        ref = args[0]
        limit = float(args[1]) if command == "near" else 0.0
        files = args[2:] if command == "near" else args[1:]
        want = size(ref)[:2]
        for path in files:
            got = size(path)
            if got[:2] != want:
                sys.exit("%s is %dx%d, want %dx%d" % (path, got[0], got[1], *want))
            measure = difference("AE" if command == "same" else "RMSE", ref, path)
            if measure > limit:
                sys.exit("%s differs from %s: %g > %g" % (path, ref, measure, limit))
            print("%s (%s %dx%d): %g" % (path, got[2], got[0], got[1], measure))
    elif command == "pixel":
        path, x, y, want = args
        out = subprocess.run(["convert", path, "-format", "%%[hex:p{%s,%s}]" % (x, y), "info:"],
                             check=True, capture_output=True, text=True)
        got = out.stdout.strip()[:6].upper()
        if got != want.upper():
            sys.exit("%s pixel %s,%s is %s, want %s" % (path, x, y, got, want))
        print("%s pixel %s,%s = %s" % (path, x, y, got))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
