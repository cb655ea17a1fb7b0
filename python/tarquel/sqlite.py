"""Keys by name for Tarquel's SQLite extension.

With the extension loaded into a connection, register_key keeps a key in
that connection's memory (wiped when the connection closes), passing the
key and IV as statement parameters so that they never appear in SQL text;
tarquel_key('NAME') then stands for it in every tarquel_ function, in
queries, views and generated columns alike:

    conn.enable_load_extension(True)
    conn.load_extension("/usr/lib/x86_64-linux-gnu/sqlite3/tarquel")
    tarquel.sqlite.register_key(conn, "legacy", key, iv)
    conn.execute("UPDATE users SET email = tarquel_decrypt(email, tarquel_key('legacy'))")
"""

from __future__ import annotations

import sqlite3
from typing import Optional, Union

Bytes = Union[bytes, bytearray, memoryview, str]

__all__ = ["register_key", "forget_key"]


def _value(b: Optional[Bytes]) -> Union[bytes, str, None]:
    if b is None or isinstance(b, (bytes, str)):
        return b
    return bytes(b)


def register_key(conn: sqlite3.Connection, name: str, key: Bytes, iv: Optional[Bytes], mode: str = "cbc") -> None:
    """Keeps `key` (1 to 56 bytes; str is taken as UTF-8) under `name` in
    the connection, with its IV (None only in ECB) and its mode ('ecb',
    'cbc', 'cfb' or 'ofb'); a key of the same name is replaced. Errors are
    the extension's, as sqlite3.OperationalError; none holds the key."""
    conn.execute("SELECT tarquel_register_key(?, ?, ?, ?)", (name, _value(key), _value(iv), mode)).fetchall()


def forget_key(conn: sqlite3.Connection, name: str) -> bool:
    """Wipes and forgets the key called `name`; False if there was none."""
    return bool(conn.execute("SELECT tarquel_forget_key(?)", (name,)).fetchone()[0])
