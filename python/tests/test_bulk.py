"""encrypt_strings and decrypt_strings: equal to the per-item calls."""

import pytest

import oracle
import tarquel

KEY = b"a secret key"
ITEMS = [b"", b"a", "naïve", bytes(range(256)), b"x" * 8, "y" * 33]


def keyed(mode, string_mode):
    t = tarquel.Tarquel(mode=mode, string_mode=string_mode)
    t.initialise(KEY)
    t.load_iv(oracle.IV)
    return t


def per_item(t, op, items, reset_iv):
    out = []
    for item in items:
        if reset_iv:
            t.load_iv(oracle.IV)
        out.append(op(item))
    return out


@pytest.mark.parametrize("reset_iv", [True, False])
@pytest.mark.parametrize("string_mode", ["encode", "normal"])
@pytest.mark.parametrize("mode", oracle.MODES)
def test_bulk_equals_per_item_calls(mode, string_mode, reset_iv):
    bulk, single = keyed(mode, string_mode), keyed(mode, string_mode)
    cipher = bulk.encrypt_strings(ITEMS, reset_iv=reset_iv)
    assert cipher == per_item(single, single.encrypt_string, ITEMS, reset_iv)
    # Both objects' chains stand at the same place afterwards.
    assert bulk.encrypt_block(bytes(8)) == single.encrypt_block(bytes(8))

    bulk.load_iv(oracle.IV)
    single.load_iv(oracle.IV)
    plain = bulk.decrypt_strings(cipher, reset_iv)
    assert plain == per_item(single, single.decrypt_string, cipher, reset_iv)
    assert plain == [i.encode() if isinstance(i, str) else i for i in ITEMS]


@pytest.mark.parametrize("mode", oracle.MODES)
def test_reset_items_stand_alone_against_the_oracle(mode):
    cipher = keyed(mode, "encode").encrypt_strings(ITEMS)
    expected = [oracle.encrypt_string(KEY, mode, i.encode() if isinstance(i, str) else i) for i in ITEMS]
    assert cipher == expected


def test_any_iterable_and_empty_ones():
    t = keyed("cbc", "encode")
    assert t.encrypt_strings([]) == [] and t.decrypt_strings(iter(())) == []
    cipher = t.encrypt_strings(s for s in ["a", "b"])
    assert t.decrypt_strings(tuple(cipher)) == [b"a", b"b"]
    assert t.decrypt_strings(c.encode() for c in cipher) == [b"a", b"b"]


def test_ecb_without_iv():
    t = tarquel.Tarquel("ecb")
    t.initialise(KEY)
    assert t.decrypt_strings(t.encrypt_strings(["a", "b"])) == [b"a", b"b"]


def test_cbc_without_iv_is_refused_before_any_item():
    t = tarquel.Tarquel("cbc")
    t.initialise(KEY)
    with pytest.raises(tarquel.TarquelKeyError, match="IV not set"):
        t.encrypt_strings(["a"])


def test_the_iv_reloaded_is_the_last_one_given():
    t = keyed("cbc", "encode")
    t.load_iv(b"another IV")
    assert t.encrypt_strings(["a"]) == [oracle.encrypt_string(KEY, "cbc", b"a", iv=b"another IV")]


def test_normal_mode_refuses_text_items():
    with pytest.raises(TypeError, match="normal"):
        keyed("cbc", "normal").decrypt_strings([b"12345678", "abc"])
