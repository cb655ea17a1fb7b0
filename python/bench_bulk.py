#!/usr/bin/python3
"""Bulk decryption of a column of printable ciphertexts: tarquel's
decrypt_strings beside the same loop in pure Python over python3-cryptography.

    /usr/bin/python3 python/bench_bulk.py [--count N] [--module-dir build/python]

Each item is a 32-byte plaintext encrypted in CBC mode from the same IV, as
printable text (54 characters) and, in a second row, as raw bytes (40 bytes).
Prints strings per second for each way; both must give the same plaintexts.
Then encrypt_strings on 64-byte plaintexts (CBC, printable text and raw),
beside the same loop encrypting; both must give the same ciphertexts.
Times are processor time, the contenders in turns, the best of three rounds.
"""

import argparse
import base64
import os
import sys
import time
import warnings

HERE = os.path.dirname(os.path.abspath(__file__))
KEY, IV = b"a secret key", b"8 bytes!"
ALPHABET = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
STANDARD = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def import_tarquel(module_dir):
    for folder in [module_dir, os.environ.get("TARQUEL_PYTHON_DIR"), os.path.join(HERE, "..", "build", "python")]:
        if folder:
            sys.path.insert(0, folder)
    import tarquel

    return tarquel


def blowfish():
    try:
        from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish
    except ImportError:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            from cryptography.hazmat.primitives.ciphers.algorithms import Blowfish
    return Blowfish


def python_loop(column, printable):
    from cryptography.hazmat.primitives.ciphers import Cipher, modes

    algorithm = blowfish()(KEY)
    to_standard = str.maketrans(ALPHABET, STANDARD)
    out = []
    for item in column:
        if printable:
            text = item.translate(to_standard)
            item = base64.b64decode(text + "=" * (-len(text) % 4))
        d = Cipher(algorithm, modes.CBC(IV)).decryptor()
        plain = d.update(item) + d.finalize()
        out.append(plain[: -plain[-1]])
    return out


def rate(count, fn, rounds=3):
    best = None
    for _ in range(rounds):
        start = time.process_time()
        result = fn()
        seconds = time.process_time() - start
        best = seconds if best is None else min(best, seconds)
    return count / best, result


def python_encrypt_loop(column, printable):
    from cryptography.hazmat.primitives.ciphers import Cipher, modes

    algorithm = blowfish()(KEY)
    to_alphabet = str.maketrans(STANDARD, ALPHABET)
    out = []
    for item in column:
        p = 8 - len(item) % 8
        e = Cipher(algorithm, modes.CBC(IV)).encryptor()
        raw = e.update(item + bytes([p]) * p) + e.finalize()
        out.append(base64.b64encode(raw).decode().rstrip("=").translate(to_alphabet) if printable else raw)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=1_000_000)
    parser.add_argument("--module-dir", help="folder holding the built module")
    args = parser.parse_args()
    tarquel = import_tarquel(args.module_dir)

    plain = [os.urandom(32) for _ in range(args.count)]
    print(f"{args.count:,} strings of 32 bytes, CBC, IV loaded for each item")
    print(f"{'form':<10} {'tarquel decrypt_strings':>26} {'Python loop (cryptography)':>28} {'ratio':>7}")
    for string_mode, printable in [("encode", True), ("normal", False)]:
        t = tarquel.Tarquel(mode="cbc", string_mode=string_mode)
        t.initialise(KEY)
        t.load_iv(IV)
        column = t.encrypt_strings(plain)
        ours, got = rate(args.count, lambda: t.decrypt_strings(column))
        theirs, expected = rate(args.count, lambda: python_loop(column, printable))
        if got != plain or expected != plain:
            sys.exit(f"{string_mode}: results differ")
        form = "text" if printable else "raw bytes"
        print(f"{form:<10} {ours:>20,.0f} str/s {theirs:>22,.0f} str/s {ours / theirs:>6.1f}x")

    plain = [os.urandom(64) for _ in range(args.count)]
    print(f"{args.count:,} strings of 64 bytes, CBC, IV loaded for each item")
    print(f"{'form':<10} {'tarquel encrypt_strings':>26} {'Python loop (cryptography)':>28} {'ratio':>7}")
    for string_mode, printable in [("encode", True), ("normal", False)]:
        t = tarquel.Tarquel(mode="cbc", string_mode=string_mode)
        t.initialise(KEY)
        t.load_iv(IV)
        ours, got = rate(args.count, lambda: t.encrypt_strings(plain))
        theirs, expected = rate(args.count, lambda: python_encrypt_loop(plain, printable))
        if got != expected:
            sys.exit(f"{string_mode}: results differ")
        form = "text" if printable else "raw bytes"
        print(f"{form:<10} {ours:>20,.0f} str/s {theirs:>22,.0f} str/s {ours / theirs:>6.1f}x")


if __name__ == "__main__":
    main()
