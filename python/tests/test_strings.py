"""Strings as printable text or raw bytes, and the printable text itself."""

import pytest

import oracle
import tarquel

KEY = b"a secret key"
LENGTHS = [0, 1, 7, 8, 15, 33]
ALL_BYTES = bytes(range(256))


def keyed(mode, string_mode):
    t = tarquel.Tarquel(mode=mode, string_mode=string_mode)
    t.initialise(KEY)
    t.load_iv(oracle.IV)
    return t


@pytest.mark.parametrize("string_mode", ["encode", "normal"])
@pytest.mark.parametrize("mode", oracle.MODES)
@pytest.mark.parametrize("n", LENGTHS)
def test_encrypt_string_against_oracle_and_library(mode, string_mode, n):
    data = ALL_BYTES[128 - n // 2 : 128 + (n + 1) // 2]  # NUL and high bytes included
    t = keyed(mode, string_mode)
    cipher = t.encrypt_string(data)
    assert cipher == oracle.encrypt_string(KEY, mode, data, string_mode)
    raw = cipher.encode() if string_mode == "encode" else cipher
    assert raw == oracle.reference("estring", mode, string_mode, KEY, oracle.IV, data)
    t.load_iv(oracle.IV)
    assert t.decrypt_string(cipher) == data


@pytest.mark.parametrize("mode", oracle.MODES)
def test_decrypt_string_against_the_library(mode):
    # A foreign ciphertext with a bad padding byte drops exactly one byte.
    cipher = tarquel.encode(bytes(range(40, 56)))
    expected = oracle.reference("dstring", mode, "encode", KEY, oracle.IV, cipher.encode())
    t = keyed(mode, "encode")
    t.strict_padding = False  # the component's own rule
    assert t.decrypt_string(cipher) == expected


def test_types_of_results():
    t = keyed("cbc", "encode")
    assert isinstance(t.encrypt_string(b"x"), str)
    t.string_mode = "normal"
    assert isinstance(t.encrypt_string(b"x"), bytes)
    assert isinstance(t.decrypt_string(t.encrypt_string("x", iv=oracle.IV), iv=oracle.IV), bytes)


def test_text_plaintext_is_utf8_and_ciphertext_may_be_ascii_bytes():
    t = keyed("cbc", "encode")
    cipher = t.encrypt_string("naïve €")
    t.load_iv(oracle.IV)
    assert t.decrypt_string(cipher.encode("ascii")).decode() == "naïve €"


def test_normal_mode_refuses_text_as_ciphertext():
    with pytest.raises(TypeError, match="normal"):
        keyed("cbc", "normal").decrypt_string("MK7XN4Jaaaa")


def test_strings_continue_the_chain_until_the_iv_is_loaded():
    t = keyed("cbc", "normal")
    first, second = t.encrypt_string(b"same"), t.encrypt_string(b"same")
    assert first != second
    assert first + second == oracle.encryptor(KEY, "cbc").update(oracle.pad(b"same") * 2)


@pytest.mark.parametrize(
    "data, text",
    [(b"", ""), (b"a", "ME"), (b"abc", "MK7X"), (b"abcd", "MK7XN+"), (b"\0\0\0", "++++"), (b"\xff" * 3, "zzzz")],
)
def test_encode_known_texts(data, text):
    assert tarquel.encode(data) == text
    assert tarquel.decode(text) == data


@pytest.mark.parametrize("n", range(0, 13))
def test_encode_and_decode_against_oracle_and_library(n):
    data = ALL_BYTES[-n:] if n else b""
    text = tarquel.encode(data)
    assert text == oracle.encode(data)
    assert text.encode() == oracle.reference("encode", data=data)
    assert tarquel.decode(text) == tarquel.decode(text.encode()) == data
    assert tarquel.decode(text) == oracle.reference("decode", data=text.encode())


def test_decode_drops_a_lone_last_character_and_spare_bits():
    assert tarquel.decode("M") == b""
    assert tarquel.decode("MF") == tarquel.decode("MH") == b"a"
