#!/usr/bin/python3
"""Files through Python: Tarquel.encrypt_file and decrypt_file of one file.

    /usr/bin/python3 python/bench_files.py [--mib 64] [--rounds 3] [--modes ecb,cbc] [--module-dir build/python]

The file is made once in a temporary folder (on /dev/shm where there is
one, so the disk does not set the pace) and removed at the end. Prints the
best time of each call per mode as MiB of plaintext per second.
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


def best(rounds, call):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mib", type=int, default=64)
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
                enc = best(args.rounds, lambda: t.encrypt_file(plain, cipher, iv=IV))
                dec = best(args.rounds, lambda: t.decrypt_file(cipher, out, iv=IV))
            print(f"{mode}: encrypt_file {args.mib / enc:7.1f} MiB/s, decrypt_file {args.mib / dec:7.1f} MiB/s")


if __name__ == "__main__":
    main()
