"""tarquel.Tarquel: modes, key and IV, single blocks, the CBC-MAC, burn."""

import doctest
import pydoc

import pytest

import oracle
import tarquel

PLAIN = bytes(range(1, 25))  # three blocks


def keyed(mode, key=b"a secret key", iv=oracle.IV, string_mode="encode"):
    t = tarquel.Tarquel(mode=mode, string_mode=string_mode)
    t.initialise(key)
    if iv is not None:
        t.load_iv(iv)
    return t


def blocks(t, data, op):
    return b"".join(op(t)(data[i : i + 8]) for i in range(0, len(data), 8))


def test_defaults_and_properties():
    t = tarquel.Tarquel()
    assert (t.mode, t.string_mode) == ("cbc", "encode")
    t.mode, t.string_mode = "ofb", "normal"
    assert (t.mode, t.string_mode) == ("ofb", "normal")
    assert tarquel.Tarquel("ecb", "normal").mode == "ecb"
    assert tarquel.Tarquel.version == t.version == "Tarquel 1.14b"


@pytest.mark.parametrize("bad", [dict(mode="CBC "), dict(mode="ctr"), dict(string_mode="base64")])
def test_unknown_mode_names_are_refused(bad):
    with pytest.raises(ValueError):
        tarquel.Tarquel(**bad)
    t = tarquel.Tarquel()
    with pytest.raises(ValueError):
        setattr(t, *bad.popitem())
    assert (t.mode, t.string_mode) == ("cbc", "encode")


@pytest.mark.parametrize("mode", oracle.MODES)
@pytest.mark.parametrize("key", oracle.ORACLE_KEYS, ids=len)
def test_blocks_chain_like_the_oracle(mode, key):
    t = keyed(mode, key)
    cipher = blocks(t, PLAIN, lambda t: t.encrypt_block)
    assert cipher == oracle.encryptor(key, mode).update(PLAIN)
    t.load_iv(oracle.IV)
    assert blocks(t, cipher, lambda t: t.decrypt_block) == PLAIN


@pytest.mark.parametrize("mode", oracle.MODES)
@pytest.mark.parametrize("key", [b"k", b"\x00\xff", b"abc", bytes(range(56))], ids=len)
def test_blocks_equal_the_library(mode, key):
    # Keys below 4 bytes are beyond the oracle; the library decides.
    iv = b"a longer IV, folded onto eight bytes"
    t = keyed(mode, key, iv)
    cipher = blocks(t, PLAIN, lambda t: t.encrypt_block)
    assert cipher == oracle.reference("eblock", mode, key=key, iv=iv, data=PLAIN)
    t.load_iv(iv)
    assert blocks(t, cipher, lambda t: t.decrypt_block) == PLAIN


def test_str_key_and_iv_are_their_utf8_bytes():
    a = keyed("cbc", "clé à œuvre", "vecteur é")
    b = keyed("cbc", "clé à œuvre".encode(), "vecteur é".encode())
    assert a.encrypt_block(PLAIN[:8]) == b.encrypt_block(PLAIN[:8])


def test_bytes_like_keys_and_blocks_are_accepted():
    a = keyed("ecb", bytearray(b"key!"))
    assert a.encrypt_block(memoryview(PLAIN[:8])) == keyed("ecb", b"key!").encrypt_block(PLAIN[:8])


@pytest.mark.parametrize("size", [0, 7, 9])
def test_a_block_has_eight_bytes(size):
    with pytest.raises(ValueError, match="8 bytes"):
        keyed("ecb").encrypt_block(bytes(size))


def test_changing_the_mode_keeps_key_and_chain():
    t = keyed("cbc")
    t.encrypt_block(PLAIN[:8])
    t.mode = "ecb"
    t.mode = "cbc"
    assert t.encrypt_block(PLAIN[8:16]) == oracle.encryptor(b"a secret key", "cbc").update(PLAIN[:16])[8:]


def test_cbc_mac_is_the_last_cipher_block():
    t = keyed("cbc", string_mode="normal")
    assert t.cbc_mac_bytes() == oracle.IV  # nothing encrypted yet
    cipher = t.encrypt_string(PLAIN)
    assert t.cbc_mac_bytes() == cipher[-8:]
    assert t.cbc_mac() == cipher[-8:].hex().upper()
    expected = oracle.reference("mac", "cbc", key=b"a secret key", iv=oracle.IV, data=PLAIN)
    assert t.cbc_mac() == expected.decode()


def test_burn_forgets_key_and_iv():
    t = keyed("cbc")
    t.burn()
    with pytest.raises(tarquel.TarquelKeyError, match="^Tarquel: Key not set$"):
        t.encrypt_block(PLAIN[:8])
    t.initialise(b"a secret key")
    with pytest.raises(tarquel.TarquelKeyError, match="^Tarquel: IV not set$"):
        t.encrypt_block(PLAIN[:8])


def test_repr_names_the_modes_but_not_the_key():
    text = repr(keyed("cfb", b"SECRETKEY"))
    assert 'mode="cfb"' in text and "key loaded" in text
    assert "SECRET" not in text


def test_every_public_name_is_documented():
    names = [n for n in dir(tarquel.Tarquel) if not n.startswith("_")]
    for name in names:
        assert (getattr(tarquel.Tarquel, name).__doc__ or "").strip(), name
    page = pydoc.render_doc(tarquel.Tarquel, renderer=pydoc.plaintext)
    assert all(name in page for name in names)
    for name in ["encode", "decode", "Error", "TarquelKeyError", "FileError", "InputError", "ConvertError"]:
        assert getattr(tarquel, name).__doc__.strip(), name


def test_docstring_examples_run():
    failures, tried = doctest.testmod(tarquel, verbose=False)
    assert tried >= 10 and failures == 0
