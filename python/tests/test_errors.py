"""Errors: the component's classes and exact messages, as Python exceptions."""

import builtins

import pytest

import oracle
import tarquel

KEY_NOT_SET = "Tarquel: Key not set"
IV_NOT_SET = "Tarquel: IV not set"
BAD_KEY = "Tarquel: Key must be between 1 and 56 bytes"
NOT_CBC = "Tarquel: Mode must be CBC for CBCMAC"
TOO_SHORT = "Tarquel: Input not valid - too short"
BAD_CHAR = "Tarquel: Error converting from Base64 - invalid character"


def fresh(mode="cbc", key=None, iv=None, string_mode="encode"):
    t = tarquel.Tarquel(mode, string_mode)
    if key is not None:
        t.initialise(key)
    if iv is not None:
        t.load_iv(iv)
    return t


CASES = [
    # (id, action, class, message)
    ("block without key", lambda: fresh("ecb").encrypt_block(bytes(8)), tarquel.TarquelKeyError, KEY_NOT_SET),
    ("string without key", lambda: fresh().decrypt_string(""), tarquel.TarquelKeyError, KEY_NOT_SET),
    ("bulk without key", lambda: fresh().encrypt_strings(["x"]), tarquel.TarquelKeyError, KEY_NOT_SET),
    ("block without IV", lambda: fresh("ofb", b"k").decrypt_block(bytes(8)), tarquel.TarquelKeyError, IV_NOT_SET),
    ("string without IV", lambda: fresh("cfb", b"k").encrypt_string("x"), tarquel.TarquelKeyError, IV_NOT_SET),
    ("empty key", lambda: fresh().initialise(b""), tarquel.TarquelKeyError, BAD_KEY),
    ("57-byte key", lambda: fresh().initialise("k" * 57), tarquel.TarquelKeyError, BAD_KEY),
    ("MAC outside CBC", lambda: fresh("ecb").cbc_mac(), tarquel.TarquelKeyError, NOT_CBC),
    ("MAC bytes without IV", lambda: fresh("cbc", b"k").cbc_mac_bytes(), tarquel.TarquelKeyError, IV_NOT_SET),
    ("10 characters", lambda: fresh("ecb", b"k").decrypt_string("+" * 10), tarquel.InputError, TOO_SHORT),
    ("7 raw bytes", lambda: fresh("ecb", b"k", None, "normal").decrypt_string(bytes(7)), tarquel.InputError, TOO_SHORT),
    ("filler", lambda: fresh("ecb", b"k").decrypt_string("MK7XN4JaaaM=="), tarquel.ConvertError, BAD_CHAR),
    ("line break", lambda: tarquel.decode("MK7X\n"), tarquel.ConvertError, BAD_CHAR),
    ("non-ASCII", lambda: tarquel.decode("MK7é"), tarquel.ConvertError, BAD_CHAR),
]


@pytest.mark.parametrize("action, cls, message", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_component_errors(action, cls, message):
    with pytest.raises(cls) as info:
        action()
    assert str(info.value) == message
    assert isinstance(info.value, tarquel.Error)


LIBRARY_CASES = [
    # (operation, mode, string_mode, key, iv, data) that the library refuses
    ("estring", "cbc", "encode", b"", None, b"x"),
    ("dstring", "ofb", "encode", b"k", None, b"MK7X"),
    ("dstring", "ecb", "normal", b"k", None, bytes(7)),
    ("dstring", "ecb", "encode", b"k", None, b"MK7X/"),
    ("mac", "cfb", "encode", b"k", b"", b"x"),
    ("mac", "cbc", "encode", b"k", None, b""),
]


@pytest.mark.parametrize("op, mode, string_mode, key, iv, data", LIBRARY_CASES)
def test_errors_equal_the_library(op, mode, string_mode, key, iv, data):
    t = fresh(mode, key or None, iv, string_mode)
    action = {
        "estring": lambda: t.encrypt_string(data),
        "dstring": lambda: t.decrypt_string(data),
        "mac": lambda: (t.encrypt_string(data), t.cbc_mac()),
    }[op]
    with pytest.raises(tarquel.Error) as info:
        action()
    with pytest.raises(ReferenceError) as expected:
        oracle.reference(op, mode, string_mode, key, iv, data)
    assert f"{type(info.value).__name__} {info.value}" == str(expected.value)


def test_class_tree_shadows_no_builtin():
    assert issubclass(tarquel.Error, Exception)
    for name in ["TarquelKeyError", "FileError", "InputError", "ConvertError"]:
        cls = getattr(tarquel, name)
        bases = (tarquel.Error, OSError) if name == "FileError" else (tarquel.Error,)
        assert cls.__bases__ == bases and cls.__module__ == "tarquel"
        assert not hasattr(builtins, name)


def test_a_rejected_key_leaves_the_previous_one_in_force():
    t = fresh("ecb", b"first key")
    before = t.encrypt_block(bytes(8))
    with pytest.raises(tarquel.TarquelKeyError):
        t.initialise(bytes(57))
    assert t.encrypt_block(bytes(8)) == before


def test_a_failed_bulk_call_names_the_item():
    t = fresh("ecb", b"k")
    good = t.encrypt_string("fine")
    with pytest.raises(tarquel.InputError) as info:
        t.decrypt_strings([good, good, "+++"])
    assert str(info.value) == TOO_SHORT
    assert info.value.__notes__ == ["at item 2 (counting from 0)"]


@pytest.mark.parametrize("bad", [None, 42, ["list"]])
def test_wrong_argument_types_raise_type_error(bad):
    t = fresh("ecb", b"k")
    with pytest.raises(TypeError):
        t.encrypt_string(bad)
    if bad is not None:  # None passes through the bulk calls
        with pytest.raises(TypeError, match="^item 1 must be bytes, str or None, not "):
            t.encrypt_strings(["ok", bad])
