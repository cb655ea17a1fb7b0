"""Keys by name from the server's key file (written by
scripts/mariadb-test.sh into the data directory):

    test_cbc      cbc  'named key 1'    IV 'initvect'   PUBLIC
    test_ecb      ecb  'named ecb'      no IV           PUBLIC
    test_private  cfb  'private key 2'  IV 'privat IV'  reader,migrator
    legacy        cbc  (never sent)     IV 'legacyIV'   migrator

The accounts are checked against the user part of CURRENT_USER(), which the
server itself tells the functions. The key file is read by each statement,
so a rewritten file takes effect at once."""

import os
import shutil
import sys

import pymysql
import pytest

from conftest import connect, scalar

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "postgres", "test"))
import make_cases as mc  # noqa: E402

KEY_FILE = os.environ.get("TARQUEL_KEY_FILE", "")
LEGACY_KEY, LEGACY_IV = b"Legacy-Migration-Key-7f3a", b"legacyIV"
ACCOUNTS = {"reader": "reader-pw", "outsider": "outsider-pw", "migrator": "migrator-pw"}


def encrypt_text(plain, key, iv, mode="cbc"):
    return mc.encode(mc.encrypt(plain, key, iv, mode))


def error_of(conn, sql, args=None):
    with conn.cursor() as cur, pytest.raises(pymysql.err.MySQLError) as e:
        cur.execute(sql, args)
        cur.fetchall()
    return e.value.args[1]


@pytest.fixture(scope="module", autouse=True)
def accounts():
    conn = connect()
    with conn.cursor() as cur:
        for user, password in ACCOUNTS.items():
            cur.execute("CREATE OR REPLACE USER %s@'localhost' IDENTIFIED BY %s", (user, password))
            cur.execute("GRANT ALL ON tarquel_test.* TO %s@'localhost'", (user,))
    conn.close()


def as_user(user):
    return connect(user=user, password=ACCOUNTS[user])


@pytest.mark.parametrize("by_name, by_value", [
    ("tarquel_encrypt('alice@example.org', tarquel_key('test_cbc'))",
     "tarquel_encrypt('alice@example.org', 'named key 1', 'initvect')"),
    ("tarquel_encrypt_raw('alice', tarquel_key('test_ecb'))", "tarquel_encrypt_raw('alice', 'named ecb', NULL, 'ecb')"),
    ("tarquel_mac('data', tarquel_key('test_cbc'))", "tarquel_mac('data', 'named key 1', 'initvect')"),
    ("tarquel_encrypt('x', tarquel_key('test_cbc'), 'other iv')", "tarquel_encrypt('x', 'named key 1', 'other iv')"),
    ("tarquel_encrypt('x', tarquel_key('test_cbc'), NULL, 'OFB')",
     "tarquel_encrypt('x', 'named key 1', 'initvect', 'ofb')"),
    ("tarquel_encrypt('x', tarquel_key('test_ecb'), 'an iv', 'cbc')", "tarquel_encrypt('x', 'named ecb', 'an iv')"),
    ("tarquel_decrypt(tarquel_encrypt('Grüße', 'named key 1', 'initvect'), tarquel_key('test_cbc'))",
     "_utf8mb4'Grüße'"),
    ("tarquel_decrypt_raw(tarquel_encrypt_raw('x', 'named key 1', 'initvect'), tarquel_key('test_cbc'), NULL, NULL,"
     " 'lax')", "'x'"),
    ("tarquel_encrypt(NULL, tarquel_key('test_cbc'))", "NULL"),
    ("tarquel_try_decrypt('not=printable', tarquel_key('test_cbc'))", "NULL"),
])
def test_by_name_equals_by_value(db, by_name, by_value):
    with db.cursor() as cur:
        cur.execute("SELECT %s, %s" % (by_name, by_value))
        a, b = cur.fetchone()
    assert (a.encode() if isinstance(a, str) else a) == (b.encode() if isinstance(b, str) else b)


def test_by_name_against_the_oracle(db):
    got = scalar(db, "SELECT tarquel_encrypt('alice@example.org', tarquel_key('test_cbc'))")
    assert got == encrypt_text(b"alice@example.org", b"named key 1", b"initvect").encode()


@pytest.mark.parametrize("sql, message", [
    ("SELECT tarquel_decrypt('abc', tarquel_key('nope'))", 'Tarquel: Unknown key "nope"'),
    ("SELECT tarquel_key('two words')", "Tarquel: Key name must be 1 to 63 letters, digits, '_', '-' or '.'"),
    ("SELECT tarquel_key(NULL)", "Tarquel: Key name must be 1 to 63 letters, digits, '_', '-' or '.'"),
    ("SELECT tarquel_encrypt('x', tarquel_key('test_ecb'), NULL, 'cbc')", "Tarquel: IV not set"),
    ("SELECT tarquel_encrypt('x', tarquel_key('test_cbc'), NULL, 'xts')",
     "Tarquel: Unknown cipher mode - use 'ecb', 'cbc', 'cfb' or 'ofb'"),
    ("SELECT tarquel_decrypt(tarquel_encrypt('x', 'a wrong key', 'initvect'), tarquel_key('test_cbc'))",
     "Tarquel: Input not valid - bad padding"),
    ("SELECT tarquel_mac('x', tarquel_key('test_private'))", 'Tarquel: Permission denied for key "test_private"'),
])
def test_failures(db, sql, message):
    assert error_of(db, sql) == message


def test_accounts_listed_may_use_a_key_and_others_are_refused():
    expected = encrypt_text(b"x", b"private key 2", b"privat IV", "cfb").encode()
    for user in ("reader", "migrator"):
        conn = as_user(user)
        assert scalar(conn, "SELECT tarquel_encrypt('x', tarquel_key('test_private'))") == expected
        conn.close()
    conn = as_user("outsider")
    assert error_of(conn, "SELECT tarquel_encrypt('x', tarquel_key('test_private'))") == \
        'Tarquel: Permission denied for key "test_private"'
    # PUBLIC keys serve everyone.
    assert scalar(conn, "SELECT tarquel_mac('x', tarquel_key('test_cbc'))") == \
        mc.mac(b"x", b"named key 1", b"initvect")
    conn.close()


def test_the_user_cannot_be_claimed():
    """No argument carries the user: the server's own account of the running
    statement decides. A stored function of SQL SECURITY DEFINER runs as its
    definer, so it can hand one use of a key to other accounts; a view, of
    either kind, is checked as the account that reads it."""
    root = connect()
    with root.cursor() as cur:
        cur.execute("SET GLOBAL log_bin_trust_function_creators = 1")
    root.close()
    conn = as_user("reader")
    with conn.cursor() as cur:
        cur.execute("CREATE OR REPLACE TABLE secrets (id INT, ct VARBINARY(64))")
        cur.execute("INSERT INTO secrets VALUES (1, tarquel_encrypt('ada@example.org', tarquel_key('test_private')))")
        cur.execute("CREATE OR REPLACE SQL SECURITY DEFINER VIEW secrets_definer AS "
                    "SELECT id, tarquel_decrypt(ct, tarquel_key('test_private')) AS email FROM secrets")
        cur.execute("CREATE OR REPLACE FUNCTION email_of(i INT) RETURNS VARBINARY(64) SQL SECURITY DEFINER "
                    "RETURN (SELECT tarquel_decrypt(ct, tarquel_key('test_private')) FROM secrets WHERE id = i)")
        cur.execute("CREATE OR REPLACE FUNCTION email_invoker(i INT) RETURNS VARBINARY(64) SQL SECURITY INVOKER "
                    "RETURN (SELECT tarquel_decrypt(ct, tarquel_key('test_private')) FROM secrets WHERE id = i)")
    assert scalar(conn, "SELECT email FROM secrets_definer") == b"ada@example.org"
    conn.close()
    denied = 'Tarquel: Permission denied for key "test_private"'
    outsider = as_user("outsider")
    assert scalar(outsider, "SELECT email_of(1)") == b"ada@example.org"
    assert error_of(outsider, "SELECT email_invoker(1)") == denied
    assert error_of(outsider, "SELECT email FROM secrets_definer") == denied
    # An extra argument naming another account is refused as such.
    assert "usage" in error_of(outsider, "SELECT tarquel_decrypt('x', tarquel_key('test_private'), NULL, NULL, "
                                         "'strict', 'reader')")
    outsider.close()


@pytest.fixture
def key_file_restored():
    saved = KEY_FILE + ".saved"
    shutil.copy2(KEY_FILE, saved)
    stat = os.stat(KEY_FILE)
    yield
    shutil.copy2(saved, KEY_FILE)
    os.chown(KEY_FILE, stat.st_uid, stat.st_gid)
    os.chmod(KEY_FILE, 0o600)
    os.remove(saved)


def test_key_file_rules_and_rotation(db, key_file_restored):
    os.chmod(KEY_FILE, 0o640)
    assert error_of(db, "SELECT tarquel_mac('x', tarquel_key('test_cbc'))") == \
        "Tarquel: Key file refused - group or other users have access"
    os.chmod(KEY_FILE, 0o600)
    owner = os.stat(KEY_FILE).st_uid
    if os.geteuid() == 0 and owner != 0:
        os.chown(KEY_FILE, 0, 0)
        # Closed to the server's user: it cannot even open the file.
        assert error_of(db, "SELECT tarquel_mac('x', tarquel_key('test_cbc'))") == \
            "Tarquel: Key file could not be read"
        os.chown(KEY_FILE, owner, -1)
    # A rotated key takes effect with the next statement.
    with open(KEY_FILE) as f:
        lines = f.read().replace("test_ecb ecb %s" % b"named ecb".hex(), "test_ecb ecb %s" % b"rotated".hex())
    with open(KEY_FILE, "w") as f:
        f.write(lines)
    assert scalar(db, "SELECT tarquel_encrypt('x', tarquel_key('test_ecb'))") == \
        encrypt_text(b"x", b"rotated", b"", "ecb").encode()
    with open(KEY_FILE, "a") as f:
        f.write("broken cbc zz 00 PUBLIC\n")
    message = error_of(db, "SELECT tarquel_encrypt('x', tarquel_key('test_ecb'))")
    assert message.startswith("Tarquel: Key file line ") and message.endswith("bad key hex")


def log_files():
    root = os.environ["MD_TMP"]
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.realpath(path) != os.path.realpath(KEY_FILE) and not path.endswith(".saved") \
                    and os.path.isfile(path) and not name.endswith(".sock"):
                yield path


def test_migration_by_name_leaves_no_key_bytes():
    """10,000 rows decrypted in place by name, as the only account allowed;
    then the general and slow query logs, the binary log, the error log and
    every file of the server's folder (but the key file itself) are
    searched for the key: its bytes, its hexadecimal in either case and its
    printable form."""
    rows = [(i, encrypt_text(("user%05d@example.com" % i).encode(), LEGACY_KEY, LEGACY_IV),
             ("user%05d@example.com" % i).encode()) for i in range(1, 10001)]
    conn = as_user("migrator")
    conn.autocommit(False)
    with conn.cursor() as cur:
        cur.execute("CREATE OR REPLACE TABLE named_migration (id INT PRIMARY KEY, email VARBINARY(255), "
                    "expected VARBINARY(255)) ENGINE=InnoDB")
        cur.executemany("INSERT INTO named_migration VALUES (%s, %s, %s)", rows)
        conn.commit()
        conn.begin()
        assert cur.execute("UPDATE named_migration SET email = tarquel_decrypt(email, tarquel_key('legacy'))") == 10000
        conn.commit()
        cur.execute("SELECT count(*) FROM named_migration WHERE email = expected")
        assert cur.fetchone()[0] == 10000
    conn.close()
    outsider = as_user("outsider")
    assert error_of(outsider, "SELECT tarquel_encrypt('x', tarquel_key('legacy'))") == \
        'Tarquel: Permission denied for key "legacy"'
    outsider.close()

    db = connect()
    with db.cursor() as cur:
        cur.execute("FLUSH LOGS")
        cur.execute("SELECT @@general_log, @@slow_query_log, @@long_query_time, @@log_bin")
        assert cur.fetchone() == (1, 1, 0.0, 1)
    db.close()
    patterns = [LEGACY_KEY, LEGACY_KEY.hex().encode(), LEGACY_KEY.hex().upper().encode(),
                mc.encode(LEGACY_KEY).encode(), LEGACY_KEY[:12]]
    searched, found = [], []
    for path in log_files():
        with open(path, "rb") as f:
            data = f.read()
        searched.append(os.path.basename(path))
        found += [(path, p) for p in patterns if p in data]
    assert {"general.log", "slow.log", "server.log"} <= set(searched)
    assert any(name.startswith("binlog.") for name in searched)
    # The logs did record the migration statement itself.
    with open(os.path.join(os.environ["MD_TMP"], "general.log"), "rb") as f:
        assert b"tarquel_key('legacy')" in f.read()
    assert found == []
