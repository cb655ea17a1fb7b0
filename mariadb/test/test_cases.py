"""The table of cases shared with the SQLite and PostgreSQL extensions
(postgres/test/make_cases.py: every expected result computed with
python3-cryptography's Blowfish and the standard library's Base64, never
with the library), run through the MariaDB functions.

Where MariaDB differs by design the expectation is derived from the same
independent functions: tarquel_decrypt gives the plaintext bytes (a binary
string) whatever they are, and tarquel_decrypt_text requires UTF-8, in
which a NUL byte is a character like any other."""

import os
import random
import sys

import pymysql
import pytest

from conftest import connect

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "postgres", "test"))
import make_cases as mc  # noqa: E402

NOT_TEXT_MDB = "Tarquel: decrypted value is not valid text in the connection character set (utf8mb4)"


def utf8(data):
    try:
        data.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def _load():
    mc.rows.clear()
    for part in (mc.cipher_cases, mc.wrong_key_cases, mc.bad_input_cases, mc.argument_cases, mc.mac_cases,
                 mc.encode_cases, mc.sqlite_table_cases):
        part()
    return list(mc.rows)


ROWS = _load()


def parse(expected):
    if expected == "NULL":
        return None
    if expected.startswith("value:"):
        return bytes.fromhex(expected[6:])
    _, _, message = expected.split(":", 2)
    return ("error", message)


def plaintext(row):
    """The plaintext of a decryption case from the oracle, or None where the
    value itself is bad."""
    _desc, func, data, _data_as, key, _key_as, iv, _iv_as, mode, padding, _expected = row
    if data is None:
        return None
    if func.endswith("_raw"):
        raw = data
    else:
        text = data.decode("latin-1")
        if any(ch not in mc._ALPHABET for ch in text) or len(text) % 4 == 1:
            return None
        raw = mc.decode(text)
    got = mc.decrypt(raw, key, iv or b"", mode or "cbc", lax=(padding or "").lower() == "lax")
    return None if isinstance(got, tuple) else got


def variants(row):
    """(MariaDB function, expected) pairs for one case of the table."""
    func, expected = row[1], parse(row[10])
    if func not in ("decrypt", "try_decrypt"):
        return [(func, expected)]
    if row[2] is None:  # NULL data
        return [(func, expected), (func + "_text", expected)]
    value_or_text = expected is None or isinstance(expected, bytes) or expected[1] == mc.NOT_TEXT[1]
    if not value_or_text:  # an argument or a bad value: the same in every form
        return [(func, expected), (func + "_text", expected)]
    plain = plaintext(row)
    if func == "decrypt":
        return [(func, plain), (func + "_text", plain if utf8(plain) else ("error", NOT_TEXT_MDB))]
    return [(func, plain), (func + "_text", plain if plain is not None and utf8(plain) else None)]


CASES = [(i, f, e, row) for i, row in enumerate(ROWS, 1) for f, e in variants(row)]


def call(cur, func, row):
    _desc, _func, data, data_as, key, key_as, iv, iv_as, mode, padding, _expected = row

    def typed(value, as_):
        return value.decode() if as_ == "text" and isinstance(value, bytes) else value

    args, params = [], []

    def add(value, as_):
        if value == mc.NULL_ARG:
            args.append("NULL")
        else:
            args.append("%s")
            params.append(typed(value, as_))

    add(data, data_as)
    if key_as is not None:
        add(key, key_as)
        add(iv, iv_as)
    if mode is not None:
        add(mode, "text")
    if padding is not None:
        add(padding, "text")
    cur.execute("SELECT tarquel_%s(%s)" % (func, ", ".join(args)), params)
    value = cur.fetchone()[0]
    return value.encode() if isinstance(value, str) else value


@pytest.fixture(scope="module")
def conn():
    c = connect()
    yield c
    c.close()


def test_table_has_every_function():
    funcs = {f for _, f, _, _ in CASES}
    assert funcs >= {"encrypt", "encrypt_raw", "decrypt", "decrypt_raw", "decrypt_text", "try_decrypt",
                     "try_decrypt_raw", "try_decrypt_text", "mac", "encode", "decode"}
    assert len(CASES) > 1000


def test_every_case(conn):
    """All cases in one test, the differing ones listed together."""
    differing = []
    with conn.cursor() as cur:
        for i, func, expected, row in CASES:
            try:
                got = call(cur, func, row)
            except (pymysql.err.InternalError, pymysql.err.OperationalError) as e:
                got = ("error", e.args[1])
            if got != expected:
                differing.append("%d %s [%s]: got %r, expected %r" % (i, row[0], func, str(got)[:80],
                                                                      str(expected)[:80]))
    assert differing == [], "\n".join(differing[:40])


def test_one_statement_key_changing_by_row(conn):
    """A call site keeps the key schedule of the previous row: rows whose
    key, IV, mode and padding change must still each get their own."""
    rows = [(i, row) for i, row in enumerate(ROWS, 1)
            if row[1] == "decrypt_raw" and row[10].startswith("value:") and row[8] not in (None, mc.NULL_ARG)]
    with conn.cursor() as cur:
        cur.execute("CREATE TEMPORARY TABLE by_row (id INT PRIMARY KEY, data LONGBLOB, k BLOB, iv BLOB, "
                    "mode VARCHAR(8), padding VARCHAR(8), expected LONGBLOB)")
        cur.executemany("INSERT INTO by_row VALUES (%s, %s, %s, %s, %s, %s, %s)",
                        [(i, r[2], r[4], r[6], r[8], r[9] or "strict", bytes.fromhex(r[10][6:])) for i, r in rows])
        cur.execute("SELECT count(*), sum(NOT (tarquel_decrypt_raw(data, k, iv, mode, padding) <=> expected)) "
                    "FROM (SELECT * FROM by_row ORDER BY id) t")
        count, differing = cur.fetchone()
        cur.execute("DROP TEMPORARY TABLE by_row")
    assert count == len(rows) and count > 50
    assert differing == 0


def test_results_are_binary_unless_text_is_asked(conn):
    with conn.cursor() as cur:
        ct = mc.encode(mc.encrypt("Grüße".encode(), mc.KEY, mc.IV, "cbc"))
        cur.execute("SELECT tarquel_decrypt(%s, %s, %s), CONVERT(tarquel_decrypt_text(%s, %s, %s) USING utf8mb4), "
                    "CHARSET(tarquel_decrypt(%s, %s, %s))", [ct, mc.KEY, mc.IV] * 3)
        binary, text, charset = cur.fetchone()
    assert binary == "Grüße".encode()
    assert text == "Grüße"
    assert charset == "binary"


@pytest.mark.parametrize("sql, message", [
    ("SELECT tarquel_encrypt('x')", "tarquel_encrypt(plain, key, iv [, mode])"),
    ("SELECT tarquel_decrypt('x', 'k', 'iv', 'cbc', 'strict', 'extra')",
     "tarquel_decrypt(ciphertext, key, iv [, mode [, padding]])"),
    ("SELECT tarquel_encode()", "tarquel_encode(bytes)"),
    ("SELECT tarquel_key('a', 'b')", "tarquel_key('NAME')"),
])
def test_wrong_argument_count(conn, sql, message):
    with conn.cursor() as cur, pytest.raises(pymysql.err.OperationalError) as e:
        cur.execute(sql)
    assert message in e.value.args[1]


def test_numbers_are_taken_as_their_text(conn):
    with conn.cursor() as cur:
        cur.execute("SELECT tarquel_encrypt(12345, 987, 42)")
        assert cur.fetchone()[0] == mc.encode(mc.encrypt(b"12345", b"987", b"42", "cbc")).encode()


FUZZ_FUNCS = ["encrypt", "encrypt_raw", "decrypt", "decrypt_raw", "decrypt_text", "try_decrypt", "try_decrypt_raw",
              "try_decrypt_text", "mac"]


def test_random_bytes_never_bring_the_server_down(conn):
    """Any bytes as data, key, IV, mode and padding: a value, NULL or the
    component's error, and the server answers afterwards."""
    rng = random.Random(29)
    with conn.cursor() as cur:
        for n in range(600):
            func = FUZZ_FUNCS[n % len(FUZZ_FUNCS)]
            argc = rng.randint(2, {"mac": 3, "encrypt": 4, "encrypt_raw": 4}.get(func, 5))

            def blob(hi):
                return None if rng.random() < 0.05 else bytes(rng.randrange(256) for _ in range(rng.randint(0, hi)))

            args = [blob(120), blob(60), blob(20), rng.choice([b"cbc", b"ECB", b"ofb", blob(4)]),
                    rng.choice([b"strict", b"lax", blob(6)])][:argc]
            try:
                cur.execute("SELECT tarquel_%s(%s) AS r" % (func, ", ".join(["%s"] * argc)), args)
                cur.fetchall()
            except pymysql.err.MySQLError as e:
                assert e.args[0] == 1105 and e.args[1].startswith("Tarquel: "), (func, e.args)
        cur.execute("SELECT 1")
        assert cur.fetchone() == (1,)


def test_nested_calls_in_merged_views(conn):
    """A call inside another's arguments, in a view the server merges into
    the query: the outer call must still see the row's column."""
    key, iv = b"view key", b"view IV!"
    ct = mc.encode(mc.encrypt(b"ada@example.org", key, iv, "cbc"))
    inner_ct = mc.encrypt(key, b"k2", b"iv2", "cbc")  # the key, itself encrypted
    with conn.cursor() as cur:
        cur.execute("CREATE OR REPLACE TABLE view_rows (id INT, ct VARBINARY(64), k VARBINARY(16))")
        cur.execute("INSERT INTO view_rows VALUES (1, %s, %s)", (ct, key))
        views = {
            "nested constant": "tarquel_decrypt(ct, tarquel_decrypt_raw(%s, 'k2', 'iv2'), 'view IV!')"
                               % ("X'%s'" % inner_ct.hex()),
            "nested codec": "tarquel_decrypt(ct, tarquel_decode(tarquel_encode('view key')), 'view IV!')",
            "nested column": "tarquel_decrypt(ct, tarquel_decode(tarquel_encode(k)), 'view IV!')",
        }
        for n, (name, expr) in enumerate(views.items()):
            for algorithm in ("MERGE", "TEMPTABLE"):
                cur.execute("CREATE OR REPLACE ALGORITHM=%s VIEW v_nested AS SELECT %s AS email FROM view_rows"
                            % (algorithm, expr))
                cur.execute("SELECT email FROM v_nested")
                assert cur.fetchone()[0] == b"ada@example.org", (name, algorithm)
        cur.execute("DROP VIEW v_nested")
        cur.execute("DROP TABLE view_rows")
