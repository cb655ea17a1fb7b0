"""The peer of the SQLite extension: the same column decrypted in one
statement by a function registered through Python's sqlite3.create_function
over python3-cryptography's Blowfish.

    bench_python.py DB-FILE [SQL-ROWS-PER-SECOND]

Prints rows per second, and the ratio to the extension's figure if given."""

import base64
import sqlite3
import sys
import time
import warnings

warnings.filterwarnings("ignore")  # Blowfish is marked deprecated in newer releases
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402

KEY = b"benchmark key 16"
IV = b"8bytesIV"
# The component's printable alphabet, mapped onto standard Base64.
_ALPHABET = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
_STANDARD = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
_TABLE = str.maketrans(_ALPHABET, _STANDARD)
_ALGO = algorithms.Blowfish(KEY)


def decrypt(text, key, iv):
    raw = base64.b64decode(text.translate(_TABLE) + "=" * (-len(text) % 4))
    d = Cipher(_ALGO, modes.CBC(iv)).decryptor()
    plain = d.update(raw) + d.finalize()
    p = plain[-1]
    if not 1 <= p <= 8 or plain[-p:] != bytes([p]) * p:
        raise ValueError("Tarquel: Input not valid - bad padding")
    return plain[:-p].decode()


def main():
    db = sqlite3.connect(sys.argv[1])
    db.create_function("py_decrypt", 3, decrypt, deterministic=True)
    rows = db.execute("SELECT count(*) FROM t").fetchone()[0]
    start = time.process_time()  # processor time: the machine may be shared
    total = db.execute("SELECT sum(length(py_decrypt(v, ?, ?))) FROM t", (KEY, IV)).fetchone()[0]
    seconds = time.process_time() - start
    assert total == 32 * rows, total
    rate = rows / seconds
    print(f"python create_function + cryptography {rate:12.0f} rows/s")
    if len(sys.argv) > 2:
        print(f"extension / python                    {float(sys.argv[2]) / rate:12.1f}")


main()
