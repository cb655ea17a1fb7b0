"""encrypt_file and decrypt_file: paths in, the component's file format out."""

import errno
import os
import pathlib

import pytest

import oracle
import tarquel

KEY = b"a secret key"
# Around the component's 4096-byte chunk, and past the pieces of the
# library's file pipeline.
SIZES = [0, 1, 4088, 4096, 4097, 8192, (1 << 20) - 8, (1 << 20) + 3, (5 << 20) + 4096]


def keyed(mode="cbc"):
    t = tarquel.Tarquel(mode)
    t.initialise(KEY)
    t.load_iv(oracle.IV)
    return t


@pytest.mark.parametrize("mode", oracle.MODES)
@pytest.mark.parametrize("size", SIZES)
def test_file_round_trip_against_the_oracle(tmp_path, mode, size):
    plain = os.urandom(size)
    src, enc, dec = tmp_path / "plain", tmp_path / "enc", tmp_path / "dec"
    src.write_bytes(plain)
    t = keyed(mode)
    t.encrypt_file(src, enc)
    assert enc.read_bytes() == oracle.encryptor(KEY, mode).update(oracle.pad(plain))
    t.load_iv(oracle.IV)
    t.decrypt_file(enc, dec)
    assert dec.read_bytes() == plain


@pytest.mark.parametrize("mode", oracle.MODES)
@pytest.mark.parametrize("size", [5000, (1 << 20) + 3000, (1 << 20) + 5])
def test_lax_padding_follows_the_component_on_a_wrong_key(tmp_path, mode, size):
    # Strict padding off: the last byte, whatever it is, says how many bytes
    # to drop, as DecryptStream drops them; more than the final 4096-byte
    # chunk holds (likely when that chunk is one block) is refused.
    cipher = oracle.encryptor(b"another key", mode).update(oracle.pad(os.urandom(size)))
    (tmp_path / "enc").write_bytes(cipher)
    t = tarquel.Tarquel(mode, strict_padding=False)
    t.initialise(KEY)
    try:
        expected = oracle.reference("dstream", mode, key=KEY, iv=oracle.IV, data=cipher)
    except ReferenceError as e:
        with pytest.raises(tarquel.InputError) as info:
            t.decrypt_file(tmp_path / "enc", tmp_path / "dec", iv=oracle.IV)
        assert f"InputError {info.value}" == str(e)
        assert not (tmp_path / "dec").exists()
    else:
        t.decrypt_file(tmp_path / "enc", tmp_path / "dec", iv=oracle.IV)
        assert (tmp_path / "dec").read_bytes() == expected


def test_paths_as_str_bytes_and_pathlike(tmp_path):
    src = tmp_path / "plain"
    src.write_bytes(b"data")
    t = keyed()
    outputs = [str(tmp_path / "a"), os.fsencode(tmp_path / "b"), pathlib.PurePath(tmp_path / "c")]
    for out in outputs:
        t.load_iv(oracle.IV)
        t.encrypt_file(src, out)
    assert len({pathlib.Path(os.fsdecode(o)).read_bytes() for o in outputs}) == 1


def test_files_equal_the_library_streams(tmp_path):
    plain = os.urandom(5000)
    (tmp_path / "plain").write_bytes(plain)
    keyed("ofb").encrypt_file(tmp_path / "plain", tmp_path / "enc")
    expected = oracle.reference("estream", "ofb", key=KEY, iv=oracle.IV, data=plain)
    assert (tmp_path / "enc").read_bytes() == expected


@pytest.mark.parametrize(
    "case, message",
    [
        ("missing input", "Tarquel: Input file not found"),
        ("output in a missing folder", "Tarquel: Could not open output file"),
        ("output is the input", "Tarquel: Input and output file are the same"),
    ],
)
def test_file_errors(tmp_path, case, message):
    src = tmp_path / "plain"
    src.write_bytes(b"data")
    paths = {
        "missing input": (tmp_path / "missing", tmp_path / "out"),
        "output in a missing folder": (src, tmp_path / "no" / "out"),
        "output is the input": (src, src),
    }[case]
    with pytest.raises(tarquel.FileError) as info:
        keyed().encrypt_file(*paths)
    assert str(info.value) == message
    assert src.read_bytes() == b"data"
    assert not (tmp_path / "out").exists()


def test_key_is_checked_before_anything_is_opened(tmp_path):
    with pytest.raises(tarquel.TarquelKeyError, match="^Tarquel: Key not set$"):
        tarquel.Tarquel().encrypt_file(tmp_path / "missing", tmp_path / "out")
    assert not (tmp_path / "out").exists()


def test_a_truncated_ciphertext_is_input_error(tmp_path):
    (tmp_path / "enc").write_bytes(bytes(12))
    with pytest.raises(tarquel.InputError, match="^Tarquel: Input not valid - length not a multiple of 8$"):
        keyed().decrypt_file(tmp_path / "enc", tmp_path / "out")


@pytest.mark.skipif(not os.path.exists("/proc/self/mem"), reason="needs /proc")
def test_a_system_failure_is_os_error(tmp_path):
    # The process's own memory opens for reading, but a read at offset 0 fails.
    with pytest.raises(OSError) as info:
        keyed().encrypt_file("/proc/self/mem", tmp_path / "out")
    assert not isinstance(info.value, tarquel.Error)
    assert info.value.errno == errno.EIO and info.value.strerror == os.strerror(errno.EIO)
