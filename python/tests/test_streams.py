"""encrypt_stream and decrypt_stream over Python binary file objects."""

import io
import os
import threading

import pytest

import oracle
import tarquel

KEY = b"a secret key"


def keyed(mode="cbc"):
    t = tarquel.Tarquel(mode)
    t.initialise(KEY)
    t.load_iv(oracle.IV)
    return t


class Trickle(io.RawIOBase):
    """A seekable file object that moves at most 100 bytes per call."""

    def __init__(self, data=b""):
        self.data, self.pos = bytearray(data), 0

    def readable(self):
        return True

    def writable(self):
        return True

    def seekable(self):
        return True

    def read(self, n=-1):
        chunk = bytes(self.data[self.pos : self.pos + min(n, 100)])
        self.pos += len(chunk)
        return chunk

    def write(self, b):
        b = bytes(b[:100])
        self.data[self.pos : self.pos + len(b)] = b
        self.pos += len(b)
        return len(b)

    def seek(self, offset, whence=0):
        self.pos = [0, self.pos, len(self.data)][whence] + offset
        return self.pos


@pytest.mark.parametrize("mode", oracle.MODES)
@pytest.mark.parametrize("size", [1, 4088, 4096, 8200])
def test_stream_round_trip_against_oracle_and_library(mode, size):
    plain = os.urandom(size)
    enc, dec = io.BytesIO(), io.BytesIO()
    t = keyed(mode)
    t.encrypt_stream(io.BytesIO(plain), enc)
    assert enc.getvalue() == oracle.encryptor(KEY, mode).update(oracle.pad(plain))
    assert enc.getvalue() == oracle.reference("estream", mode, key=KEY, iv=oracle.IV, data=plain)
    t.load_iv(oracle.IV)
    t.decrypt_stream(enc, dec)
    assert dec.getvalue() == plain
    assert plain == oracle.reference("dstream", mode, key=KEY, iv=oracle.IV, data=enc.getvalue())


def test_real_files_and_file_streams_interchange(tmp_path):
    plain = os.urandom(10000)
    (tmp_path / "plain").write_bytes(plain)
    t = keyed()
    with open(tmp_path / "plain", "rb") as src, open(tmp_path / "enc", "wb") as dst:
        t.encrypt_stream(src, dst)
    t.load_iv(oracle.IV)
    t.decrypt_file(tmp_path / "enc", tmp_path / "dec")
    assert (tmp_path / "dec").read_bytes() == plain
    t.load_iv(oracle.IV)
    with open(tmp_path / "enc", "rb", buffering=0) as src, open(tmp_path / "dec2", "w+b") as dst:
        t.decrypt_stream(src, dst)
    assert (tmp_path / "dec2").read_bytes() == plain


def test_short_reads_and_writes_are_carried_on():
    plain = os.urandom(5000)
    enc = Trickle()
    keyed().encrypt_stream(Trickle(plain), enc)
    assert bytes(enc.data) == oracle.encryptor(KEY, "cbc").update(oracle.pad(plain))


def test_whole_input_from_its_start_and_output_not_truncated():
    src = io.BytesIO(b"0123456789")
    src.seek(5)
    dst = io.BytesIO(b"\xee" * 40)
    dst.seek(30)
    keyed().encrypt_stream(src, dst)
    assert dst.getvalue()[:16] == oracle.encryptor(KEY, "cbc").update(oracle.pad(b"0123456789"))
    assert dst.getvalue()[16:] == b"\xee" * 24
    assert (src.tell(), dst.tell()) == (10, 16)


def test_an_empty_input_writes_nothing_and_needs_no_key():
    src, dst = io.BytesIO(), io.BytesIO(b"old")
    tarquel.Tarquel().encrypt_stream(src, dst)
    assert dst.getvalue() == b"old" and dst.tell() == 0


def test_an_exception_of_the_file_object_passes_through():
    class Broken(io.BytesIO):
        def read(self, n=-1):
            raise ValueError("disk on fire")

    with pytest.raises(ValueError, match="^disk on fire$"):
        keyed().encrypt_stream(Broken(b"data"), io.BytesIO())


@pytest.mark.parametrize(
    "src, dst, message",
    [
        (io.StringIO("text"), io.BytesIO(), "binary"),
        (io.BytesIO(b"x"), io.StringIO(), "binary"),
        (object(), io.BytesIO(), "read"),
    ],
)
def test_unsuitable_file_objects_are_type_errors(src, dst, message):
    with pytest.raises(TypeError, match=message):
        keyed().encrypt_stream(src, dst)


def test_a_read_only_output_fails_as_python_says():
    with pytest.raises(io.UnsupportedOperation):
        keyed().encrypt_stream(io.BytesIO(b"x"), io.BufferedReader(io.BytesIO()))


def test_one_object_refuses_a_second_call_while_busy():
    t = keyed()
    inside, release = threading.Event(), threading.Event()
    errors = []

    class Waiting(io.BytesIO):
        def read(self, n=-1):
            inside.set()
            release.wait()
            return super().read(n)

    def work():
        try:
            t.encrypt_stream(Waiting(b"data"), io.BytesIO())
        except Exception as e:  # pragma: no cover - reported below
            errors.append(e)

    worker = threading.Thread(target=work)
    worker.start()
    inside.wait()
    assert repr(t) == "<tarquel.Tarquel, busy>"
    with pytest.raises(RuntimeError, match="in use"):
        t.encrypt_string("x")
    release.set()
    worker.join()
    assert errors == []
    assert t.encrypt_string("x")  # free again


def test_the_file_object_may_not_call_back_into_the_same_object():
    t = keyed()

    class Meddling(io.BytesIO):
        def read(self, n=-1):
            t.burn()
            return super().read(n)

    with pytest.raises(RuntimeError, match="in use"):
        t.encrypt_stream(Meddling(b"data"), io.BytesIO())
    assert t.encrypt_string("still keyed")
