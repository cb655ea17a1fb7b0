"""Encryptors and decryptors: every split gives the bytes of python3-
cryptography's Blowfish on the padded data and of encrypt_file, and the
failures show at finalize()."""

import random

import pytest

import tarquel
from oracle import IV, MODES, decryptor, encryptor, pad

KEY = b"a secret key"


def oracle_encrypt(mode, data):
    e = encryptor(KEY, mode)
    return e.update(pad(data)) + e.finalize()


def component(mode, strict=True):
    t = tarquel.Tarquel(mode, strict_padding=strict)
    t.initialise(KEY)
    t.load_iv(IV)
    return t


def feed(ctx, data, cuts, into=False):
    out = []
    start = 0
    for end in list(cuts) + [len(data)]:
        piece = data[start:end]
        if into:
            buf = bytearray(len(piece) + 263)
            n = ctx.update_into(piece, buf)
            out.append(bytes(buf[:n]))
        else:
            out.append(ctx.update(piece))
        start = end
    out.append(ctx.finalize())
    return b"".join(out)


@pytest.mark.parametrize("mode", MODES)
def test_every_split_of_short_inputs(mode):
    rng = random.Random(mode)
    enc, dec, lax = component(mode), component(mode), component(mode, strict=False)
    for n in range(41):
        plain = rng.randbytes(n)
        cipher = oracle_encrypt(mode, plain)
        for a in range(n + 1):
            assert feed(enc.encryptor(iv=IV), plain, [a], into=a % 2 == 1) == cipher, (n, a)
        for a in range(len(cipher) + 1):
            for b in range(a, len(cipher) + 1, 3):
                assert feed(dec.decryptor(iv=IV), cipher, [a, b], into=a % 2 == 0) == plain, (n, a, b)
                assert feed(lax.decryptor(iv=IV), cipher, [a, b]) == plain, (n, a, b)


@pytest.mark.parametrize("mode", MODES)
def test_random_splits_of_large_inputs_give_the_file_bytes(mode, tmp_path):
    rng = random.Random(mode)
    plain = rng.randbytes(700_001)
    (tmp_path / "plain").write_bytes(plain)
    t = component(mode)
    t.encrypt_file(tmp_path / "plain", tmp_path / "cipher", iv=IV)
    cipher = (tmp_path / "cipher").read_bytes()
    assert cipher == oracle_encrypt(mode, plain)
    for _ in range(3):
        cuts = sorted(rng.randrange(len(plain)) for _ in range(rng.randrange(1, 40)))
        assert feed(t.encryptor(iv=IV), plain, cuts) == cipher
        assert feed(t.decryptor(iv=IV), cipher, [min(c, len(cipher)) for c in cuts]) == plain


@pytest.mark.parametrize(
    "spoil, message",
    [
        (lambda c: c[:-3], "Tarquel: Input not valid - length not a multiple of 8"),
        (lambda c: c[:-8], "Tarquel: Input not valid - bad padding"),
        (lambda c: c[:-1] + bytes([c[-1] ^ 1]), "Tarquel: Input not valid - bad padding"),
    ],
    ids=["cut inside a block", "last block cut off", "last byte changed"],
)
def test_cut_or_tampered_input_fails_at_finalize(spoil, message):
    plain = b"A" * 61
    bad = spoil(oracle_encrypt("cbc", plain))
    d = component("cbc").decryptor(iv=IV)
    given = b"".join(d.update(bad[i : i + 5]) for i in range(0, len(bad), 5))
    assert plain.startswith(given) and len(given) <= len(bad) - 8
    with pytest.raises(tarquel.InputError) as e:
        d.finalize()
    assert str(e.value) == message
    with pytest.raises(tarquel.InputError, match="Tarquel: Data already finished"):
        d.update(b"more")


def test_wrong_key_fails_at_finalize():
    cipher = oracle_encrypt("cbc", b"x" * 1000)
    with tarquel.Tarquel("cbc") as t:
        t.initialise("another key")
        d = t.decryptor(iv=IV)
    d.update(cipher)  # the object was burnt: the decryptor keeps its own copy
    with pytest.raises(tarquel.InputError, match="bad padding"):
        d.finalize()


def test_keys_buffers_and_habits():
    t = tarquel.Tarquel("cbc")
    with pytest.raises(tarquel.TarquelKeyError, match="Tarquel: Key not set"):
        t.encryptor()
    t.initialise(KEY)
    with pytest.raises(tarquel.TarquelKeyError, match="Tarquel: IV not set"):
        t.decryptor()
    e = t.encryptor(iv=IV)
    with pytest.raises(tarquel.InputError, match="Tarquel: Output buffer too small"):
        e.update_into(b"x" * 20, bytearray(8))
    with pytest.raises(TypeError):
        e.update_into(b"x", b"read-only buffer")
    with pytest.raises(TypeError):
        e.update(12)
    assert e.update(memoryview(b"hello")) + e.finalize() == oracle_encrypt("cbc", b"hello")
    assert "finished" in repr(e)
    import pickle

    with pytest.raises(TypeError):
        pickle.dumps(t.encryptor())
