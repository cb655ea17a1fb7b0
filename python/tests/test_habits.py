"""The habits of Python: one call per value (iv=, tarquel.encrypt and
decrypt), with blocks, mode names in any case, pipes and FIFOs, FileError as
OSError, None and errors= in bulk calls, pickling refused with a key, and
outputs replaced only on success."""

import copy
import errno
import io
import os
import pickle
import stat
import subprocess
import sys
import threading

import pytest

import oracle
import tarquel

KEY, IV = b"a secret key", oracle.IV
COLUMN = [b"ada@example.org", b"", b"x" * 40, "naïve".encode()]


def keyed(mode="cbc", string_mode="encode", **kw):
    t = tarquel.Tarquel(mode, string_mode, **kw)
    t.initialise(KEY)
    return t


@pytest.mark.parametrize("mode", ["cbc", "cfb", "ofb"])
def test_one_call_per_value_with_iv(mode):
    t = keyed(mode)
    column = [t.encrypt_string(v, iv=IV) for v in COLUMN]
    assert column == [oracle.encrypt_string(KEY, mode, v) for v in COLUMN]
    assert [t.decrypt_string(c, iv=IV) for c in column] == COLUMN
    t.load_iv(IV)
    assert t.decrypt_strings(column) == COLUMN
    # Without iv= the chain runs on: every value after the first is lost.
    t.load_iv(IV)
    assert t.decrypt_string(column[0]) == COLUMN[0]
    with pytest.raises(tarquel.InputError):
        [t.decrypt_string(c) for c in column[1:]]


@pytest.mark.parametrize("mode", oracle.MODES)
def test_blocks_files_and_streams_take_iv(tmp_path, mode):
    t = keyed(mode)
    other = b"another IV"
    t.load_iv(IV)
    t.encrypt_block(bytes(8))  # moves the chain; iv= below starts afresh
    assert t.encrypt_block(b"8 bytes.", iv=other) == oracle.encryptor(KEY, mode, other).update(b"8 bytes.")
    assert t.decrypt_block(t.encrypt_block(b"8 bytes.", iv=other), iv=other) == b"8 bytes."
    plain = os.urandom(5000)
    expected = oracle.encryptor(KEY, mode, other).update(oracle.pad(plain))
    (tmp_path / "plain").write_bytes(plain)
    t.encrypt_file(tmp_path / "plain", tmp_path / "enc", iv=other)
    assert (tmp_path / "enc").read_bytes() == expected
    out = io.BytesIO()
    t.encrypt_stream(io.BytesIO(plain), out, iv=other)
    assert out.getvalue() == expected
    t.decrypt_file(tmp_path / "enc", tmp_path / "dec", iv=other)
    back = io.BytesIO()
    t.decrypt_stream(io.BytesIO(expected), back, iv=other)
    assert (tmp_path / "dec").read_bytes() == back.getvalue() == plain


@pytest.mark.parametrize("mode", oracle.MODES)
@pytest.mark.parametrize("text", [True, False])
def test_module_functions_against_the_oracle(mode, text):
    iv = None if mode == "ecb" else IV
    for value in COLUMN:
        cipher = tarquel.encrypt(value, KEY, iv, mode, text)
        assert cipher == oracle.encrypt_string(KEY, mode, value, "encode" if text else "normal")
        assert tarquel.decrypt(cipher, KEY, iv=iv, mode=mode, text=text) == value


def test_module_functions_need_the_iv_outside_ecb():
    with pytest.raises(tarquel.TarquelKeyError, match="^Tarquel: IV not set$"):
        tarquel.encrypt(b"x", KEY)


def test_with_block_wipes_key_and_iv_even_on_error():
    with keyed() as t:
        t.load_iv(IV)
        assert t.encrypt_string("x")
    with pytest.raises(tarquel.TarquelKeyError, match="^Tarquel: Key not set$"):
        t.encrypt_string("x")
    with pytest.raises(ZeroDivisionError):
        with keyed() as u:
            1 / 0
    assert "key not loaded" in repr(u)


@pytest.mark.parametrize("mode, string_mode", [("CBC", "ENCODE"), ("Ofb", "Normal"), ("eCb", "nOrMaL")])
def test_mode_names_in_any_case(mode, string_mode):
    t = tarquel.Tarquel(mode, string_mode)
    assert (t.mode, t.string_mode) == (mode.lower(), string_mode.lower())
    t.mode, t.string_mode = "CFB", "ENCODE"
    assert (t.mode, t.string_mode) == ("cfb", "encode")


def feed(fd, data):
    def run():
        with open(fd, "wb") as w:
            w.write(data)

    th = threading.Thread(target=run)
    th.start()
    return th


@pytest.mark.parametrize("size", [0, 5, 4096, 10000])
def test_pipes_as_file_objects(size):
    plain = os.urandom(size)
    expected = oracle.encryptor(KEY, "cbc").update(oracle.pad(plain))
    r, w = os.pipe()
    th = feed(w, plain)
    out = io.BytesIO(b"kept:")
    out.seek(5)
    with open(r, "rb") as src:
        assert not src.seekable()
        keyed().encrypt_stream(src, out, iv=IV)
    th.join()
    assert out.getvalue() == b"kept:" + expected  # written where it stood
    r, w = os.pipe()
    th = feed(w, expected)
    r2, w2 = os.pipe()
    with open(r, "rb") as src, open(w2, "wb") as dst:
        keyed().decrypt_stream(src, dst, iv=IV)
    th.join()
    with open(r2, "rb") as f:
        assert f.read() == plain


def test_one_object_as_input_and_output_is_refused():
    r, w = os.pipe()
    with open(r, "rb") as pipe, pytest.raises(tarquel.FileError, match="^Tarquel: Input and output stream are the same$"):
        keyed().encrypt_stream(pipe, pipe, iv=IV)
    os.close(w)
    both = io.BytesIO(b"data")
    with pytest.raises(tarquel.FileError, match="^Tarquel: Input and output stream are the same$"):
        keyed().decrypt_stream(both, both, iv=IV)
    assert both.getvalue() == b"data"


def test_standard_input_and_output():
    plain = os.urandom(9000)
    code = "import sys, tarquel\nt = tarquel.Tarquel()\nt.initialise(sys.argv[1])\n" \
           "t.encrypt_stream(sys.stdin.buffer, sys.stdout.buffer, iv=sys.argv[2])\n"
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    out = subprocess.run([sys.executable, "-c", code, KEY.decode(), IV.decode()], input=plain, capture_output=True,
                         env=env, check=True).stdout
    assert out == oracle.encryptor(KEY, "cbc").update(oracle.pad(plain))


def test_fifos_as_paths(tmp_path):
    plain = os.urandom(7000)
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    th = threading.Thread(target=lambda: fifo.write_bytes(plain))
    th.start()
    keyed().encrypt_file(fifo, tmp_path / "enc", iv=IV)
    th.join()
    assert (tmp_path / "enc").read_bytes() == oracle.encryptor(KEY, "cbc").update(oracle.pad(plain))
    got = []
    th = threading.Thread(target=lambda: got.append(fifo.read_bytes()))
    th.start()
    keyed().decrypt_file(tmp_path / "enc", fifo, iv=IV)
    th.join()
    assert got == [plain]


def test_file_errors_are_os_errors_naming_the_file(tmp_path):
    t = keyed()
    cases = [
        ("missing", lambda: t.encrypt_file(tmp_path / "missing", tmp_path / "out", iv=IV), FileNotFoundError,
         errno.ENOENT, tmp_path / "missing", "Tarquel: Input file not found"),
        ("directory in", lambda: t.encrypt_file(tmp_path, tmp_path / "out", iv=IV), IsADirectoryError,
         errno.EISDIR, tmp_path, "Tarquel: Input file not found"),
        ("no folder", lambda: t.encrypt_file(tmp_path / "in", tmp_path / "no" / "out", iv=IV), FileNotFoundError,
         errno.ENOENT, tmp_path / "no" / "out", "Tarquel: Could not open output file"),
        ("directory out", lambda: t.encrypt_file(tmp_path / "in", tmp_path, iv=IV), IsADirectoryError,
         errno.EISDIR, tmp_path, "Tarquel: Could not open output file"),
        ("full disk", lambda: t.encrypt_file(tmp_path / "in", "/dev/full", iv=IV), OSError, errno.ENOSPC,
         "/dev/full", "Tarquel: Error writing output file"),
    ]
    (tmp_path / "in").write_bytes(b"data")
    for name, call, cls, number, filename, message in cases:
        with pytest.raises(tarquel.FileError) as info:
            call()
        e = info.value
        assert isinstance(e, cls) and isinstance(e, OSError), name
        assert (e.errno, e.filename, str(e)) == (number, str(filename), message), name
        assert e.strerror == os.strerror(number)
        assert pickle.loads(pickle.dumps(e)).filename == str(filename)


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads any file")
def test_an_unreadable_input_is_a_permission_error(tmp_path):
    (tmp_path / "in").write_bytes(b"data")
    (tmp_path / "in").chmod(0)
    with pytest.raises(PermissionError) as info:
        keyed().encrypt_file(tmp_path / "in", tmp_path / "out", iv=IV)
    assert isinstance(info.value, tarquel.FileError) and info.value.errno == errno.EACCES


def test_same_file_by_another_name_is_refused(tmp_path):
    (tmp_path / "in").write_bytes(b"data")
    os.symlink(tmp_path / "in", tmp_path / "link")
    os.link(tmp_path / "in", tmp_path / "hard")
    for other in ["in", "link", "hard"]:
        with pytest.raises(tarquel.FileError, match="^Tarquel: Input and output file are the same$"):
            keyed().encrypt_file(tmp_path / "in", tmp_path / other, iv=IV)
    assert (tmp_path / "in").read_bytes() == b"data"


def test_outputs_replaced_on_success_keep_their_mode_and_links(tmp_path):
    (tmp_path / "in").write_bytes(b"data")
    (tmp_path / "real").write_bytes(b"old")
    (tmp_path / "real").chmod(0o640)
    os.symlink("real", tmp_path / "link")
    keyed().encrypt_file(tmp_path / "in", tmp_path / "link", iv=IV)
    assert os.path.islink(tmp_path / "link")
    assert (tmp_path / "real").read_bytes() == oracle.encryptor(KEY, "cbc").update(oracle.pad(b"data"))
    assert stat.S_IMODE((tmp_path / "real").stat().st_mode) == 0o640
    old = os.umask(0o027)
    try:
        keyed().encrypt_file(tmp_path / "in", tmp_path / "new", iv=IV)
    finally:
        os.umask(old)
    assert stat.S_IMODE((tmp_path / "new").stat().st_mode) == 0o640
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in", "link", "new", "real"]


@pytest.mark.parametrize("string_mode", ["encode", "normal"])
def test_none_passes_through_bulk_calls(string_mode):
    t = keyed(string_mode=string_mode)
    t.load_iv(IV)
    items = [None, b"a", None, "b", None]
    cipher = t.encrypt_strings(items)
    assert [c is None for c in cipher] == [i is None for i in items]
    assert cipher[1] == oracle.encrypt_string(KEY, "cbc", b"a", string_mode)
    assert t.decrypt_strings(cipher) == [None, b"a", None, b"b", None]
    assert t.encrypt_strings([None, None]) == [None, None]


def test_errors_none_turns_failing_items_into_none():
    t = keyed()
    t.load_iv(IV)
    good = t.encrypt_strings([b"one", b"two"])
    other = tarquel.encrypt(b"one", b"another key", IV)
    items = [good[0], "+++", other, "MK7X=", None, good[1], ""]
    assert t.decrypt_strings(items, errors="none") == [b"one", None, None, None, None, b"two", b""]
    assert t.decrypt_strings(items, errors="NONE")[5] == b"two"
    with pytest.raises(tarquel.InputError) as info:
        t.decrypt_strings(items)
    assert info.value.__notes__ == ["at item 1 (counting from 0)"]
    with pytest.raises(ValueError, match="errors must be"):
        t.decrypt_strings(items, errors="ignore")
    # A missing key concerns every item: it still raises.
    with pytest.raises(tarquel.TarquelKeyError, match="^Tarquel: Key not set$"):
        tarquel.Tarquel().decrypt_strings(items, errors="none")


def test_keyed_objects_are_never_pickled():
    t = keyed("ofb", "normal", strict_padding=False)
    for dump in [pickle.dumps, copy.copy, copy.deepcopy]:
        with pytest.raises(TypeError, match="cannot be pickled") as info:
            dump(t)
        assert KEY.decode() not in str(info.value)
    ivonly = tarquel.Tarquel()
    ivonly.load_iv(IV)
    with pytest.raises(TypeError):
        pickle.dumps(ivonly)
    bare = pickle.loads(pickle.dumps(tarquel.Tarquel("ofb", "normal", strict_padding=False)))
    assert (bare.mode, bare.string_mode, bare.strict_padding) == ("ofb", "normal", False)
    assert "key not loaded" in repr(bare)
