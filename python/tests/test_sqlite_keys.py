"""tarquel.sqlite: keys registered by name in a connection that loaded the
SQLite extension, held against python3-cryptography's Blowfish."""

import os
import sqlite3

import pytest

import oracle
from tarquel import sqlite as tsqlite

MODULE = os.path.join(os.environ.get("TARQUEL_BINARY_DIR", ""), "sqlite", "tarquel.so")
KEY = b"py-named-key-0451"
IV = b"pyIV1234"


@pytest.fixture
def conn():
    if not os.path.exists(MODULE):
        pytest.skip("the SQLite extension is not built")
    c = sqlite3.connect(":memory:")
    c.enable_load_extension(True)
    c.load_extension(os.path.splitext(MODULE)[0])
    c.enable_load_extension(False)
    yield c
    c.close()


@pytest.mark.parametrize("key,iv", [(KEY, IV), (bytearray(KEY), memoryview(IV)), (KEY.decode(), IV.decode())])
@pytest.mark.parametrize("mode", oracle.MODES)
def test_register_key_then_use_by_name(conn, mode, key, iv):
    tsqlite.register_key(conn, "k1", key, iv, mode=mode)
    ct = conn.execute("SELECT tarquel_encrypt(?, tarquel_key('k1'))", (b"hello",)).fetchone()[0]
    assert ct == oracle.encrypt_string(KEY, mode, b"hello", iv=IV)
    assert conn.execute("SELECT tarquel_decrypt(?, tarquel_key('k1'))", (ct,)).fetchone()[0] == "hello"


def test_errors_and_forgetting(conn):
    with pytest.raises(sqlite3.OperationalError, match="^Tarquel: Key must be between 1 and 56 bytes$"):
        tsqlite.register_key(conn, "k", b"x" * 57, IV)
    with pytest.raises(sqlite3.OperationalError, match="^Tarquel: IV not set$"):
        tsqlite.register_key(conn, "k", KEY, None)
    with pytest.raises(sqlite3.OperationalError, match="^Tarquel: Key name must be"):
        tsqlite.register_key(conn, "two words", KEY, IV)
    tsqlite.register_key(conn, "e", KEY, None, mode="ecb")
    assert tsqlite.forget_key(conn, "e") is True
    assert tsqlite.forget_key(conn, "e") is False
    with pytest.raises(sqlite3.OperationalError, match='^Tarquel: Unknown key "e"$'):
        conn.execute("SELECT tarquel_encrypt('x', tarquel_key('e'))").fetchall()
