#!/usr/bin/python3
"""Reading an encrypted file whole: tarquel.open(...).read() beside
Tarquel.decrypt_file of the same file, in turns.

    /usr/bin/python3 python/bench_open.py [--mib 256] [--rounds 3] [--module-dir build/python]

The file is made once in a temporary folder (on /dev/shm where there is
one, so both read from memory) and removed at the end. decrypt_file writes
its output file (and syncs it); read() returns the bytes. Prints the best
time of each way per mode and the ratio open/decrypt_file.
"""

import argparse
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
KEY, IV = b"a secret key", b"8 bytes!"


def import_tarquel(module_dir):
    for folder in [module_dir, os.environ.get("TARQUEL_PYTHON_DIR"), os.path.join(HERE, "..", "build", "python")]:
        if folder:
            sys.path.insert(0, folder)
    import tarquel

    return tarquel


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mib", type=int, default=256)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--modes", default="ecb,cbc,cfb,ofb")
    parser.add_argument("--module-dir")
    args = parser.parse_args()
    tarquel = import_tarquel(args.module_dir)
    base = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    with tempfile.TemporaryDirectory(dir=base) as folder:
        plain, cipher, out = (os.path.join(folder, n) for n in ("plain", "cipher", "out"))
        piece = os.urandom(1 << 20)
        with open(plain, "wb") as f:
            for _ in range(args.mib):
                f.write(piece)
        print(f"{args.mib} MiB, best of {args.rounds}")
        for mode in args.modes.split(","):
            with tarquel.Tarquel(mode) as t:
                t.initialise(KEY)
                t.encrypt_file(plain, cipher, iv=IV)
                best_open = best_file = float("inf")
                for _ in range(args.rounds):
                    start = time.perf_counter()
                    t.decrypt_file(cipher, out, iv=IV)
                    best_file = min(best_file, time.perf_counter() - start)
                    start = time.perf_counter()
                    with tarquel.open(cipher, key=KEY, iv=IV, cipher_mode=mode) as f:
                        data = f.read()
                    best_open = min(best_open, time.perf_counter() - start)
                    assert len(data) == args.mib << 20
                    del data
            print(
                f"{mode}: decrypt_file {args.mib / best_file:7.1f} MiB/s, open().read() {args.mib / best_open:7.1f} MiB/s,"
                f" ratio {best_open / best_file:.2f}"
            )


if __name__ == "__main__":
    main()
