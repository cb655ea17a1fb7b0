"""tarquel_decrypt returns TEXT only when the plaintext is UTF-8 without NUL,
as PostgreSQL's text type has it; anything else is an SQL error, NULL from
tarquel_try_decrypt, and the _raw forms give the bytes as a BLOB."""

import random
import sqlite3

import pytest

from test_sqlite import IV, KEY, NOT_TEXT, connect


def token(db, plain, iv=IV):
    return db.execute("SELECT tarquel_encrypt(?, ?, ?)", (plain, KEY, iv)).fetchone()[0]


@pytest.mark.parametrize("plain", [b"\xff\xfe\xfd", b"a\0b", "Grüße".encode("latin-1"), b"\xed\xa0\x80"])
def test_bytes_that_are_not_text(plain):
    db = connect()
    t = token(db, plain)
    with pytest.raises(sqlite3.OperationalError, match="^" + NOT_TEXT.replace("(", r"\(").replace(")", r"\)")):
        db.execute("SELECT length(tarquel_decrypt(?, ?, ?))", (t, KEY, IV)).fetchone()
    assert db.execute("SELECT tarquel_try_decrypt(?, ?, ?)", (t, KEY, IV)).fetchone()[0] is None
    raw = db.execute("SELECT tarquel_encrypt_raw(?, ?, ?)", (plain, KEY, IV)).fetchone()[0]
    got = db.execute("SELECT tarquel_decrypt_raw(?, ?, ?), typeof(tarquel_decrypt_raw(?, ?, ?))",
                     (raw, KEY, IV, raw, KEY, IV)).fetchone()
    assert got == (plain, b"blob")  # text_factory is bytes


def test_text_comes_back_as_text():
    db = connect()
    db.text_factory = str  # as applications fetch it: a value that is not UTF-8 would fail here
    for plain in ["Zoë – €42", "", "alice@example.org"]:
        t = db.execute("SELECT tarquel_encrypt(?, ?, ?)", (plain, KEY, IV)).fetchone()[0]
        row = db.execute("SELECT tarquel_decrypt(?, ?, ?), length(tarquel_decrypt(?, ?, ?))",
                         (t, KEY, IV, t, KEY, IV)).fetchone()
        assert row == (plain, len(plain))


def test_update_with_a_wrong_iv_stores_nothing():
    db = connect()
    db.execute("CREATE TABLE users(id INTEGER PRIMARY KEY, email TEXT)")
    emails = [f"user{i}.someone@example.org" for i in range(200)]
    db.executemany("INSERT INTO users(email) VALUES (tarquel_encrypt(?, ?, ?))", [(e, KEY, IV) for e in emails])
    db.commit()
    before = db.execute("SELECT email FROM users ORDER BY id").fetchall()
    rng = random.Random(5)
    caught = 0
    for _ in range(20):
        wrong = rng.getrandbits(64).to_bytes(8, "big")
        try:
            db.execute("UPDATE users SET email = tarquel_decrypt(email, ?, ?)", (KEY, wrong))
        except sqlite3.OperationalError as error:
            assert str(error) == NOT_TEXT
            caught += 1
        db.rollback()
    # 200 rows: one row that is not text stops the statement.
    assert caught == 20
    assert db.execute("SELECT email FROM users ORDER BY id").fetchall() == before
