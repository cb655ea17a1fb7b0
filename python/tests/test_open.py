"""tarquel.open: file objects over encrypted files in the manner of
gzip.open, agreeing byte for byte with encrypt_file and with the tool."""

import csv
import io
import os
import re
import shutil
import subprocess
import sys

import pytest

import tarquel
from oracle import IV, MODES, encryptor, pad

KEY = b"a secret key"
LINES = b"".join(b"row %d,%s\n" % (i, b"x" * (i % 50)) for i in range(20000))


def encrypted(mode, data):
    e = encryptor(KEY, mode)
    return e.update(pad(data)) + e.finalize()


@pytest.mark.parametrize("mode", MODES)
def test_writing_and_reading_round_trip_in_every_mode(mode, tmp_path):
    path = tmp_path / "data.bf"
    with tarquel.open(path, "wb", key=KEY, iv=IV, cipher_mode=mode) as f:
        for i in range(0, len(LINES), 777):
            f.write(LINES[i : i + 777])
    assert path.read_bytes() == encrypted(mode, LINES)
    with tarquel.open(path, "rb", key=KEY, iv=IV, cipher_mode=mode) as f:
        assert list(f) == LINES.splitlines(keepends=True)
    with tarquel.open(str(path), key=KEY, iv=IV, cipher_mode=mode) as f:
        got = bytearray()
        buf = bytearray(1000)
        while n := f.readinto(buf):
            got += buf[:n]
        assert got == LINES


def test_reads_of_every_kind(tmp_path):
    path = tmp_path / "data.bf"
    path.write_bytes(encrypted("cbc", LINES))
    with tarquel.open(path, key=KEY, iv=IV) as f:
        assert f.readable() and not f.writable() and not f.seekable()
        assert f.read(0) == b""
        assert f.read(5) == LINES[:5]
        assert f.readline() == LINES[5 : LINES.index(b"\n") + 1]
        at = LINES.index(b"\n") + 1
        assert f.readline(3) == LINES[at : at + 3]
        assert f.peek()[:4] == LINES[at + 3 : at + 7]
        assert f.read1(10) == LINES[at + 3 : at + 13]
        assert f.read() == LINES[at + 13 :]
        assert f.read() == b"" and f.readline() == b""
    assert f.closed
    with pytest.raises(ValueError):
        f.read()


def test_text_modes(tmp_path):
    path = tmp_path / "text.bf"
    text = "naïve café\nsecond line\n"
    with tarquel.open(path, "wt", key=KEY, iv=IV, encoding="utf-8") as f:
        f.write(text)
    assert path.read_bytes() == encrypted("cbc", text.encode())
    with tarquel.open(path, "rt", key=KEY, iv=IV, encoding="utf-8") as f:
        assert f.readlines() == text.splitlines(keepends=True)
    with pytest.raises(ValueError):
        tarquel.open(path, "rb", key=KEY, iv=IV, encoding="utf-8")
    with pytest.raises(ValueError):
        tarquel.open(path, "ab", key=KEY, iv=IV)


def test_open_file_objects_and_copyfileobj(tmp_path):
    buf = io.BytesIO()
    with tarquel.open(buf, "wb", key=KEY, iv=IV) as f:
        shutil.copyfileobj(io.BytesIO(LINES), f, 4096)
    assert not buf.closed  # a file object given is left open
    assert buf.getvalue() == encrypted("cbc", LINES)
    out = io.BytesIO()
    with tarquel.open(io.BytesIO(buf.getvalue()), key=KEY, iv=IV) as f:
        shutil.copyfileobj(f, out)
    assert out.getvalue() == LINES


def test_csv_and_pandas_read_a_decrypting_file_object(tmp_path):
    path = tmp_path / "table.bf"
    rows = [["id", "name"]] + [[str(i), f"name {i}"] for i in range(5000)]
    with tarquel.open(path, "wt", key=KEY, iv=IV, encoding="utf-8", newline="") as f:
        csv.writer(f).writerows(rows)
    with tarquel.open(path, "rt", key=KEY, iv=IV, encoding="utf-8", newline="") as f:
        assert list(csv.reader(f)) == rows
    pandas = pytest.importorskip("pandas")
    with tarquel.open(path, key=KEY, iv=IV) as f:
        frame = pandas.read_csv(f)
    assert frame.shape == (5000, 2) and frame["name"].iloc[-1] == "name 4999"


@pytest.mark.parametrize(
    "spoil, message",
    [
        (lambda c: c[:-8], "Tarquel: Input not valid - bad padding"),
        (lambda c: c[:-5], "Tarquel: Input not valid - length not a multiple of 8"),
    ],
    ids=["cut by a block", "cut inside a block"],
)
def test_a_cut_file_raises_at_the_end_after_the_verified_data(spoil, message, tmp_path):
    path = tmp_path / "cut.bf"
    data = b"A" * 3_000_000
    path.write_bytes(spoil(encrypted("cbc", data)))
    with tarquel.open(path, key=KEY, iv=IV) as f:
        got = bytearray()
        with pytest.raises(tarquel.InputError) as e:
            while piece := f.read(65536):
                got += piece
        assert str(e.value) == message
    assert len(got) <= len(data) - 8 and data.startswith(got)


def test_a_wrong_key_raises(tmp_path):
    path = tmp_path / "data.bf"
    path.write_bytes(encrypted("cbc", LINES))
    with pytest.raises(tarquel.InputError, match="bad padding"):
        with tarquel.open(path, key=b"not the key", iv=IV) as f:
            f.read()
    with pytest.raises(tarquel.TarquelKeyError, match="Tarquel: IV not set"):
        tarquel.open(path, key=KEY)
    # ECB needs no IV.
    with tarquel.open(path, "wb", key=KEY, cipher_mode="ecb") as f:
        f.write(LINES)
    assert tarquel.open(path, key=KEY, cipher_mode="ecb").read() == LINES


def test_reading_on_after_a_failure_raises_again(tmp_path):
    path = tmp_path / "cut.bf"
    path.write_bytes(encrypted("cbc", LINES)[:-8])
    f = tarquel.open(path, key=KEY, iv=IV)
    with pytest.raises(tarquel.InputError):
        f.read()
    for again in (f.read, f.readline, lambda: f.read(10)):
        with pytest.raises(tarquel.InputError, match="bad padding"):
            again()
    f.close()


def tool():
    build = os.environ.get("TARQUEL_BINARY_DIR")
    path = os.path.join(build, "cli", "tarquel") if build else None
    if not path or not os.access(path, os.X_OK):
        pytest.skip("the tarquel tool is not built")
    return path


@pytest.mark.parametrize("mode", MODES)
def test_agrees_byte_for_byte_with_the_tool(mode, tmp_path):
    exe = tool()
    data = LINES[:100_003]
    args = ["-m", mode, "--key", KEY.hex(), "--iv", IV.hex()]
    from_tool = subprocess.run([exe, "encrypt", *args], input=data, capture_output=True, check=True).stdout
    path = tmp_path / "ours.bf"
    with tarquel.open(path, "wb", key=KEY, iv=IV, cipher_mode=mode) as f:
        f.write(data)
    assert path.read_bytes() == from_tool
    back = subprocess.run([exe, "decrypt", *args], input=from_tool, capture_output=True, check=True).stdout
    with tarquel.open(io.BytesIO(from_tool), key=KEY, iv=IV, cipher_mode=mode) as f:
        assert f.read() == back == data


def docs_examples():
    source = os.environ.get("TARQUEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
    with open(os.path.join(source, "docs", "streaming.md"), encoding="utf-8") as f:
        return re.findall(r"```python\n(.*?)```", f.read(), re.S)


def test_the_docs_examples_run_as_written(tmp_path):
    blocks = docs_examples()
    assert len(blocks) == 2
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    for code in blocks:
        subprocess.run([sys.executable, "-c", code], cwd=tmp_path, env=env, check=True, capture_output=True)
    assert (tmp_path / "table.csv").read_bytes() == b"id,name\r\n1,Ada\r\n2,Bob\r\n"


def test_lines_across_the_pieces_read_from_the_file(tmp_path):
    # Lines of every length, some longer than a piece, over several pieces.
    rng = __import__("random").Random(7)
    lines = [bytes([65 + i % 26]) * rng.choice([0, 1, 7, 8, 9, 4095, 70000]) + b"\n" for i in range(200)]
    lines.append(b"x" * (1 << 20 | 5))  # a last line longer than a piece, with no newline
    data = b"".join(lines)
    path = tmp_path / "lines.bf"
    path.write_bytes(encrypted("ofb", data))
    with tarquel.open(path, key=KEY, iv=IV, cipher_mode="ofb") as f:
        assert list(f) == lines
    with tarquel.open(path, key=KEY, iv=IV, cipher_mode="ofb") as f:
        pieces = []
        while piece := f.readline(5000):
            assert len(piece) <= 5000
            pieces.append(piece)
        assert b"".join(pieces) == data
