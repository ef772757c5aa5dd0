#!/usr/bin/env python3
"""Release signatures of the program's updates (ECDSA on P-256 with SHA-256,
by the openssl command).

    update_signing.py new-key PRIVATE_KEY_PEM [PUBLIC_KEY_BIN]
        Makes a key pair. The private half goes to PRIVATE_KEY_PEM, which
        must lie outside the repository and is never committed; the public
        half (64 bytes, x then y) to PUBLIC_KEY_BIN, by default
        app/update/release-update-key.bin, which the build puts into the
        program and which is committed.
    update_signing.py text PRIVATE_KEY_PEM VERSION INSTALLER_ADDRESS INSTALLER_FILE
        Prints the update text that offers INSTALLER_FILE as VERSION: the
        version, the address, the installer's SHA-256 and the signature over
        the version and that hash.
"""
import hashlib
import os
import subprocess
import sys

COORDINATE_BYTES = 32


def statement(version, sha256_hex):
    """The bytes a signature covers; the program builds the same ones."""
    return f"TamoPresenter update\n{version}\n{sha256_hex}\n".encode("ascii")


def new_key(private_pem):
    subprocess.run(["openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", private_pem],
                   check=True)
    os.chmod(private_pem, 0o600)


def public_key(private_pem):
    """x then y of the public point (the last 64 bytes of its DER form)."""
    der = subprocess.run(["openssl", "ec", "-in", private_pem, "-pubout", "-outform", "DER"], check=True,
                         capture_output=True).stdout
    if len(der) < 2 * COORDINATE_BYTES + 1 or der[-2 * COORDINATE_BYTES - 1] != 4:
        raise ValueError("not an uncompressed P-256 public key")
    return der[-2 * COORDINATE_BYTES:]


def sign(private_pem, data):
    """r then s, 32 bytes each, as the program's verifier takes them."""
    der = subprocess.run(["openssl", "dgst", "-sha256", "-sign", private_pem], input=data, check=True,
                         capture_output=True).stdout
    # SEQUENCE { INTEGER r, INTEGER s }, each short enough for a one-byte length.
    if der[0] != 0x30:
        raise ValueError("unexpected signature encoding")
    pos = 2 if der[1] < 0x80 else 2 + (der[1] & 0x7F)
    raw = b""
    for _ in range(2):
        if der[pos] != 0x02:
            raise ValueError("unexpected signature encoding")
        length = der[pos + 1]
        value = der[pos + 2:pos + 2 + length].lstrip(b"\0")
        if len(value) > COORDINATE_BYTES:
            raise ValueError("unexpected signature encoding")
        raw += value.rjust(COORDINATE_BYTES, b"\0")
        pos += 2 + length
    return raw


def update_text(private_pem, version, address, installer_bytes):
    digest = hashlib.sha256(installer_bytes).hexdigest()
    signature = sign(private_pem, statement(version, digest)).hex()
    return f"{version}\r\n{address}\r\n{digest}\r\n{signature}\r\n"


def main(argv):
    if len(argv) >= 3 and argv[1] == "new-key" and len(argv) <= 4:
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        private_pem = os.path.abspath(argv[2])
        if private_pem.startswith(root + os.sep):
            sys.exit("update_signing: keep the private key outside the repository")
        if os.path.exists(private_pem):
            sys.exit(f"update_signing: {private_pem} exists already")
        public_bin = argv[3] if len(argv) == 4 else os.path.join(root, "app", "update", "release-update-key.bin")
        new_key(private_pem)
        with open(public_bin, "wb") as f:
            f.write(public_key(private_pem))
        print(f"private key: {private_pem} (keep it secret)\npublic key: {public_bin} (commit it)")
    elif len(argv) == 6 and argv[1] == "text":
        with open(argv[5], "rb") as f:
            sys.stdout.write(update_text(argv[2], argv[3], argv[4], f.read()))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    try:
        main(sys.argv)
    except (OSError, ValueError, subprocess.CalledProcessError) as error:
        sys.exit(f"update_signing: {error}")
