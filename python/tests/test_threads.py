"""Separate objects in parallel threads give the results they give alone."""

import io
import os
import threading

import oracle
import tarquel

ITEMS = [os.urandom(n % 50) for n in range(20000)]
BLOB = os.urandom(300_000)


def job(index, folder):
    key = f"key number {index}".encode()
    t = tarquel.Tarquel(mode=oracle.MODES[index % 4])
    t.initialise(key)
    t.load_iv(oracle.IV)
    cipher = t.encrypt_strings(ITEMS)
    assert t.decrypt_strings(cipher) == ITEMS
    t.load_iv(oracle.IV)
    enc = io.BytesIO()
    t.encrypt_stream(io.BytesIO(BLOB), enc)
    src, dst = folder / f"plain{index}", folder / f"enc{index}"
    src.write_bytes(BLOB)
    t.load_iv(oracle.IV)
    t.encrypt_file(src, dst)
    return cipher, enc.getvalue(), dst.read_bytes()


def test_separate_objects_in_parallel(tmp_path):
    expected = [job(i, tmp_path) for i in range(4)]
    results, errors = [None] * 4, []

    def run(i):
        try:
            results[i] = job(i, tmp_path / "parallel")
        except BaseException as e:  # reported by the main thread
            errors.append(e)

    (tmp_path / "parallel").mkdir()
    threads = [threading.Thread(target=run, args=(i,)) for i in range(4)]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    assert errors == []
    assert results == expected
    for cipher, stream, file in results:
        assert stream == file
