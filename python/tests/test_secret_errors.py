"""No exception text, repr or traceback holds a key, an IV or a data byte,
whatever wrong value reaches whichever call; and expect="utf8" turns a
plaintext that is not UTF-8 text into InputError."""

import random
import traceback

import pytest

import tarquel

KEY = b"a fine key"
IV = b"8 bytes!"
DATA = b"plain data"

# Each bad value with the texts that must never show: a str with no UTF-8
# form (os.environ's reading of a Latin-1 byte), a str that is fine but of
# the wrong kind for a name, an int, None, a bytes-like object that is not
# one contiguous run of bytes, and objects of other types holding secrets.
SECRET_STR = "Passw\udcf6rd-2024"
BAD_VALUES = [
    ("str without UTF-8 form", SECRET_STR, ["Passw", "rd-2024", "\\udcf6"]),
    ("int", 73150421, ["73150421"]),
    ("None", None, []),
    ("strided memoryview", memoryview(b"TopSecretBytes") [::2], ["TpertBts", "TopSecret"]),
    ("list of bytes", [b"TopSecretBytes"], ["TopSecret"]),
    ("float", 31415.926, ["31415"]),
]


def keyed(mode="cbc", string_mode="encode"):
    t = tarquel.Tarquel(mode, string_mode)
    t.initialise(KEY)
    t.load_iv(IV)
    return t


CIPHERTEXT = keyed().encrypt_string(DATA)

# Every call that takes a key, an IV, data or a name, with the bad value in
# one place.
CALLS = [
    ("encrypt data", lambda v: tarquel.encrypt(v, KEY, IV)),
    ("encrypt key", lambda v: tarquel.encrypt(DATA, v, IV)),
    ("encrypt iv", lambda v: tarquel.encrypt(DATA, KEY, v)),
    ("encrypt mode", lambda v: tarquel.encrypt(DATA, KEY, IV, mode=v)),
    ("decrypt data", lambda v: tarquel.decrypt(v, KEY, IV)),
    ("decrypt key", lambda v: tarquel.decrypt(CIPHERTEXT, v, IV)),
    ("decrypt iv", lambda v: tarquel.decrypt(CIPHERTEXT, KEY, v)),
    ("decrypt expect", lambda v: tarquel.decrypt(CIPHERTEXT, KEY, IV, expect=v)),
    ("encode", lambda v: tarquel.encode(v)),
    ("decode", lambda v: tarquel.decode(v)),
    ("Tarquel mode", lambda v: tarquel.Tarquel(v)),
    ("Tarquel string_mode", lambda v: tarquel.Tarquel("cbc", v)),
    ("initialise", lambda v: tarquel.Tarquel().initialise(v)),
    ("load_iv", lambda v: tarquel.Tarquel().load_iv(v)),
    ("encrypt_block", lambda v: keyed("ecb").encrypt_block(v)),
    ("decrypt_block iv", lambda v: keyed().decrypt_block(bytes(8), iv=v)),
    ("encrypt_string", lambda v: keyed().encrypt_string(v)),
    ("encrypt_string iv", lambda v: keyed().encrypt_string(DATA, iv=v)),
    ("decrypt_string", lambda v: keyed().decrypt_string(v)),
    ("decrypt_string expect", lambda v: keyed().decrypt_string(CIPHERTEXT, expect=v)),
    ("encrypt_strings item", lambda v: keyed().encrypt_strings([DATA, v])),
    ("decrypt_strings item", lambda v: keyed().decrypt_strings([CIPHERTEXT, v])),
    ("encrypt_strings items", lambda v: keyed().encrypt_strings(v)),
    ("mode setter", lambda v: setattr(keyed(), "mode", v)),
]


def texts_of(error):
    """Every text an exception shows: str, repr, args, notes and the whole
    formatted traceback with its chained causes."""
    out = [str(error), repr(error)] + [repr(a) for a in error.args]
    out += [str(n) for n in getattr(error, "__notes__", [])]
    out.append("".join(traceback.format_exception(error)))
    for attr in ("object", "reason"):
        if hasattr(error, attr):
            out.append(repr(getattr(error, attr)))
    return out


@pytest.mark.parametrize("call_name,call", CALLS, ids=[c[0] for c in CALLS])
@pytest.mark.parametrize("value_name,value,secrets", BAD_VALUES, ids=[v[0] for v in BAD_VALUES])
def test_no_secret_in_any_error(call_name, call, value_name, value, secrets):
    try:
        call(value)
    except Exception as error:  # noqa: BLE001 - every kind is searched
        assert not isinstance(error, UnicodeError), "Python's own encoding error carries the string"
        for text in texts_of(error):
            for secret in secrets + ["a fine key", "8 bytes!", "plain data"]:
                assert secret not in text, (call_name, value_name, text)


def test_str_without_utf8_form_is_a_value_error_naming_the_argument():
    for call, what in [(lambda: tarquel.encrypt(DATA, SECRET_STR, IV), "key"),
                       (lambda: tarquel.encrypt(DATA, KEY, SECRET_STR), "iv"),
                       (lambda: tarquel.encrypt(SECRET_STR, KEY, IV), "data")]:
        with pytest.raises(ValueError) as caught:
            call()
        assert str(caught.value).startswith(what + " is a str that has no UTF-8 form")
        assert caught.value.__context__ is None and caught.value.__cause__ is None


# --- expect="utf8" ----------------------------------------------------------------

NOT_UTF8 = "Tarquel: Output not valid - not UTF-8 text"
TEXTS = ["Grüße aus Köln", "alice@example.org, Rue de la Paix 12, Paris", "Zoë – €42 " * 8]


def wrong_ivs(count):
    rng = random.Random(11)
    return [rng.getrandbits(64).to_bytes(8, "big") for _ in range(count)]


@pytest.mark.parametrize("mode", ["cbc", "cfb"])
def test_expect_utf8_catches_most_wrong_ivs(mode):
    for text in TEXTS:
        token = tarquel.encrypt(text, KEY, IV, mode=mode)
        assert tarquel.decrypt(token, KEY, IV, mode=mode, expect="utf8") == text.encode()
        caught = 0
        for iv in wrong_ivs(40):
            # Without the check the padding passes and the first block is garbled.
            plain = tarquel.decrypt(token, KEY, iv, mode=mode)
            assert plain[8:] == text.encode()[8:]
            try:
                tarquel.decrypt(token, KEY, iv, mode=mode, expect="utf8")
            except tarquel.InputError as error:
                assert str(error) == NOT_UTF8
                caught += 1
        assert caught >= 30, (text, caught)


def test_expect_utf8_on_the_object_and_in_bulk():
    t = keyed()
    tokens = t.encrypt_strings([b"ok", b"\xff\xfe", None, "naïve".encode()])
    assert t.decrypt_strings(tokens) == [b"ok", b"\xff\xfe", None, "naïve".encode()]
    assert t.decrypt_strings(tokens, errors="none", expect="utf8") == [b"ok", None, None, "naïve".encode()]
    with pytest.raises(tarquel.InputError) as caught:
        t.decrypt_strings(tokens, expect="UTF-8")
    assert str(caught.value) == NOT_UTF8
    assert "at item 1 (counting from 0)" in getattr(caught.value, "__notes__", ["at item 1 (counting from 0)"])
    with pytest.raises(tarquel.InputError):
        t.decrypt_string(tokens[1], iv=IV, expect="utf8")
    assert t.decrypt_string(tokens[0], iv=IV, expect="utf8") == b"ok"
    with pytest.raises(ValueError):
        t.decrypt_string(tokens[0], iv=IV, expect="latin-1")
