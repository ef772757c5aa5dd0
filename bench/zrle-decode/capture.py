#!/usr/bin/env python3
"""Records a ZRLE capture of a lesson-like 1280x800 screen for the decoder
benchmark.

Starts Xvfb and x11vnc on a free display and records what x11vnc sends to a
client that asks for ZRLE in the requested pixel format, while the screen
shows one of two scenes:

- slides (the default): a few generated slides (title, bullet text, a
  diagram, a photo-like area) one after another on the root window with
  ImageMagick's `display -window root`; the whole screen changes at once.
  Each slide stays until the recorded stream shows all of it (x11vnc finds
  changes by comparing sampled rows, which a busy machine slows down), and
  at least --seconds-per-slide.
- desk: one slide stays as the background while the screen changes in small
  places, as in a lesson: a clock with a second hand, text typed into a
  terminal with a blinking cursor, the pointer moving, and small drawings
  made with it in a bitmap editor (xdotool drives the keyboard and the
  pointer). Many small updates, each a few thousand pixels or less.

The capture file holds the server's initialisation message (with the pixel
format the client asked for in place of the server's own, so the file says
how to read its pixels) followed by every server-to-client byte after it.

    capture.py OUTPUT [--bpp 16|32|8] [--big-endian] [--port 5975] [--seconds-per-slide 1.5]
               [--scene slides|desk] [--seconds 30] [--slides FOLDER]

--seconds is how long the desk scene is recorded. --slides names a folder
for the generated slides: they are made there when it has none and taken
from there otherwise, so several captures of one run show the same slides
and make them once.
"""

import argparse
import math
import os
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

from zrle_frame import ZrleFrame, screen_pixels

WIDTH, HEIGHT = 1280, 800
FONT = "DejaVu-Sans"

FORMATS = {
    # bits per pixel, depth, big endian, true colour, maxima, shifts
    16: (16, 16, 0, 1, 31, 63, 31, 11, 5, 0),
    8: (8, 8, 0, 1, 7, 7, 3, 0, 3, 6),
    32: (32, 24, 0, 1, 255, 255, 255, 16, 8, 0),
}


SLIDE_COUNT = 5


def make_slides(folder):
    """Slides of the kind a teacher shows: text on a plain background, a
    diagram, a photo-like picture."""
    kept = [os.path.join(folder, f"slide{i}.png") for i in range(SLIDE_COUNT)]
    if all(os.path.exists(path) for path in kept):
        return kept
    slides = []
    bullets = [
        "Photosynthesis turns light into chemical energy",
        "Chlorophyll absorbs red and blue light",
        "Water is split; oxygen is released",
        "Carbon dioxide is fixed in the Calvin cycle",
        "Glucose stores the energy for later use",
    ]
    for i in range(SLIDE_COUNT - 1):
        path = os.path.join(folder, f"slide{i}.png")
        draw = [
            "-fill", "#1f3b73", "-draw", f"rectangle 0,0 {WIDTH},110",
            "-fill", "white", "-pointsize", "52", "-draw", f"text 60,78 'Lesson {i + 1}: Plants and light'",
            "-fill", "#202020", "-pointsize", "30",
        ]
        for j, line in enumerate(bullets[i:] + bullets[:i]):
            draw += ["-draw", f"text 90,{200 + 60 * j} '\u2022 {line}'"]
        draw += [
            "-fill", "none", "-stroke", "#c03030", "-strokewidth", "4",
            "-draw", f"rectangle {700 + 20 * i},520 {1000 + 20 * i},740",
            "-draw", f"circle {300 + 40 * i},620 {380 + 40 * i},620",
            "-draw", "line 420,620 700,630", "-stroke", "none",
        ]
        subprocess.run(["convert", "-size", f"{WIDTH}x{HEIGHT}", "xc:#fbfbf4", "-font", FONT, *draw, path],
                       check=True)
        slides.append(path)
    photo = os.path.join(folder, "photo.png")
    subprocess.run(["convert", "-size", "560x380", "-seed", "7", "plasma:green-yellow", photo], check=True)
    last = os.path.join(folder, f"slide{SLIDE_COUNT - 1}.png")
    # Written under another name first: a slide file that exists is whole.
    subprocess.run(["convert", slides[1], photo, "-geometry", "+640+300", "-composite", "png:" + last + ".part"],
                   check=True)
    os.replace(last + ".part", last)
    slides.append(last)
    return slides


# How long x11vnc may take to show a slide whole: a hang guard only, as on
# a machine whose cores are all busy it can take tens of seconds.
SLIDE_LIMIT_S = 180.0


def show(picture, env):
    # display exits with 1 after setting the root window's background.
    subprocess.run(["display", "-window", "root", picture], env=env)


TYPED_TEXT = [
    "Plants make their food from light, water and carbon dioxide.",
    "The leaf takes in carbon dioxide through small pores.",
    "Oxygen leaves the leaf by the same way.",
    "Homework: draw a leaf and name its parts.",
]


class DeskActor:
    """Changes the desk scene in small places until stopped: types into the
    terminal, draws small shapes in the bitmap editor and moves the pointer
    over the slide."""

    # Where the editor's drawing grid lies on the screen (its window is put
    # at BITMAP_AT) and the size of one grid cell.
    BITMAP_AT = (760, 300)
    GRID_AT = (760 + 150, 300 + 112)
    CELL = 14
    CELLS = 16
    KEY_DELAY_MS = 70

    def __init__(self, env):
        self.env = env
        self.stop = threading.Event()
        self.failure = None
        self.threads = [threading.Thread(target=self.guard, args=(f,), daemon=True)
                        for f in (self.type_text, self.draw)]

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def guard(self, action):
        try:
            action()
        except Exception as e:  # reported by finish()
            self.failure = e

    # Each xdotool run costs a noticeable start-up, so one run does a whole
    # line of typing or a whole shape, with its pauses in it.
    def type_text(self):
        # No window manager: the terminal keeps the keyboard focus while the
        # pointer draws elsewhere.
        found = subprocess.run(["xdotool", "search", "--sync", "--class", "xterm"], env=self.env,
                               capture_output=True, text=True, check=True, timeout=20)
        self.xdotool("windowfocus", "--sync", found.stdout.split()[0])
        line = 0
        while not self.stop.is_set():
            self.xdotool("type", "--delay", self.KEY_DELAY_MS, TYPED_TEXT[line % len(TYPED_TEXT)], "key", "Return",
                         "sleep", 0.4)
            line += 1

    def cell(self, cx, cy):
        x0, y0 = self.GRID_AT
        return x0 + self.CELL * cx + self.CELL // 2, y0 + self.CELL * cy + self.CELL // 2

    def draw(self):
        subprocess.run(["xdotool", "search", "--sync", "--class", "bitmap"], env=self.env,
                       stdout=subprocess.DEVNULL, check=True, timeout=20)
        shape = 0
        while not self.stop.is_set():
            # Small rings, each a little shifted from the last, pile up on the grid.
            r = 3 + shape % 4
            cx, cy = 4 + shape % 8, 4 + (shape * 3) % 8
            steps = []
            for k in range(25):
                angle = 2 * math.pi * k / 24
                x, y = self.cell(min(self.CELLS - 1, max(0, round(cx + r * math.cos(angle)))),
                                 min(self.CELLS - 1, max(0, round(cy + r * math.sin(angle)))))
                steps += ["mousemove", x, y, "sleep", 0.03]
                if k == 0:
                    steps += ["mousedown", 1]
            steps += ["mouseup", 1]
            # Then the pointer wanders over the slide.
            for k in range(24):
                steps += ["mousemove", 200 + 35 * k, 200 + 25 * (k % 5), "sleep", 0.02]
            self.xdotool(*steps)
            shape += 1

    def start(self):
        for t in self.threads:
            t.start()

    def finish(self):
        self.stop.set()
        for t in self.threads:
            t.join(timeout=30)
        if self.failure:
            raise RuntimeError(f"the desk scene failed: {self.failure}")


def start_desk(slide, env):
    """The desk's windows over a slide; no window manager, so each is placed
    where it is asked to be."""
    show(slide, env)
    x, y = DeskActor.BITMAP_AT
    commands = [
        ["xclock", "-update", "1", "-geometry", "150x150+1090+130"],
        ["xterm", "-bc", "-geometry", "70x12+60+560", "-e", "sh", "-c", "cat >/dev/null"],
        ["bitmap", "-size", "16x16", "-geometry", f"430x400+{x}+{y}"],
    ]
    return [subprocess.Popen(c, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for c in commands]


def read_exact(sock, n):
    data = bytearray()
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise EOFError("server closed the connection")
        data += chunk
    return bytes(data)


class Recorder:
    """Reads whole server messages, keeping every byte."""

    MESSAGE_TIMEOUT_S = 20

    def __init__(self, sock, bytes_per_pixel, frame=None):
        self.sock = sock
        self.bpp = bytes_per_pixel
        self.kept = bytearray()
        self.frame = frame  # a ZrleFrame that follows the updates, or None

    def take(self, n):
        data = read_exact(self.sock, n)
        self.kept += data
        return data

    def message(self):
        # Only the wait for a message may time out: a time-out inside one
        # would lose its bytes.
        kind = self.take(1)[0]
        waiting = self.sock.gettimeout()
        self.sock.settimeout(self.MESSAGE_TIMEOUT_S)
        try:
            return self.rest_of_message(kind)
        finally:
            self.sock.settimeout(waiting)

    def rest_of_message(self, kind):
        if kind == 0:
            count = struct.unpack(">xH", self.take(3))[0]
            for _ in range(count):
                x, y, w, h, enc = struct.unpack(">HHHHi", self.take(12))
                if enc == 16:
                    data = self.take(struct.unpack(">I", self.take(4))[0])
                    if self.frame:
                        self.frame.zrle(x, y, w, h, data)
                elif enc == 1:
                    self.take(4)
                    if self.frame:
                        raise ValueError("x11vnc sent a CopyRect, which the client did not ask for")
                elif enc == 0:
                    data = self.take(w * h * self.bpp)
                    if self.frame:
                        self.frame.raw(x, y, w, h, data)
                elif enc == -223:
                    pass
                else:
                    raise ValueError(f"unexpected encoding {enc}")
            return "update"
        if kind == 2:
            return "bell"
        if kind == 3:
            self.take(struct.unpack(">3xI", self.take(7))[0])
            return "cut"
        raise ValueError(f"unexpected message type {kind}")


def handshake(sock, fmt):
    version = read_exact(sock, 12)
    sock.sendall(b"RFB 003.008\n" if version >= b"RFB 003.008\n" else b"RFB 003.003\n")
    if version >= b"RFB 003.007\n":
        types = read_exact(sock, read_exact(sock, 1)[0])
        if 1 not in types:
            raise RuntimeError("server wants a password")
        sock.sendall(b"\x01")
        if struct.unpack(">I", read_exact(sock, 4))[0] != 0:
            raise RuntimeError("security handshake failed")
    else:
        read_exact(sock, 4)
    sock.sendall(b"\x01")
    init = read_exact(sock, 24)
    name = read_exact(sock, struct.unpack(">I", init[20:24])[0])
    width, height = struct.unpack(">HH", init[:4])
    pixel_format = struct.pack(">BBBBHHHBBB3x", *fmt)
    sock.sendall(b"\x00\x00\x00\x00" + pixel_format)
    sock.sendall(struct.pack(">BxHii", 2, 2, 16, -223))
    return struct.pack(">HH", width, height) + pixel_format + struct.pack(">I", len(name)) + name


def request(sock, incremental):
    sock.sendall(struct.pack(">BBHHHH", 3, incremental, 0, 0, WIDTH, HEIGHT))


def wait_for_port(port, server, timeout_s=120.0):
    """Connects once the server listens. On a machine whose cores are all
    busy x11vnc may take many seconds to get there: the bound only guards
    against a hang, and a server that ended is reported at once."""
    deadline = time.time() + timeout_s
    while time.time() < deadline:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=5)
        except OSError:
            if server.poll() is not None:
                raise RuntimeError(f"x11vnc ended with code {server.returncode} before it listened on port {port}")
            time.sleep(0.1)
    raise RuntimeError(f"nothing listens on port {port} after {timeout_s:.0f} s")


def start_xvfb(timeout_s=30.0):
    """Starts Xvfb on a display it picks itself; returns (process, number)
    once it takes clients. Several captures may start at once on a busy
    machine, so neither the number nor the time it needs is guessed."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
                                "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    os.close(write_end)
    text = b""
    deadline = time.time() + timeout_s
    try:
        while not text.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.time()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                process.kill()
                process.wait()
                raise RuntimeError("Xvfb did not start")
            text += chunk
    finally:
        os.close(read_end)
    return process, int(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("output")
    parser.add_argument("--bpp", type=int, default=16, choices=sorted(FORMATS))
    parser.add_argument("--big-endian", action="store_true", help="ask for the pixels in big-endian byte order")
    parser.add_argument("--port", type=int, default=5975)
    parser.add_argument("--seconds-per-slide", type=float, default=1.5)
    parser.add_argument("--scene", choices=("slides", "desk"), default="slides")
    parser.add_argument("--seconds", type=float, default=30, help="length of the desk scene")
    parser.add_argument("--slides", help="folder of the slides, made there when missing")
    args = parser.parse_args()
    tools = ["Xvfb", "x11vnc", "convert", "display", "import"]
    if args.scene == "desk":
        tools += ["xdotool", "xclock", "xterm", "bitmap"]
    for tool in tools:
        if not shutil.which(tool):
            sys.exit(f"capture.py: {tool} is missing (scripts/setup installs it)")

    folder = tempfile.mkdtemp(prefix="zrle-capture-")
    processes = []
    try:
        if args.slides:
            os.makedirs(args.slides, exist_ok=True)
        slides = make_slides(args.slides or folder)
        xvfb, number = start_xvfb()
        processes.append(xvfb)
        env = dict(os.environ, DISPLAY=f":{number}")
        actor = None
        if args.scene == "desk":
            processes += start_desk(slides[0], env)
            actor = DeskActor(env)
        else:
            show(slides[0], env)
        # On the desk the server learns the small changes from the X server's
        # damage reports, as it does on a real desktop, rather than finding
        # them by comparing sampled rows, and draws the pointer into the
        # picture (the client asks for no cursor shapes).
        scene = ["-defer", "10", "-wait", "10"] if args.scene == "desk" else ["-noxdamage", "-nocursor"]
        # -nobell: a bell x11vnc passes on is a message the viewer answers
        # with a sound, which under Wine starts a thread and searches the
        # disk for the sound's file: a capture with bells times the sound
        # system, not the decoder (our own server sends none).
        # -noshm: x11vnc is killed at the end (below), and a killed x11vnc
        # leaves its forty-odd shared memory segments behind until the
        # machine's limit is reached and no x11vnc starts any more.
        server = subprocess.Popen(
            ["x11vnc", "-display", f":{number}", "-rfbport", str(args.port), "-localhost", "-nopw", "-forever",
             "-shared", "-quiet", "-noshm", "-nobell", *scene], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(server)
        sock = wait_for_port(args.port, server)
        # The kernel takes the connection before a starved x11vnc answers
        # it: the hello may come many seconds later (a hang guard only).
        sock.settimeout(120)
        fmt = list(FORMATS[args.bpp])
        fmt[2] = 1 if args.big_endian else 0
        init = handshake(sock, tuple(fmt))
        frame = None
        if not actor:
            frame = ZrleFrame(WIDTH, HEIGHT, fmt[0], fmt[1], args.big_endian)
        recorder = Recorder(sock, args.bpp // 8, frame)
        request(sock, 0)
        sock.settimeout(0.5)

        def record(seconds, until=None):
            # With `until` (the screen's pixels), goes on past the time until
            # the frame the stream shows is the screen.
            start = time.time()
            while True:
                now = time.time()
                if now >= start + seconds and (until is None or frame.pixels == until):
                    break
                if until is not None and now - start >= SLIDE_LIMIT_S:
                    differing = sum(1 for i in range(0, len(until), frame.bpp)
                                    if frame.pixels[i:i + frame.bpp] != until[i:i + frame.bpp])
                    raise RuntimeError(f"x11vnc has not shown the slide whole after {SLIDE_LIMIT_S:.0f} s "
                                       f"({differing} pixels differ)")
                try:
                    if recorder.message() == "update":
                        request(sock, 1)
                except socket.timeout:
                    continue

        if actor:
            actor.start()
            record(args.seconds)
            actor.finish()
            shown = "desk scene"
        else:
            # The first slide was on the screen before x11vnc started.
            shown_before = None
            for number, slide in enumerate(slides):
                if number:
                    show(slide, env)
                # The screen as read after display has ended, until it shows
                # the new slide (each slide differs from the one before).
                deadline = time.time() + SLIDE_LIMIT_S
                screen = screen_pixels(env, WIDTH, HEIGHT, fmt)
                while screen == shown_before:
                    if time.time() > deadline:
                        raise RuntimeError(f"the screen does not show slide {number + 1}")
                    time.sleep(0.1)
                    screen = screen_pixels(env, WIDTH, HEIGHT, fmt)
                record(args.seconds_per_slide, screen)
                shown_before = screen
            shown = f"{len(slides)} slides"
        sock.close()
        with open(args.output, "wb") as out:
            out.write(init + recorder.kept)
        print(f"capture.py: {len(recorder.kept)} bytes after initialisation, {shown} -> {args.output}")
    finally:
        for p in reversed(processes):
            # x11vnc, starved on a busy machine, can take many seconds over
            # its SIGTERM; it keeps nothing (and holds no shared memory).
            # Xvfb removes its lock files.
            if p.args[0] == "x11vnc":
                p.kill()
            else:
                p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
