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


def single_outcome(t, op, item):
    """What one call gives for an item: ("ok", value) or (class, message)."""
    try:
        return ("ok", op(item, iv=oracle.IV))
    except tarquel.Error as e:
        return (type(e), str(e))


@pytest.mark.parametrize("string_mode", ["encode", "normal"])
@pytest.mark.parametrize("mode", oracle.MODES)
def test_bad_values_none_and_empty_at_every_chunk_edge(mode, string_mode):
    # The values go through the library 4096 at a time, the last one on its
    # own: results, None and failures keep their places across every edge.
    n = 4096 * 2 + 3
    bulk, single = keyed(mode, string_mode), keyed(mode, string_mode)
    plains = [None if i % 97 == 5 else b"" if i % 89 == 3 else b"v%d." % i * (1 + i % 5) for i in range(n)]
    cipher = bulk.encrypt_strings(plains)
    assert cipher == [None if p is None else single.encrypt_string(p, iv=oracle.IV) for p in plains]

    other = keyed(mode, string_mode)
    other.initialise(b"another key")
    bad = ["MK7X", "a=b", "MK7XMK7XMK7X"] if string_mode == "encode" else [b"1234567", b"123456789"]
    items = list(cipher)
    edges = [0, 4094, 4095, 4096, 4097, 8191, 8192, n - 1]
    for k, i in enumerate(edges):
        items[i] = bad[k % len(bad)]
    for i in range(10, n, 61):  # another key: bad padding, but for about one in 256
        if plains[i]:
            items[i] = other.encrypt_string(plains[i], iv=oracle.IV)
    want = [None if item is None else single_outcome(single, single.decrypt_string, item) for item in items]
    assert sum(1 for w in want if w is not None and w[0] != "ok") > len(edges) + 100

    got = bulk.decrypt_strings(items, errors="none")
    assert got == [None if w is None or w[0] != "ok" else w[1] for w in want]

    first = next(i for i, w in enumerate(want) if w is not None and w[0] != "ok")
    with pytest.raises(tarquel.Error) as info:
        bulk.decrypt_strings(items)
    assert (type(info.value), str(info.value)) == want[first]
    assert getattr(info.value, "__notes__", [f"at item {first} (counting from 0)"]) == [
        f"at item {first} (counting from 0)"]
    # from a later start, the first failure past the first chunk
    later = next(i for i, w in enumerate(want) if i > 4096 and w is not None and w[0] != "ok")
    with pytest.raises(tarquel.Error) as info:
        bulk.decrypt_strings([None if i < 4097 else item for i, item in enumerate(items)])
    assert (type(info.value), str(info.value)) == want[later]
    assert getattr(info.value, "__notes__", [f"at item {later} (counting from 0)"]) == [
        f"at item {later} (counting from 0)"]
