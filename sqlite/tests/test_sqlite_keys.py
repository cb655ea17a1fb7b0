"""Keys by name in the SQLite extension: tarquel_register_key keeps a key in
the connection, tarquel_key('NAME') refers to it. Results are held against
the value forms and python3-cryptography's Blowfish; a database file with a
view and a generated column defined by key name is searched for the key."""

import os
import sqlite3
import sys
import tempfile

import pytest

from test_sqlite import connect

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "python", "tests"))
import oracle  # noqa: E402  (python3-cryptography's Blowfish)

KEY = b"Named-Key-7f3a9c!"
IV = b"IV-4e1b2"
OTHER_IV = b"otherIV8"
UNKNOWN = 'Tarquel: Unknown key "nope"'
WRONG = oracle.encrypt_string(b"a wrong key", "cbc", b"x", iv=IV)  # its padding is bad under KEY
BAD_NAME = "Tarquel: Key name must be 1 to 63 letters, digits, '_', '-' or '.'"


@pytest.fixture
def db():
    d = connect()
    for mode in oracle.MODES:
        d.execute("SELECT tarquel_register_key(?, ?, ?, ?)", (mode, KEY, IV, mode))
    yield d
    d.close()


def one(d, sql, *args):
    return d.execute(sql, args).fetchone()[0]


def is_text(data):
    try:
        data.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return b"\0" not in data


@pytest.mark.parametrize("mode", oracle.MODES)
def test_by_name_equals_the_oracle_and_the_value_form(db, mode):
    for plain in [b"", b"a", b"12345678", "Grüße €".encode(), bytes(range(256))]:
        raw = one(db, "SELECT tarquel_encrypt_raw(?, tarquel_key(?))", plain, mode)
        iv = None if mode == "ecb" else IV
        expected = oracle.encryptor(KEY, mode, IV).update(oracle.pad(plain)) if plain else b""
        assert raw == expected
        assert one(db, "SELECT tarquel_encrypt_raw(?, ?, ?, ?)", plain, KEY, iv, mode) == raw
        text = one(db, "SELECT tarquel_encrypt(?, tarquel_key(?))", plain, mode)
        assert text == oracle.encrypt_string(KEY, mode, plain, iv=IV).encode()
        assert one(db, "SELECT tarquel_decrypt_raw(?, tarquel_key(?))", raw, mode) == plain
        if is_text(plain):
            assert one(db, "SELECT tarquel_decrypt(?, tarquel_key(?))", text, mode) == plain
            assert one(db, "SELECT tarquel_try_decrypt(?, tarquel_key(?))", text, mode) == plain
        else:
            # TEXT only for UTF-8 without NUL, by name as by value.
            with pytest.raises(sqlite3.OperationalError, match="not UTF-8 text"):
                one(db, "SELECT tarquel_decrypt(?, tarquel_key(?))", text, mode)
            assert one(db, "SELECT tarquel_try_decrypt(?, tarquel_key(?))", text, mode) is None
        assert one(db, "SELECT tarquel_try_decrypt_raw(?, tarquel_key(?))", raw, mode) == plain


def test_iv_and_mode_given_override_the_keys(db):
    plain = b"alice@example.org"
    cases = [
        ("SELECT tarquel_encrypt_raw(?, tarquel_key('cbc'), ?)", (plain, OTHER_IV), "cbc", OTHER_IV),
        ("SELECT tarquel_encrypt_raw(?, tarquel_key('cbc'), NULL, 'ofb')", (plain,), "ofb", IV),
        ("SELECT tarquel_encrypt_raw(?, tarquel_key('ecb'), ?, 'cfb')", (plain, OTHER_IV), "cfb", OTHER_IV),
        ("SELECT tarquel_encrypt_raw(?, tarquel_key('ofb'), ?, 'CBC')", (plain, OTHER_IV), "cbc", OTHER_IV),
    ]
    for sql, args, mode, iv in cases:
        assert db.execute(sql, args).fetchone()[0] == oracle.encryptor(KEY, mode, iv).update(oracle.pad(plain)), sql
    # The MAC is CBC from the key's IV, whatever the key's mode.
    mac = oracle.encryptor(KEY, "cbc", IV).update(oracle.pad(plain))[-8:].hex().upper()
    for mode in oracle.MODES[1:]:
        assert one(db, "SELECT tarquel_mac(?, tarquel_key(?))", plain, mode).decode() == mac
    assert one(db, "SELECT tarquel_mac(?, tarquel_key('cbc'), ?)", plain, IV) == one(
        db, "SELECT tarquel_mac(?, ?, ?)", plain, KEY, IV)
    # A padding word after a NULL mode: the key's mode, lax padding.
    ct = one(db, "SELECT tarquel_encrypt(?, tarquel_key('cfb'))", plain)
    assert one(db, "SELECT tarquel_decrypt(?, tarquel_key('cfb'), NULL, NULL, 'lax')", ct) == plain


def test_failures(db):
    cases = [
        ("SELECT tarquel_decrypt('abc', tarquel_key('nope'))", UNKNOWN),
        ("SELECT tarquel_encrypt(NULL, tarquel_key('nope'))", UNKNOWN),  # same on every row, NULL too
        ("SELECT tarquel_mac('x', tarquel_key('nope'), 'iv')", UNKNOWN),
        ("SELECT tarquel_key('bad name')", BAD_NAME),
        ("SELECT tarquel_key('')", BAD_NAME),
        ("SELECT tarquel_key(x'00')", BAD_NAME),
        ("SELECT tarquel_key(" + "'" + "n" * 64 + "')", BAD_NAME),
        ("SELECT tarquel_register_key('bad/name', 'k', 'iv')", BAD_NAME),
        ("SELECT tarquel_register_key('k', x'', 'iv')", "Tarquel: Key must be between 1 and 56 bytes"),
        ("SELECT tarquel_register_key('k', zeroblob(57), 'iv')", "Tarquel: Key must be between 1 and 56 bytes"),
        ("SELECT tarquel_register_key('k', NULL, 'iv')", "Tarquel: Key must be text or blob"),
        ("SELECT tarquel_register_key('k', 'key', 4.5)", "Tarquel: IV must be text, blob or NULL"),
        ("SELECT tarquel_register_key('k', 'key', NULL)", "Tarquel: IV not set"),
        ("SELECT tarquel_register_key('k', 'key', 'iv', 'xts')",
         "Tarquel: Unknown cipher mode - use 'ecb', 'cbc', 'cfb' or 'ofb'"),
        ("SELECT tarquel_encrypt('x', tarquel_key('cbc'), NULL, 'xts')",
         "Tarquel: Unknown cipher mode - use 'ecb', 'cbc', 'cfb' or 'ofb'"),
        ("SELECT tarquel_decrypt('x', tarquel_key('cbc'), NULL, NULL, 'loose')",
         "Tarquel: Unknown padding - use 'strict' or 'lax'"),
        ("SELECT tarquel_decrypt('" + WRONG + "', tarquel_key('cbc'))", "Tarquel: Input not valid - bad padding"),
        ("SELECT tarquel_encrypt('x', 'key')", "Tarquel: IV not set"),  # a value key needs its IV
    ]
    for sql, message in cases:
        with pytest.raises(sqlite3.OperationalError) as e:
            db.execute(sql).fetchall()
        assert str(e.value) == message, sql
    assert one(db, "SELECT tarquel_try_decrypt(?, tarquel_key('cbc'))", WRONG) is None


def test_registry_belongs_to_the_connection(db):
    # ECB needs no IV; registering again replaces; forgetting removes.
    assert one(db, "SELECT tarquel_register_key('plain', ?, NULL, 'ecb')", KEY) == 1
    assert one(db, "SELECT tarquel_encrypt_raw('x', tarquel_key('plain'))") == oracle.encryptor(
        KEY, "ecb").update(oracle.pad(b"x"))
    db.execute("SELECT tarquel_register_key('plain', 'other key', NULL, 'ecb')")
    assert one(db, "SELECT tarquel_encrypt_raw('x', tarquel_key('plain'))") == oracle.encryptor(
        b"other key", "ecb").update(oracle.pad(b"x"))
    assert one(db, "SELECT tarquel_forget_key('plain')") == 1
    assert one(db, "SELECT tarquel_forget_key('plain')") == 0
    with pytest.raises(sqlite3.OperationalError, match='Unknown key "plain"'):
        db.execute("SELECT tarquel_encrypt('x', tarquel_key('plain'))").fetchall()
    other = connect()
    with pytest.raises(sqlite3.OperationalError, match='Unknown key "cbc"'):
        other.execute("SELECT tarquel_encrypt('x', tarquel_key('cbc'))").fetchall()
    other.close()


def test_registering_is_refused_inside_a_schema(db):
    db.execute("CREATE VIEW sneaky AS SELECT tarquel_register_key('k', 'key', 'initvect') AS r")
    with pytest.raises(sqlite3.OperationalError, match="unsafe use of tarquel_register_key"):
        db.execute("SELECT * FROM sneaky").fetchall()


def test_a_schema_by_key_name_holds_no_key_byte():
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "people.db")
        d = connect(path)
        d.execute("SELECT tarquel_register_key('people', ?, ?, 'cbc')", (KEY, IV))
        d.executescript("""
            CREATE TABLE users (id INTEGER PRIMARY KEY, email TEXT,
                email_ct TEXT GENERATED ALWAYS AS (tarquel_encrypt(email, tarquel_key('people'))) STORED);
            CREATE TABLE legacy (id INTEGER PRIMARY KEY, email_ct TEXT);
            CREATE VIEW legacy_plain AS
                SELECT id, tarquel_decrypt(email_ct, tarquel_key('people')) AS email FROM legacy;
            CREATE INDEX users_ct ON users(email_ct);
        """)
        emails = [f"user{i}@example.org".encode() for i in range(200)]
        d.executemany("INSERT INTO users (email) VALUES (?)", [(e,) for e in emails])
        d.execute("INSERT INTO legacy (id, email_ct) SELECT id, email_ct FROM users")
        d.commit()
        assert [r[0] for r in d.execute("SELECT email FROM legacy_plain ORDER BY id")] == emails
        assert [r[0] for r in d.execute("SELECT email_ct FROM users ORDER BY id")] == [
            oracle.encrypt_string(KEY, "cbc", e, iv=IV).encode() for e in emails]
        d.close()

        # Another connection: a clear error until the key is registered.
        d = connect(path)
        with pytest.raises(sqlite3.OperationalError, match='Unknown key "people"'):
            d.execute("SELECT email FROM legacy_plain").fetchall()
        with pytest.raises(sqlite3.OperationalError, match='Unknown key "people"'):
            d.execute("INSERT INTO users (email) VALUES ('late@example.org')")
        d.execute("SELECT tarquel_register_key('people', ?, ?)", (KEY, IV))
        assert one(d, "SELECT count(*) FROM legacy_plain WHERE email LIKE 'user%'") == 200
        d.close()

        # The file holds no form of the key: bytes, hex either case, printable text.
        data = open(path, "rb").read()
        forms = [KEY, KEY.hex().encode(), KEY.hex().upper().encode(), oracle.encode(KEY).encode(),
                 KEY.decode().encode("utf-16-le")]
        for form in forms:
            assert form not in data, form
        assert b"tarquel_key('people')" in data  # the schema names the key instead
