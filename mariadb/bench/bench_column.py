"""The column benchmark of scripts/bench-mariadb.sh: ROWS values, three
ways of decrypting them, rows per second for each.

    bench_column.py ROWS REPEAT   (MD_SOCKET: the server's socket)"""

import base64
import os
import sys
import time
import warnings

import pymysql
import pymysql.cursors

try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish
except ImportError:
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        from cryptography.hazmat.primitives.ciphers.algorithms import Blowfish
from cryptography.hazmat.primitives.ciphers import Cipher, modes

KEY, IV, AES_KEY = b"bench key 42", b"benchIV8", b"bench aes key 16"
ALPHABET = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
STANDARD = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
TO_STANDARD = str.maketrans(ALPHABET, STANDARD)


def connect(**kw):
    return pymysql.connect(unix_socket=os.environ["MD_SOCKET"], user="root", database="bench", charset="utf8mb4",
                           autocommit=True, binary_prefix=True, **kw)


def best(cur, sql, args, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        cur.execute(sql, args)
        result = cur.fetchone()[0]
        times.append(time.perf_counter() - start)
    return min(times), result


def client_loop(rows):
    """Every row fetched (streamed) and decrypted in the client."""
    conn = connect(cursorclass=pymysql.cursors.SSCursor)
    cipher = Cipher(Blowfish(KEY), modes.CBC(IV))
    total = 0
    start = time.perf_counter()
    with conn.cursor() as cur:
        cur.execute("SELECT bf FROM bench")
        for (ct,) in cur:
            text = ct.decode("ascii").translate(TO_STANDARD)
            raw = base64.b64decode(text + "=" * (-len(text) % 4))
            dec = cipher.decryptor()
            plain = dec.update(raw) + dec.finalize()
            total += len(plain) - plain[-1]
    elapsed = time.perf_counter() - start
    conn.close()
    assert total == 32 * rows, total
    return elapsed


def main():
    rows, repeat = int(sys.argv[1]), int(sys.argv[2])
    root = pymysql.connect(unix_socket=os.environ["MD_SOCKET"], user="root", autocommit=True)
    with root.cursor() as cur:
        cur.execute("CREATE DATABASE bench")
    root.close()
    conn = connect()
    with conn.cursor() as cur:
        start = time.perf_counter()
        cur.execute("CREATE TABLE bench (id INT PRIMARY KEY, bf VARBINARY(64) NOT NULL, aes VARBINARY(64) NOT NULL) "
                    "ENGINE=InnoDB")
        cur.execute("INSERT INTO bench SELECT seq, tarquel_encrypt(md5(seq), %s, %s), AES_ENCRYPT(md5(seq), %s) "
                    "FROM seq_1_to_" + str(rows), (KEY, IV, AES_KEY))
        print("table of %d rows filled in %.1f s" % (rows, time.perf_counter() - start))
        # Spot check against python3-cryptography.
        cur.execute("SELECT bf, md5(id) FROM bench WHERE id IN (1, %s)", (rows,))
        for ct, md5 in cur.fetchall():
            text = ct.decode().translate(TO_STANDARD)
            dec = Cipher(Blowfish(KEY), modes.CBC(IV)).decryptor()
            plain = dec.update(base64.b64decode(text + "=" * (-len(text) % 4))) + dec.finalize()
            assert plain[:32] == md5.encode(), (plain, md5)

        results = {}
        results["scan only (LENGTH of the ciphertext)"] = best(cur, "SELECT SUM(LENGTH(bf)) FROM bench", None, repeat)
        results["tarquel_decrypt (Blowfish CBC, printable)"] = best(
            cur, "SELECT SUM(LENGTH(tarquel_decrypt(bf, %s, %s))) FROM bench", (KEY, IV), repeat)
        results["AES_DECRYPT (server's own, AES-128)"] = best(
            cur, "SELECT SUM(LENGTH(AES_DECRYPT(aes, %s))) FROM bench", (AES_KEY,), repeat)
        for name, (_, total) in results.items():
            if not name.startswith("scan"):
                assert int(total) == 32 * rows, (name, total)
    conn.close()
    client = client_loop(rows)

    print("%-48s %10s %14s" % ("decrypting %d values in one SELECT" % rows, "seconds", "rows/second"))
    for name, (seconds, _) in results.items():
        print("%-48s %10.3f %14.0f" % (name, seconds, rows / seconds))
    print("%-48s %10.3f %14.0f" % ("client loop (pymysql + python3-cryptography)", client, rows / client))
    ours = results["tarquel_decrypt (Blowfish CBC, printable)"][0]
    aes = results["AES_DECRYPT (server's own, AES-128)"][0]
    print("tarquel_decrypt against AES_DECRYPT: %.2f times its speed (goal: at least 1)" % (aes / ours))
    print("tarquel_decrypt against the client loop: %.1f times its speed (goal: at least 20)" % (client / ours))


if __name__ == "__main__":
    main()
