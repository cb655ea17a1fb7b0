"""The SQLite extension through Python's sqlite3 module and the sqlite3
shell, held against the C++ library (the reference program) on a table of
cases, and a 10,000-row column migrated by one UPDATE.

CTest sets TARQUEL_SQLITE_MODULE (the built tarquel.so), TARQUEL_SQLITE_REFERENCE,
SQLITE3_SHELL, TARQUEL_BINARY_DIR and CMAKE_COMMAND."""

import os
import random
import sqlite3
import subprocess
import tempfile

import pytest

MODULE = os.environ["TARQUEL_SQLITE_MODULE"]
REFERENCE = os.environ["TARQUEL_SQLITE_REFERENCE"]
SHELL = os.environ.get("SQLITE3_SHELL", "sqlite3")

KEY = b"migration key"
IV = b"8bytesIV"
OTHER_KEY = b"another key"

PLAINS = {
    "empty": b"",
    "one byte": b"a",
    "seven": b"1234567",
    "eight": b"12345678",
    "email": b"alice@example.org",
    "non-ASCII text": "Grüße, Zoë – €42".encode(),
    "every byte": bytes(range(256)),
    "long": bytes((i * 7 + 3) % 256 for i in range(5000)),
}
MODES = ["ecb", "cbc", "cfb", "ofb"]


def reference(cases):
    """The library's answers: ("OK", bytes) or ("ERR", message) per case
    (op, mode, form, padding, key, iv, data), bytes or None."""
    h = lambda b: "-" if b is None else b.hex()
    lines = "".join(
        "\t".join([op, mode, form, pad, h(key), h(iv), h(data)]) + "\n"
        for op, mode, form, pad, key, iv, data in cases)
    out = subprocess.run([REFERENCE], input=lines, capture_output=True, text=True, check=True).stdout
    result = []
    for line in out.splitlines():
        kind, _, rest = line.partition(" ")
        result.append((kind, bytes.fromhex(rest) if kind == "OK" else rest))
    assert len(result) == len(cases)
    return result


def connect(path=":memory:"):
    db = sqlite3.connect(path)
    db.text_factory = bytes  # plaintext need not be UTF-8
    db.enable_load_extension(True)
    db.load_extension(os.path.splitext(MODULE)[0])  # entry point found from the name
    db.enable_load_extension(False)
    return db


@pytest.fixture
def db():
    conn = connect()
    yield conn
    conn.close()


def call(db, func, *args):
    """One SQL call: ("OK", value) or ("ERR", message)."""
    marks = ", ".join("?" * len(args))
    try:
        value = db.execute(f"SELECT {func}({marks})", args).fetchone()[0]
    except sqlite3.OperationalError as e:
        return ("ERR", str(e))
    if isinstance(value, str):
        value = value.encode()
    return ("OK", value)


def build_cases():
    """SQL calls paired with the library operation that must give the same."""
    sql, ops = [], []
    enc = reference([("encrypt", m, f, "strict", KEY, IV, p)
                     for m in MODES for f in ("text", "raw") for p in PLAINS.values()])
    it = iter(enc)
    for m in MODES:
        for form in ("text", "raw"):
            suffix = "" if form == "text" else "_raw"
            for name, plain in PLAINS.items():
                ct = next(it)[1]
                iv = None if m == "ecb" and name == "email" else IV  # NULL IV is fine in ECB
                for args, op in [
                    ((f"tarquel_encrypt{suffix}", plain, KEY, iv, m.upper() if name == "seven" else m),
                     ("encrypt", m, form, "strict", KEY, iv, plain)),
                    ((f"tarquel_decrypt{suffix}", ct, KEY, iv, m), ("decrypt", m, form, "strict", KEY, iv, ct)),
                    ((f"tarquel_decrypt{suffix}", ct, OTHER_KEY, iv, m),
                     ("decrypt", m, form, "strict", OTHER_KEY, iv, ct)),
                    ((f"tarquel_decrypt{suffix}", ct, OTHER_KEY, iv, m, "LAX"),
                     ("decrypt", m, form, "lax", OTHER_KEY, iv, ct)),
                    ((f"tarquel_try_decrypt{suffix}", ct, OTHER_KEY, iv, m),
                     ("decrypt", m, form, "strict", OTHER_KEY, iv, ct)),
                ]:
                    sql.append(args)
                    ops.append(op)
    good = enc[0][1] if enc[0][1] else enc[4][1]  # a text ciphertext in ECB
    for args, op in [
        # CBC by default; key and IV as text or blob alike
        (("tarquel_encrypt", "alice@example.org", KEY.decode(), IV.decode()),
         ("encrypt", "cbc", "text", "strict", KEY, IV, b"alice@example.org")),
        (("tarquel_decrypt", good, KEY, IV, "ecb", "strict"), ("decrypt", "ecb", "text", "strict", KEY, IV, good)),
        # bad printable text, too short, a raw length not a multiple of 8
        (("tarquel_decrypt", b"MK7X==MK7X==", KEY, IV), ("decrypt", "cbc", "text", "strict", KEY, IV,
                                                          b"MK7X==MK7X==")),
        (("tarquel_try_decrypt", b"MK7X==MK7X==", KEY, IV),
         ("decrypt", "cbc", "text", "strict", KEY, IV, b"MK7X==MK7X==")),
        (("tarquel_decrypt", b"MK7X", KEY, IV), ("decrypt", "cbc", "text", "strict", KEY, IV, b"MK7X")),
        (("tarquel_decrypt_raw", b"123456789", KEY, IV), ("decrypt", "cbc", "raw", "strict", KEY, IV, b"123456789")),
        (("tarquel_try_decrypt_raw", b"123456789", KEY, IV),
         ("decrypt", "cbc", "raw", "strict", KEY, IV, b"123456789")),
        # key and IV faults, which the try form reports as errors too
        (("tarquel_decrypt", good, KEY, None), ("decrypt", "cbc", "text", "strict", KEY, None, good)),
        (("tarquel_try_decrypt", good, KEY, None, "ofb"), ("decrypt", "ofb", "text", "strict", KEY, None, good)),
        (("tarquel_encrypt", "x", b"", IV), ("encrypt", "cbc", "text", "strict", b"", IV, b"x")),
        (("tarquel_encrypt", "x", b"k" * 57, IV), ("encrypt", "cbc", "text", "strict", b"k" * 57, IV, b"x")),
        (("tarquel_encrypt", "x", b"k" * 56, IV), ("encrypt", "cbc", "text", "strict", b"k" * 56, IV, b"x")),
        (("tarquel_encrypt", "x", None, IV), ("encrypt", "cbc", "text", "strict", None, IV, b"x")),
        (("tarquel_encrypt", "x", KEY, b""), ("encrypt", "cbc", "text", "strict", KEY, b"", b"x")),
        (("tarquel_encrypt", "x", KEY, b"a much longer IV than 8 bytes"),
         ("encrypt", "cbc", "text", "strict", KEY, b"a much longer IV than 8 bytes", b"x")),
        # the CBC-MAC
        (("tarquel_mac", b"", KEY, IV), ("mac", "cbc", "raw", "strict", KEY, IV, b"")),
        (("tarquel_mac", PLAINS["long"], KEY, IV), ("mac", "cbc", "raw", "strict", KEY, IV, PLAINS["long"])),
        (("tarquel_mac", "alice@example.org", KEY, None),
         ("mac", "cbc", "raw", "strict", KEY, None, b"alice@example.org")),
    ]:
        sql.append(args)
        ops.append(op)
    return sql, ops


SQL_CASES, OPS = build_cases()


NOT_TEXT = "Tarquel: Output not valid - not UTF-8 text (tarquel_decrypt_raw gives the bytes)"


def is_text(value):
    """What tarquel_decrypt returns as TEXT: UTF-8 without NUL, as PostgreSQL takes it."""
    try:
        value.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return b"\0" not in value


def expected_results():
    want = []
    for (func, *_), (kind, value) in zip(SQL_CASES, reference(OPS)):
        text_result = func in ("tarquel_decrypt", "tarquel_try_decrypt")
        if kind == "OK" and text_result and not is_text(value):
            want.append(("OK", None) if func.startswith("tarquel_try_") else ("ERR", NOT_TEXT))
        elif kind == "OK":
            want.append(("OK", value))  # for tarquel_mac: the 16 hexadecimal digits
        elif func.startswith("tarquel_try_") and ("Input not valid" in value or "Base64" in value):
            want.append(("OK", None))  # a bad value: NULL
        else:
            want.append(("ERR", value))
    return want


EXPECTED = expected_results()


def test_cases_equal_the_library(db):
    for args, want in zip(SQL_CASES, EXPECTED):
        got = call(db, *args)
        assert got == want, (args[0], [a if not isinstance(a, bytes) or len(a) < 40 else a[:40] for a in args[1:]])


def test_the_try_form_gives_null_and_the_wrong_key_errors():
    # sanity of the table itself: both outcomes occur
    kinds = {(a[0], w[0], w[1] is None) for a, w in zip(SQL_CASES, EXPECTED)}
    assert ("tarquel_try_decrypt", "OK", True) in kinds
    assert ("tarquel_decrypt", "ERR", False) in kinds
    assert ("ERR", "Tarquel: Input not valid - bad padding") in EXPECTED
    assert ("ERR", "Tarquel: IV not set") in EXPECTED
    assert ("ERR", "Tarquel: Error converting from Base64 - invalid character") in EXPECTED


ARGUMENT_CASES = [
    (("tarquel_encrypt", "x", KEY, IV, "xts"), "Tarquel: Unknown cipher mode - use 'ecb', 'cbc', 'cfb' or 'ofb'"),
    (("tarquel_encrypt", "x", KEY, IV, None), "Tarquel: Unknown cipher mode - use 'ecb', 'cbc', 'cfb' or 'ofb'"),
    (("tarquel_decrypt", "x", KEY, IV, "cbc\0"), "Tarquel: Unknown cipher mode - use 'ecb', 'cbc', 'cfb' or 'ofb'"),
    (("tarquel_decrypt", "x", KEY, IV, "cbc", "loose"), "Tarquel: Unknown padding - use 'strict' or 'lax'"),
    (("tarquel_encrypt", "x", 42, IV), "Tarquel: Key must be text or blob"),
    (("tarquel_encrypt", "x", KEY, 4.5), "Tarquel: IV must be text, blob or NULL"),
    (("tarquel_decode", "MK7X=="), "Tarquel: Error converting from Base64 - invalid character"),
]


def test_argument_errors(db):
    for args, message in ARGUMENT_CASES:
        assert call(db, *args) == ("ERR", message), args
    # a wrong number of arguments is SQLite's own error
    with pytest.raises(sqlite3.OperationalError, match="wrong number of arguments"):
        db.execute("SELECT tarquel_encrypt('x', 'k', 'iv', 'cbc', 'lax')")


def test_null_data_gives_null(db):
    for func in ["tarquel_encrypt", "tarquel_decrypt", "tarquel_encrypt_raw", "tarquel_decrypt_raw",
                 "tarquel_try_decrypt", "tarquel_try_decrypt_raw", "tarquel_mac"]:
        assert call(db, func, None, KEY, IV) == ("OK", None), func
    assert call(db, "tarquel_encode", None) == ("OK", None)
    assert call(db, "tarquel_decode", None) == ("OK", None)


def test_encode_decode(db):
    for raw, text in [(b"abc", b"MK7X"), (b"ab", b"MK6"), (b"a", b"ME"), (b"abcd", b"MK7XN+"), (b"", b""),
                      (b"\0\0\0", b"++++"), (b"\xff\xff\xff", b"zzzz")]:
        assert call(db, "tarquel_encode", raw) == ("OK", text)
        assert call(db, "tarquel_decode", text) == ("OK", raw)
    assert db.execute("SELECT typeof(tarquel_encode(x'00')), typeof(tarquel_decode('++'))").fetchone() == (
        b"text", b"blob")


def test_result_types(db):
    row = db.execute(
        "SELECT typeof(tarquel_encrypt('a', 'k', 'iv')), typeof(tarquel_encrypt_raw('a', 'k', 'iv')),"
        " typeof(tarquel_decrypt(tarquel_encrypt('a', 'k', 'iv'), 'k', 'iv')),"
        " typeof(tarquel_decrypt_raw(tarquel_encrypt_raw('a', 'k', 'iv'), 'k', 'iv')),"
        " typeof(tarquel_mac('a', 'k', 'iv'))").fetchone()
    assert row == (b"text", b"blob", b"text", b"blob", b"text")


def test_registered_deterministic_and_innocuous(db):
    # deterministic functions may index an expression; innocuous ones may
    # run under trusted_schema=OFF from a view or a schema expression
    db.execute("PRAGMA trusted_schema=OFF")
    db.execute("CREATE TABLE t(v TEXT)")
    db.execute("CREATE INDEX t_plain ON t(tarquel_try_decrypt(v, 'k', 'initvect', 'cbc', 'lax'))")
    db.execute("CREATE VIEW w AS SELECT tarquel_decrypt(v, 'k', 'initvect') AS p, tarquel_mac(v, 'k', 'i'),"
               " tarquel_encode(v), tarquel_decode('++'), tarquel_encrypt_raw(v, 'k', 'i'),"
               " tarquel_decrypt_raw(x'', 'k', 'i'), tarquel_try_decrypt_raw(x'', 'k', 'i') FROM t")
    db.execute("INSERT INTO t VALUES (tarquel_encrypt('secret', 'k', 'initvect'))")
    assert db.execute("SELECT p FROM w").fetchall() == [(b"secret",)]


def test_key_and_iv_changing_from_row_to_row(db):
    # the cached key must never serve a row with another key, nor an IV
    # outlive its row
    rows = [(i, KEY if i % 3 else OTHER_KEY, IV if i % 2 else None) for i in range(30)]
    plains = [f"row {i}".encode() for i in range(30)]
    enc = reference([("encrypt", "ecb", "text", "strict", k, iv, p) for (i, k, iv), p in zip(rows, plains)])
    db.execute("CREATE TABLE t(id, k, iv, v)")
    db.executemany("INSERT INTO t VALUES (?, ?, ?, ?)", [(i, k, iv, e[1]) for (i, k, iv), e in zip(rows, enc)])
    got = db.execute("SELECT tarquel_decrypt(v, k, iv, 'ecb') FROM t ORDER BY id").fetchall()
    assert [g[0] for g in got] == plains
    # one prepared statement run again with another key bound
    for (i, k, iv), e, p in zip(rows, enc, plains):
        assert db.execute("SELECT tarquel_decrypt(v, ?, ?, 'ecb') FROM t WHERE id = ?", (k, iv, i)).fetchone() == (p,)
    # CBC: row 0 has an IV, row 1 none: the second row must fail, not reuse
    db.execute("CREATE TABLE u(id, iv)")
    db.executemany("INSERT INTO u VALUES (?, ?)", [(0, IV), (1, None)])
    with pytest.raises(sqlite3.OperationalError, match="^Tarquel: IV not set$"):
        db.execute("SELECT tarquel_encrypt('x', ?, iv) FROM u ORDER BY id", (KEY,)).fetchall()


def mixed_column(seed, n=400):
    """Rows (iv, mode, padding, plain) with the settings changing from row
    to row, in runs and alone."""
    rng = random.Random(seed)
    rows = []
    iv, mode, pad = IV, "cbc", "strict"
    for _ in range(n):
        if rng.random() < 0.2:
            iv = rng.choice([IV, b"other iv", b"", b"a much longer IV than 8 bytes", IV + b"\0"])
        if rng.random() < 0.2:
            mode = rng.choice(MODES)
        if rng.random() < 0.2:
            pad = rng.choice(["strict", "lax"])
        rows.append((iv, mode, pad, rng.choice(list(PLAINS.values()))))
    return rows


@pytest.mark.parametrize("form", ["text", "raw"])
@pytest.mark.parametrize("key", [KEY, b"k" * 56])
def test_one_statement_over_rows_with_changing_settings_and_bad_values(db, form, key):
    # one statement, the key a parameter (so the statement keeps its cache
    # from row to row), over a column whose IV, mode and padding change from
    # row to row, bad values, NULLs and empty values mixed in: every row as
    # the library gives it alone, a bad value NULL in its own row
    suffix = "" if form == "text" else "_raw"
    rows = mixed_column(11 if form == "text" else 12)
    enc = reference([("encrypt", m, form, "strict", key, iv, p) for iv, m, pad, p in rows])
    db.execute("CREATE TABLE e(id INTEGER PRIMARY KEY, p, iv, m)")
    db.executemany("INSERT INTO e VALUES (?, ?, ?, ?)", [(i, p, iv, m) for i, (iv, m, pad, p) in enumerate(rows)])
    got = [r[0] for r in db.execute(f"SELECT tarquel_encrypt{suffix}(p, ?, iv, m) FROM e ORDER BY id", (key,))]
    assert [g.encode() if isinstance(g, str) else g for g in got] == [e[1] for e in enc]

    rng = random.Random(13)
    data, ivs = [], []
    for (iv, m, pad, p), (_, ct) in zip(rows, enc):
        fault = rng.randrange(6)
        if fault == 0 and ct:
            ct = (b"####" if form == "text" else b"") + ct[4:]  # bad text, or a cut raw value
        elif fault == 1:
            iv = b"wrong iv"  # garbles a first block, or in ECB nothing
        data.append(None if fault == 2 else ct)
        ivs.append(iv)
    want_lib = reference([("decrypt", m, form, pad, key, iv, d if d is not None else b"")
                          for (_, m, pad, _), iv, d in zip(rows, ivs, data)])
    want = []
    for d, (kind, value) in zip(data, want_lib):
        if d is None or kind == "ERR" or (form == "text" and not is_text(value)):
            want.append(None)
        else:
            want.append(value)
    assert want.count(None) > 50 and len(want) - want.count(None) > 100  # both kinds, many of each
    db.execute("CREATE TABLE d(id INTEGER PRIMARY KEY, v, iv, m, pad)")
    db.executemany("INSERT INTO d VALUES (?, ?, ?, ?, ?)",
                   [(i, d.decode() if form == "text" and d is not None else d, iv, m, pad)
                    for i, ((_, m, pad, _), iv, d) in enumerate(zip(rows, ivs, data))])
    got = [r[0] for r in db.execute(f"SELECT tarquel_try_decrypt{suffix}(v, ?, iv, m, pad) FROM d ORDER BY id",
                                    (key,))]
    assert got == want
    # the strict form stops at the first bad row with the library's message
    first = next(i for i, (d, w) in enumerate(zip(data, want)) if d is not None and w is None)
    with pytest.raises(sqlite3.OperationalError) as info:
        db.execute(f"SELECT tarquel_decrypt{suffix}(v, ?, iv, m, pad) FROM d WHERE id <= ? ORDER BY id",
                   (key, first)).fetchall()
    assert str(info.value) == (want_lib[first][1] if want_lib[first][0] == "ERR" else NOT_TEXT)


def migration_table(path, n=10000, bad=()):
    plains = [f"user{i:05d}@example.org".encode() for i in range(n)]
    enc = reference([("encrypt", "cbc", "text", "strict", KEY, IV, p) for p in plains])
    rows = [(i, b"####" + e[1][4:] if i in bad else e[1]) for i, e in enumerate(enc)]
    with sqlite3.connect(path) as conn:
        conn.execute("CREATE TABLE users(id INTEGER PRIMARY KEY, email TEXT)")
        conn.executemany("INSERT INTO users VALUES (?, ?)", [(i, e.decode()) for i, e in rows])
    conn.close()
    return plains


def test_migration_by_one_update():
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "users.db")
        plains = migration_table(path)
        db = connect(path)
        db.execute("UPDATE users SET email = tarquel_decrypt(email, :key, :iv)", {"key": KEY, "iv": IV})
        db.commit()
        assert [r[0] for r in db.execute("SELECT email FROM users ORDER BY id")] == plains
        db.close()


def test_finding_bad_rows():
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "users.db")
        bad = {3, 500, 9999}
        migration_table(path, bad=bad)
        db = connect(path)
        found = db.execute("SELECT id FROM users WHERE tarquel_try_decrypt(email, :key, :iv) IS NULL",
                           {"key": KEY, "iv": IV}).fetchall()
        assert {r[0] for r in found} == bad
        with pytest.raises(sqlite3.OperationalError, match="^Tarquel: Error converting from Base64"):
            db.execute("UPDATE users SET email = tarquel_decrypt(email, :key, :iv)", {"key": KEY, "iv": IV})
        db.rollback()
        assert db.execute("SELECT count(*) FROM users WHERE email LIKE '%@example.org'").fetchone()[0] == 0
        db.close()


def shell(db_path, script):
    return subprocess.run([SHELL, "-bail", "-batch", db_path], input=script, capture_output=True, text=True)


def test_shell_cases_equal_the_library():
    # every encrypting and decrypting case of the table whose arguments are
    # text or blob, through the shell as hexadecimal literals
    lit = lambda v: "NULL" if v is None else ("'" + v + "'" if isinstance(v, str) else f"x'{v.hex()}'")
    picked = [(a, w) for a, w in zip(SQL_CASES, EXPECTED)
              if w[0] == "OK" and all(not isinstance(x, (int, float)) for x in a[1:])]
    script = f".load {os.path.splitext(MODULE)[0]}\n.mode list\n" + "".join(
        f"SELECT quote(CAST({a[0]}({', '.join(lit(x) for x in a[1:])}) AS BLOB));\n" for a, _ in picked)
    r = shell(":memory:", script)
    assert r.returncode == 0, r.stderr
    got = r.stdout.splitlines()
    assert len(got) == len(picked)
    for line, (args, (_, value)) in zip(got, picked):
        assert line == ("NULL" if value is None else f"X'{value.hex().upper()}'"), args[0]


def test_shell_errors_and_migration_with_parameters():
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "users.db")
        plains = migration_table(path)
        load = f".load {MODULE}\n"
        r = shell(path, load + "SELECT tarquel_decrypt(email, 'wrong key', 'x') FROM users;\n")
        assert r.returncode != 0
        assert "Tarquel: Input not valid - bad padding" in r.stderr
        # the key from a parameter, not in the statement
        r = shell(path, load + f".parameter set :key x'{KEY.hex()}'\n.parameter set :iv '{IV.decode()}'\n"
                  "UPDATE users SET email = tarquel_decrypt(email, :key, :iv);\n")
        assert r.returncode == 0, r.stderr
        conn = sqlite3.connect(path)
        conn.text_factory = bytes
        assert [r[0] for r in conn.execute("SELECT email FROM users ORDER BY id")] == plains
        conn.close()


def test_loads_after_install():
    with tempfile.TemporaryDirectory() as d:
        env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}  # cmake needs no sanitizer runtime
        subprocess.run([os.environ["CMAKE_COMMAND"], "--install", os.environ["TARQUEL_BINARY_DIR"], "--prefix", d,
                        "--component", "Runtime"], check=True, capture_output=True, env=env, timeout=300)
        libdir = os.environ.get("TARQUEL_INSTALL_LIBDIR", "lib")
        module = os.path.join(d, libdir, "sqlite3", os.path.basename(MODULE))
        r = shell(":memory:", f".load {module}\nSELECT tarquel_decrypt(tarquel_encrypt('ok', 'k', 'iv'), 'k', 'iv');\n")
        assert (r.returncode, r.stdout) == (0, "ok\n"), r.stderr


def test_any_argument_of_any_type_gives_a_value_or_an_error(db):
    # every function, every argument count, every argument of every type:
    # a result or an SQL error carrying a message, never a crash (the
    # sanitizer build runs this too)
    values = [None, 0, -1, 2.5, "", "cbc", "LAX", "MK7X==", "k" * 57, b"", b"\0" * 8, bytes(range(256)),
              "Grüße"]
    functions = [("tarquel_encrypt", 3, 4), ("tarquel_encrypt_raw", 3, 4), ("tarquel_decrypt", 3, 5),
                 ("tarquel_decrypt_raw", 3, 5), ("tarquel_try_decrypt", 3, 5), ("tarquel_try_decrypt_raw", 3, 5),
                 ("tarquel_mac", 3, 3), ("tarquel_encode", 1, 1), ("tarquel_decode", 1, 1)]
    base = [b"data to encrypt!", KEY, IV, "cbc", "strict"]
    count = 0
    for func, lo, hi in functions:
        for n in range(lo, hi + 1):
            for pos in range(n):
                for v in values:
                    args = base[:n]
                    args[pos] = v
                    kind, value = call(db, func, *args)
                    assert kind == "OK" or value.startswith("Tarquel: "), (func, args, value)
                    count += 1
    assert count > 500
