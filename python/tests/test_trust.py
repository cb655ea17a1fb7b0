"""Trust: no crash on an object whose constructor never ran, no key, IV or
data in any error text, and strict padding by default (a wrong key or a
cut ciphertext raises instead of passing for success)."""

import io
import os
import random
import subprocess
import sys

import pytest
from cryptography.hazmat.primitives import padding

import oracle
import tarquel

KEY, IV = b"a secret key", oracle.IV
BAD_PADDING = "^Tarquel: Input not valid - bad padding$"

UNCONSTRUCTED = r"""
import io, tarquel, tarquel._tarquel as core
calls = {
    "initialise": ("k",), "load_iv": ("iv",), "burn": (), "encrypt_block": (bytes(8),), "decrypt_block": (bytes(8),),
    "encrypt_string": ("x",), "decrypt_string": ("x",), "encrypt_strings": (["x"],), "decrypt_strings": (["x"],),
    "encrypt_file": ("/dev/null", "/dev/null"), "decrypt_file": ("/dev/null", "/dev/null"),
    "encrypt_stream": (io.BytesIO(), io.BytesIO()), "decrypt_stream": (io.BytesIO(), io.BytesIO()),
    "cbc_mac": (), "cbc_mac_bytes": (),
}
raised = 0
for name, args in calls.items():
    for obj in (tarquel.Tarquel.__new__(tarquel.Tarquel),):
        try:
            getattr(obj, name)(*args)
        except TypeError as e:
            assert "never initialised" in str(e), e
            raised += 1
bare = core.Core.__new__(core.Core)
for name in ["initialise", "load_iv"]:
    try:
        getattr(bare, name)(b"k")
    except TypeError as e:
        assert "never initialised" in str(e), e
        raised += 1
for name in ["burn", "cbc_mac", "get_mode", "key_loaded"]:
    try:
        getattr(bare, name)()
    except TypeError as e:
        raised += 1
o = tarquel.Tarquel.__new__(tarquel.Tarquel)
for attr in ["mode", "string_mode", "strict_padding"]:
    try:
        getattr(o, attr)
    except TypeError:
        raised += 1
print(raised, repr(o))
"""


def test_methods_of_an_unconstructed_object_raise_and_never_crash():
    # In a child: a crash must fail the test, not end the test run.
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    out = subprocess.run([sys.executable, "-c", UNCONSTRUCTED], capture_output=True, text=True, env=env)
    assert out.returncode == 0, out.stderr
    assert out.stdout == "24 <tarquel.Tarquel, not initialised>\n"


SECRET = 987654321  # stands for a key, an IV or a value given as a number
SECRET_BYTES = b"SECRET-VALUE-1234"


def keyed(mode="cbc", string_mode="encode", **kw):
    t = tarquel.Tarquel(mode, string_mode, **kw)
    t.initialise(KEY)
    t.load_iv(IV)
    return t


WRONG_CALLS = [
    # (id, call, argument the text must name, type it must name)
    ("key as int", lambda: tarquel.Tarquel().initialise(SECRET), "key", "int"),
    ("iv as int", lambda: tarquel.Tarquel().load_iv(SECRET), "iv", "int"),
    ("iv= as int", lambda: keyed().encrypt_string("x", iv=SECRET), "iv", "int"),
    ("data as int", lambda: keyed().encrypt_string(SECRET), "data", "int"),
    ("data as list", lambda: keyed().decrypt_string([SECRET_BYTES]), "data", "list"),
    ("block as float", lambda: keyed().encrypt_block(float(SECRET)), "block", "float"),
    ("item as int", lambda: keyed().encrypt_strings([SECRET_BYTES, SECRET]), "item 1", "int"),
    ("items as bytes", lambda: keyed().encrypt_strings(SECRET_BYTES), "items", "bytes"),
    ("raw text item", lambda: keyed(string_mode="normal").decrypt_strings([SECRET_BYTES.decode()]), "item 0", "str"),
    ("module key", lambda: tarquel.encrypt(SECRET_BYTES, SECRET, iv=IV), "key", "int"),
    ("module iv", lambda: tarquel.decrypt("abc", KEY, SECRET), "iv", "int"),
    ("mode as bytes", lambda: tarquel.Tarquel(SECRET_BYTES), "mode", "bytes"),
    ("path as int", lambda: keyed().encrypt_file(3.5, SECRET_BYTES), "input_file", "float"),
    ("reset_iv", lambda: keyed().encrypt_strings([], SECRET), "reset_iv", "int"),
    ("errors", lambda: keyed().encrypt_strings([], errors=SECRET), "errors", "int"),
    ("encode", lambda: tarquel.encode(SECRET), "data", "int"),
]


@pytest.mark.parametrize("call, what, kind", [c[1:] for c in WRONG_CALLS], ids=[c[0] for c in WRONG_CALLS])
def test_wrong_types_name_the_argument_never_the_value(call, what, kind):
    with pytest.raises(TypeError) as info:
        call()
    text = str(info.value) + repr(info.value) + "".join(getattr(info.value, "__notes__", []))
    assert what in text and kind in text
    for shown in [str(SECRET), SECRET_BYTES.decode(), "Invoked with"]:
        assert shown not in text


@pytest.mark.parametrize(
    "call",
    [
        lambda: tarquel.Tarquel(mode="SECRET-VALUE-1234"),
        lambda: tarquel.Tarquel(string_mode="SECRET-VALUE-1234"),
        lambda: keyed().encrypt_strings([], errors="SECRET-VALUE-1234"),
        lambda: keyed().encrypt_string(b"x", b"SECRET-VALUE-1234"),  # iv given by position
        lambda: tarquel.Tarquel().initialise(b"SECRET-VALUE-1234" * 4),  # 68 bytes: too long
    ],
)
def test_wrong_values_and_counts_show_no_value(call):
    with pytest.raises((TypeError, ValueError, tarquel.Error)) as info:
        call()
    assert "SECRET-VALUE-1234" not in str(info.value) + repr(info.value)


def test_strict_padding_is_the_default_and_equals_pkcs7():
    # Random 16-byte ciphertexts: strict decryption accepts exactly those
    # whose decrypted tail PKCS#7 accepts, with the same plaintext.
    rng = random.Random(7)
    t = keyed("cbc", "normal")
    assert t.strict_padding and tarquel.Tarquel().strict_padding
    accepted = 0
    for _ in range(3000):
        cipher = rng.randbytes(16)
        raw = oracle.decryptor(KEY, "cbc").update(cipher)
        unpadder = padding.PKCS7(64).unpadder()
        try:
            expected = unpadder.update(raw) + unpadder.finalize()
        except ValueError:
            expected = None
        try:
            got = t.decrypt_string(cipher, iv=IV)
        except tarquel.InputError as e:
            assert str(e) == "Tarquel: Input not valid - bad padding"
            got = None
        assert got == expected
        accepted += got is not None
    assert 0 < accepted < 60  # about 1 in 256 pass by chance


@pytest.mark.parametrize("string_mode", ["encode", "normal"])
def test_wrong_keys_are_caught_but_for_chance(string_mode):
    rng = random.Random(11)
    cipher = keyed("cbc", string_mode).encrypt_string(b"a record of thirty-one bytes...")
    passed = 0
    for _ in range(500):
        try:
            tarquel.decrypt(cipher, rng.randbytes(16), IV, text=string_mode == "encode")
            passed += 1
        except tarquel.InputError:
            pass
    assert passed < 12


def test_lax_padding_restores_the_components_rule():
    cipher = tarquel.encode(bytes(range(40, 56)))
    for mode in oracle.MODES:
        expected = oracle.reference("dstring", mode, "encode", KEY, IV, cipher.encode())
        with pytest.raises(tarquel.InputError, match=BAD_PADDING):
            keyed(mode).decrypt_string(cipher)
        assert keyed(mode, strict_padding=False).decrypt_string(cipher) == expected
        assert tarquel.decrypt(cipher, KEY, IV, mode, strict_padding=False) == expected


@pytest.mark.parametrize("size", [13, 4096, 9000])
def test_cut_or_wrongly_keyed_files_and_streams_raise_and_leave_no_output(tmp_path, size):
    # Plaintext bytes from 16 up: a ciphertext cut by whole blocks ends in
    # plaintext, never in a valid padding count.
    plain = bytes(random.Random(size).randrange(16, 256) for _ in range(size))
    (tmp_path / "plain").write_bytes(plain)
    keyed().encrypt_file(tmp_path / "plain", tmp_path / "enc")
    enc = (tmp_path / "enc").read_bytes()
    (tmp_path / "cut").write_bytes(enc[:-8])
    (tmp_path / "dec").write_bytes(b"old contents")
    wrong = tarquel.Tarquel()
    wrong.initialise(b"not the key")
    for t, source in [(keyed(), "cut"), (wrong, "enc")]:
        with pytest.raises(tarquel.InputError, match=BAD_PADDING):
            t.decrypt_file(tmp_path / source, tmp_path / "dec", iv=IV)
        assert (tmp_path / "dec").read_bytes() == b"old contents"
        with pytest.raises(tarquel.InputError, match=BAD_PADDING):
            t.decrypt_stream(io.BytesIO((tmp_path / source).read_bytes()), io.BytesIO(), iv=IV)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["cut", "dec", "enc", "plain"]
    keyed().decrypt_file(tmp_path / "enc", tmp_path / "dec", iv=IV)
    assert (tmp_path / "dec").read_bytes() == plain
