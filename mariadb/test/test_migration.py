"""A column of 100,000 values encrypted elsewhere (python3-cryptography)
and decrypted in place by one UPDATE inside a transaction: one bad row
stops it and the transaction leaves the column as it was; the try form
finds the bad rows; after them the migration goes through."""

import os
import sys

import pytest

from conftest import connect, scalar

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "postgres", "test"))
import make_cases as mc  # noqa: E402

ROWS = 100_000
KEY, IV = b"a secret key", b"initvect"


def plain(i):
    return ("user%06d@example.com" % i if i % 10 else "usér%06d@exämple.com ✓" % i).encode()


@pytest.fixture(scope="module")
def legacy():
    conn = connect(autocommit=False)
    cipher = mc._cipher(KEY, "cbc", IV)
    with conn.cursor() as cur:
        cur.execute("DROP TABLE IF EXISTS legacy_users")
        cur.execute("CREATE TABLE legacy_users (id INT PRIMARY KEY, email VARBINARY(255) NOT NULL, "
                    "expected VARBINARY(255) NOT NULL) ENGINE=InnoDB")
        batch = []
        for i in range(1, ROWS + 1):
            p = plain(i)
            enc = cipher.encryptor()
            batch.append((i, mc.encode(enc.update(mc.pad(p)) + enc.finalize()), p))
            if len(batch) == 5000:
                cur.executemany("INSERT INTO legacy_users VALUES (%s, %s, %s)", batch)
                batch = []
    conn.commit()
    yield conn
    conn.close()


def counts(conn):
    with conn.cursor() as cur:
        cur.execute("SELECT count(*), sum(email = expected) FROM legacy_users")
        rows, equal = cur.fetchone()
    conn.commit()
    return rows, int(equal or 0)


def test_migration_rolls_back_whole_then_goes_through(legacy):
    conn = legacy
    assert counts(conn) == (ROWS, 0)
    with conn.cursor() as cur:
        cur.execute("INSERT INTO legacy_users VALUES (%s, %s, %s), (%s, %s, %s)",
                    (ROWS + 1, b"not=printable", b"x", ROWS + 2, b"MK7XN4Ja", b"y"))
    conn.commit()

    migrate = "UPDATE legacy_users SET email = tarquel_decrypt(email, %s, %s)"
    with conn.cursor() as cur:
        conn.begin()
        with pytest.raises(Exception) as e:
            cur.execute(migrate, (KEY, IV))
        assert e.value.args[1] in ("Tarquel: Error converting from Base64 - invalid character",
                                   "Tarquel: Input not valid - bad padding")
        conn.rollback()
    assert counts(conn) == (ROWS + 2, 0)

    with conn.cursor() as cur:
        cur.execute("SELECT id FROM legacy_users WHERE tarquel_try_decrypt(email, %s, %s) IS NULL ORDER BY id",
                    (KEY, IV))
        assert [r[0] for r in cur.fetchall()] == [ROWS + 1, ROWS + 2]
        cur.execute("DELETE FROM legacy_users WHERE id > %s", (ROWS,))
        conn.commit()
        conn.begin()
        assert cur.execute(migrate, (KEY, IV)) == ROWS
        cur.execute("SELECT count(*) FROM legacy_users WHERE email LIKE _binary'%✓'")
        assert cur.fetchone()[0] == ROWS // 10
    conn.commit()
    assert counts(conn) == (ROWS, ROWS)


def test_wrong_key_stops_migration(legacy):
    """The column (now plaintext) encrypted back by one UPDATE, then a
    migration with a wrong key: every row refused, nothing changed."""
    conn = legacy
    with conn.cursor() as cur:
        conn.begin()
        cur.execute("UPDATE legacy_users SET email = tarquel_encrypt(email, %s, %s)", (KEY, IV))
        conn.commit()
        assert scalar(conn, "SELECT count(*) FROM legacy_users WHERE email = expected") == 0
        conn.begin()
        with pytest.raises(Exception) as e:
            cur.execute("UPDATE legacy_users SET email = tarquel_decrypt(email, %s, %s)", (b"wrong key", IV))
        assert e.value.args[1] == "Tarquel: Input not valid - bad padding"
        conn.rollback()
        cur.execute("SELECT email, expected FROM legacy_users WHERE id IN (1, 10, 99999)")
        for email, expected in cur.fetchall():
            dec = mc._cipher(KEY, "cbc", IV).decryptor()
            raw = dec.update(mc.decode(email.decode())) + dec.finalize()
            assert raw[:-raw[-1]] == expected
    conn.commit()
