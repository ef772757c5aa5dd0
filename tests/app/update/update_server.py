#!/usr/bin/env python3
"""Loopback update server for the update-check tests.

    update_server.py PORT_FILE INSTALLER SIGNING_KEY WORK_DIR

Serves /<case>/downloads/update.txt for the cases below and the installer
under /files/. Texts are signed with SIGNING_KEY (the tests' release key);
the forged ones are made as someone without that key could make them: with
a key of their own (made in WORK_DIR), or by reusing a genuine signature.
Binds 127.0.0.1 on a free port and writes the port to PORT_FILE once it
listens.
"""
import functools
import hashlib
import http.server
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import update_signing  # noqa: E402

port_file, installer_path, signing_key, work_dir = sys.argv[1:5]
with open(installer_path, "rb") as f:
    INSTALLER = f.read()
GOOD_HASH = hashlib.sha256(INSTALLER).hexdigest()
# Another program served in the installer's place.
FORGED_INSTALLER = INSTALLER + b"\0forged"
FORGED_HASH = hashlib.sha256(FORGED_INSTALLER).hexdigest()
OTHER_KEY = os.path.join(work_dir, "other-key.pem")
update_signing.new_key(OTHER_KEY)
# A transfer cut short after this many bytes, announced at full length.
SHORT_BYTES = 1000
SLOW_BYTES = 4 * 1024 * 1024
SLOW_CHUNK = 4096
# A trickling answer sends one byte a second for ever, after this much at
# once: the installer's first bytes move the bar before the reads stall.
TRICKLE_SECONDS = 1.0
TRICKLE_HEAD_BYTES = 64 * 1024


def signature(version, digest, key=signing_key):
    return update_signing.sign(key, update_signing.statement(version, digest)).hex()


@functools.lru_cache(maxsize=None)
def update_texts(base):
    installer = base + "/files/installer.exe"
    forged = base + "/files/forged.exe"
    good = signature("2.0", GOOD_HASH)
    return {
        "empty": "",
        "onetoken": "9.0\r\n",
        "same": f"1.9.9.9\r\n{installer}\r\n{GOOD_HASH}\r\n{signature('1.9.9.9', GOOD_HASH)}\r\n",
        "older": f"1.9.9.8\r\n{installer}\r\n{GOOD_HASH}\r\n{signature('1.9.9.8', GOOD_HASH)}\r\n",
        "fiveparts": f"1.2.3.4.5\r\n{installer}\r\n{GOOD_HASH}\r\n",
        "letter": f"2.0a\r\n{installer}\r\n{GOOD_HASH}\r\n",
        # A release newer than "newer", signed: once seen, "newer" is a replay.
        "newest": f"3.0\n{installer}\n{GOOD_HASH}\n{signature('3.0', GOOD_HASH)}\n",
        "newer": f"2.0\r\n\r\n{installer}\r\n{GOOD_HASH.upper()}\r\n{good.upper()}\r\n",
        "slow": f"2.0\n{base}/files/slow.exe\n{GOOD_HASH}\n{good}\n",
        "noinstaller": f"2.0\n{base}/files/none.exe\n{GOOD_HASH}\n{good}\n",
        "short": f"2.0\n{base}/files/short.exe\n{GOOD_HASH}\n{good}\n",
        "trickle": f"2.0\n{base}/files/trickle.exe\n{GOOD_HASH}\n{good}\n",
        "trickleinstallerhead": f"2.0\n{base}/files/tricklehead.exe\n{GOOD_HASH}\n{good}\n",
        # Unsigned texts, as the update server served them before signatures.
        "nohash": f"2.0\n{installer}\n",
        "unsigned": f"2.0\n{installer}\n{GOOD_HASH}\n",
        # Forged: a genuine signature under a version it was not made for
        # (the same installer passed off as newer), a genuine signature
        # beside another program's hash, a whole text signed with a key of
        # the forger's own, and a genuine text whose address serves another
        # program.
        "forgedtext": f"3.0\n{installer}\n{GOOD_HASH}\n{good}\n",
        "forgedhash": f"2.0\n{forged}\n{FORGED_HASH}\n{good}\n",
        "otherkey": f"2.0\n{forged}\n{FORGED_HASH}\n{signature('2.0', FORGED_HASH, OTHER_KEY)}\n",
        "forgedinstaller": f"2.0\n{forged}\n{GOOD_HASH}\n{good}\n",
    }


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        sys.stderr.write("update_server: " + (fmt % args) + "\n")

    def send_body(self, body, length=None):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)

    def trickle(self, data=b"", filler=b"a"):
        """Sends `data` at once, then one `filler` byte a second until the peer leaves."""
        try:
            self.wfile.write(data)
            self.wfile.flush()
            while True:
                time.sleep(TRICKLE_SECONDS)
                self.wfile.write(filler)
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass

    def do_GET(self):
        base = "http://127.0.0.1:%d" % self.server.server_address[1]
        parts = self.path.strip("/").split("/")
        if self.path in ("/tricklehead/downloads/update.txt", "/files/tricklehead.exe"):
            # The status line and a header that never ends.
            self.trickle(b"HTTP/1.0 200 OK\r\nX-Pad: ")
        elif self.path == "/tricklebody/downloads/update.txt":
            # Headers at once, then a text of empty lines that never ends.
            self.trickle(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n", b"\n")
        elif len(parts) == 3 and parts[1:] == ["downloads", "update.txt"]:
            text = update_texts(base).get(parts[0])
            if text is None:
                self.send_error(404)
            else:
                self.send_body(text.encode("ascii"))
        elif self.path == "/files/installer.exe":
            self.send_body(INSTALLER)
        elif self.path == "/files/forged.exe":
            self.send_body(FORGED_INSTALLER)
        elif self.path == "/files/short.exe":
            self.send_body(INSTALLER[:SHORT_BYTES], length=len(INSTALLER))
        elif self.path == "/files/trickle.exe":
            self.send_response(200)
            self.send_header("Content-Length", str(SLOW_BYTES))
            self.end_headers()
            self.trickle(b"\0" * TRICKLE_HEAD_BYTES, b"\0")
        elif self.path == "/files/slow.exe":
            self.send_response(200)
            self.send_header("Content-Length", str(SLOW_BYTES))
            self.end_headers()
            try:
                for _ in range(SLOW_BYTES // SLOW_CHUNK):
                    self.wfile.write(b"\0" * SLOW_CHUNK)
                    self.wfile.flush()
                    time.sleep(0.1)
            except (BrokenPipeError, ConnectionResetError):
                pass
        else:
            self.send_error(404)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(port_file + ".tmp", port_file)
server.serve_forever()
