"""Keys by name on a real PostgreSQL server (scripts/pg-test.sh starts it with
every statement logged and pg_stat_statements loaded): a 10,000-row
migration by key name leaves no form of the key in the server log,
pg_stat_statements, pg_stat_activity, the catalogs or any file of the data
folder; a role without the grant is refused; a reloaded key file takes
effect at once, and one open to other users is refused with a log message.

Environment from scripts/pg-test.sh: PG_TMP, PG_OS_USER, PG_BINDIR,
TARQUEL_KEY_FILE, and PGHOST, PGPORT, PGUSER of the running server."""

import os
import pwd
import secrets
import subprocess
import sys
import time

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "python", "tests"))
import oracle  # noqa: E402  (python3-cryptography's Blowfish)

PG_TMP = os.environ["PG_TMP"]
BIN = os.environ["PG_BINDIR"]
KEY_FILE = os.environ["TARQUEL_KEY_FILE"]
OWNER = pwd.getpwnam(os.environ["PG_OS_USER"])
DB = "named_keys"

# Fresh keys on every run, so that any trace found can only be this run's.
KEY = ("Mig-" + secrets.token_urlsafe(24)).encode()
IV = secrets.token_bytes(8)
ROTATED = ("Rot-" + secrets.token_urlsafe(24)).encode()
DECOY = "Decoy-" + secrets.token_urlsafe(18)  # passed by value, as a control
ROWS = 10_000


def forms(key):
    """The forms a key could be found in: its bytes, hex, printable text."""
    return [key, key.hex().encode(), key.hex().upper().encode(), oracle.encode(key).encode(),
            ("\\x" + key.hex()).encode()]


def psql(sql, user=None, db=DB, stdin=None, check=True):
    args = [os.path.join(BIN, "psql"), "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-d", db]
    if user:
        args += ["-U", user]
    r = subprocess.run(args + ["-c", sql], input=stdin, capture_output=True, text=True)
    if check:
        assert r.returncode == 0, r.stderr
    return r


def write_keys(lines):
    """Replaces the key file as an operator rotates it: a new file owned by
    the server's user, mode 600, moved over the old one."""
    tmp = KEY_FILE + ".new"
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write("# NAME MODE KEYHEX IVHEX ROLES\n" + "".join(line + "\n" for line in lines))
    if os.geteuid() == 0:
        os.chown(tmp, OWNER.pw_uid, OWNER.pw_gid)
    os.replace(tmp, KEY_FILE)


class Connection:
    """One psql connection kept open, fed statement by statement."""

    def __init__(self):
        self.p = subprocess.Popen(
            [os.path.join(BIN, "psql"), "-X", "-q", "-A", "-t", "-d", DB],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

    def run(self, sql):
        self.p.stdin.write(sql + "\n\\echo __done__\n")
        self.p.stdin.flush()
        out = []
        for line in self.p.stdout:
            if line.strip() == "__done__":
                return "".join(out).strip()
            out.append(line)
        raise AssertionError("psql ended: " + "".join(out))

    def close(self):
        self.p.stdin.close()
        self.p.wait()


def until(check, tries=200):
    """Waits for a reload to reach the backends (bounded in count)."""
    for _ in range(tries):
        if check():
            return True
        time.sleep(0.05)
    return False


@pytest.fixture(scope="module")
def server():
    write_keys([f"migration cbc {KEY.hex()} {IV.hex()} migrator",
                f"old_only ecb {secrets.token_bytes(16).hex()} - PUBLIC"])
    assert psql("SELECT pg_reload_conf()", db="postgres").returncode == 0
    psql(f"DROP DATABASE IF EXISTS {DB}", db="postgres")
    psql(f"CREATE DATABASE {DB}", db="postgres")
    psql("CREATE EXTENSION tarquel; CREATE EXTENSION pg_stat_statements;"
         "CREATE ROLE migrator LOGIN; CREATE ROLE clerk LOGIN;"
         "CREATE TABLE legacy (id int PRIMARY KEY, email text NOT NULL, expected text NOT NULL);"
         "GRANT SELECT ON legacy TO clerk;")
    plains = [f"user{i}@example.org" + (" ✓" if i % 7 == 0 else "") for i in range(ROWS)]
    rows = "".join(f"{i}\t{oracle.encrypt_string(KEY, 'cbc', p.encode(), iv=IV)}\t{p}\n"
                   for i, p in enumerate(plains))
    psql("COPY legacy FROM STDIN", stdin=rows)
    conn = Connection()
    yield conn
    conn.close()


def test_migration_by_name_leaves_no_key_anywhere(server):
    out = server.run("BEGIN;"
                     "UPDATE legacy SET email = tarquel_decrypt(email, tarquel_key('migration'));"
                     "SELECT count(*) FILTER (WHERE email = expected) FROM legacy;"
                     "COMMIT;")
    assert out == str(ROWS)
    server.run("CREATE VIEW legacy_mac AS SELECT id, tarquel_mac(email, tarquel_key('migration')) AS mac FROM legacy;")
    # The control: a key passed by value does reach the log.
    psql(f"SELECT tarquel_encrypt('x', '{DECOY}'::text, 'iv'::text)")
    psql("SELECT pg_stat_clear_snapshot(); CHECKPOINT;", db="postgres")

    activity = psql("SELECT string_agg(coalesce(query, ''), E'\\n') FROM pg_stat_activity").stdout
    statements = psql("SELECT string_agg(query, E'\\n') FROM pg_stat_statements").stdout
    dump = subprocess.run([os.path.join(BIN, "pg_dump"), "--schema-only", "-d", DB], capture_output=True,
                          check=True).stdout
    catalog_text = psql("SELECT string_agg(definition, E'\\n') FROM pg_views WHERE schemaname = 'public'").stdout
    with open(os.path.join(PG_TMP, "server.log"), "rb") as f:
        log = f.read()

    # Each place holds the statements by name: what is searched is there.
    assert "tarquel_key('migration')" in activity
    assert "tarquel_key(" in statements
    assert b"'migration'::public.tarquel_key" in dump and "'migration'::tarquel_key" in catalog_text
    assert b"tarquel_key('migration')" in log and DECOY.encode() in log
    places = {"activity": activity.encode(), "statements": statements.encode(), "dump": dump,
              "views": catalog_text.encode(), "log": log}
    for name, data in places.items():
        for form in forms(KEY) + forms(IV):
            assert form not in data, (name, form)

    # Every file of the data folder: catalogs, WAL, statistics, query texts.
    searched = 0
    for folder, _, files in os.walk(os.path.join(PG_TMP, "data")):
        for name in files:
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError:
                continue
            searched += 1
            for form in forms(KEY):
                assert form not in data, (path, form)
    assert searched > 100


def test_a_role_without_the_grant_is_refused(server):
    r = psql("SELECT tarquel_decrypt(email, tarquel_key('migration')) FROM legacy LIMIT 1", user="clerk", check=False)
    assert r.returncode != 0
    assert 'ERROR:  Tarquel: Permission denied for key "migration"' in r.stderr
    assert psql("SELECT name || ' ' || mode FROM tarquel_keys() ORDER BY 1", user="clerk").stdout.split("\n")[0] \
        == "old_only ecb"
    psql("SELECT tarquel_encrypt('x', tarquel_key('migration'))", user="migrator")
    for form in forms(KEY):
        assert form.decode(errors="replace") not in r.stderr


def test_a_reloaded_key_file_takes_effect_and_the_old_key_is_gone(server):
    probe_old = oracle.encrypt_string(KEY, "cbc", b"probe", iv=IV)
    probe_new = oracle.encrypt_string(ROTATED, "cbc", b"probe", iv=IV)
    assert server.run("SELECT tarquel_encrypt('probe', tarquel_key('migration'));") == probe_old
    write_keys([f"migration cbc {ROTATED.hex()} {IV.hex()} PUBLIC", f"rotated ofb {ROTATED.hex()} {IV.hex()} PUBLIC"])
    psql("SELECT pg_reload_conf()", db="postgres")
    # The open connection and a new one both take the new file.
    assert until(lambda: server.run("SELECT count(*) FROM tarquel_keys() WHERE name = 'rotated';") == "1")
    assert server.run("SELECT tarquel_encrypt('probe', tarquel_key('migration'));") == probe_new
    assert until(lambda: psql("SELECT count(*) FROM tarquel_keys() WHERE name = 'rotated'").stdout.strip() == "1")
    assert psql("SELECT tarquel_encrypt('probe', tarquel_key('migration'))").stdout.strip() == probe_new
    r = psql("SELECT tarquel_encrypt('probe', tarquel_key('old_only'))", check=False)
    assert 'ERROR:  Tarquel: Unknown key "old_only"' in r.stderr
    # Data of the old key no longer decrypts under the name.
    r = psql(f"SELECT tarquel_decrypt('{probe_old}', tarquel_key('migration'))", check=False)
    assert r.returncode != 0 or r.stdout.strip() != "probe"


def test_a_key_file_open_to_others_is_refused_with_a_log_message(server):
    os.chmod(KEY_FILE, 0o640)
    try:
        psql("SELECT pg_reload_conf()", db="postgres")
        message = "Tarquel: Key file refused - group or other users have access"
        assert until(lambda: message in psql("SELECT * FROM tarquel_keys()", check=False).stderr)
        with open(os.path.join(PG_TMP, "server.log"), encoding="utf-8", errors="replace") as f:
            log = f.read()
        assert "ERROR:  " + message in log
        assert f'tarquel.key_file is "{KEY_FILE}"' in log  # the path, for the operator
    finally:
        os.chmod(KEY_FILE, 0o600)
        psql("SELECT pg_reload_conf()", db="postgres")
    assert until(lambda: psql("SELECT * FROM tarquel_keys()", check=False).returncode == 0)


def test_a_bad_line_is_reported_by_number_only(server):
    secret_hex = secrets.token_bytes(16).hex()
    write_keys(["# first", f"broken cbc {secret_hex}zz {IV.hex()} PUBLIC"])
    try:
        psql("SELECT pg_reload_conf()", db="postgres")
        want = "Tarquel: Key file line 3 - bad key hex"
        assert until(lambda: want in psql("SELECT * FROM tarquel_keys()", check=False).stderr)
        with open(os.path.join(PG_TMP, "server.log"), encoding="utf-8", errors="replace") as f:
            assert secret_hex not in f.read()
    finally:
        write_keys([f"migration cbc {ROTATED.hex()} {IV.hex()} PUBLIC"])
        psql("SELECT pg_reload_conf()", db="postgres")



# Each call site keeps the batch of the last row's key; the rows below change
# the name, IV and mode from row to row, and the key file between statements.
KEY_A = ("A-" + secrets.token_urlsafe(12)).encode()
KEY_A2 = ("A2-" + secrets.token_urlsafe(12)).encode()
KEY_B = ("B-" + secrets.token_urlsafe(20)).encode()
KEY_P = ("P-" + secrets.token_urlsafe(16)).encode()
IV_B = secrets.token_bytes(8)
# (name, plaintext, IV given or None, mode given or None)
MIXED = [("key_a", "first", None, None), ("key_a", "second", None, None), ("key_b", "third", None, None),
         ("key_a", "fourth", None, None), ("key_b", "fifth", secrets.token_bytes(8), None),
         ("key_b", "sixth", None, "cbc"), ("key_a", "seventh", secrets.token_bytes(8), "cfb"),
         ("key_a", "eighth", None, None), ("key_b", "ninth", None, None)]


def mixed_keys(key_a):
    return [f"key_a cbc {key_a.hex()} {IV.hex()} PUBLIC", f"key_b ofb {KEY_B.hex()} {IV_B.hex()} PUBLIC",
            f"key_p cbc {KEY_P.hex()} {IV.hex()} migrator"]


def expected_mixed(key_a):
    keys = {"key_a": (key_a, "cbc", IV), "key_b": (KEY_B, "ofb", IV_B)}
    out = []
    for name, plain, iv, mode in MIXED:
        key, key_mode, key_iv = keys[name]
        out.append(oracle.encrypt_string(key, mode or key_mode, plain.encode(), iv=iv or key_iv))
    return out


def reload_until_key(conn, key_a):
    """Reloads and waits until `conn` reads the file just written."""
    psql("SELECT pg_reload_conf()", db="postgres")
    probe = (f"SELECT tarquel_encrypt_raw(''::bytea, tarquel_key('key_a'), NULL, 'ecb') = "
             f"tarquel_encrypt_raw(''::bytea, '\\x{key_a.hex()}'::bytea, NULL::bytea, 'ecb');")
    assert until(lambda: conn.run(probe) == "t")


def copy_row(*fields):
    """A line of COPY's text format; None is NULL, bytes are bytea."""
    def field(v):
        if v is None:
            return "\\N"
        return "\\\\x" + v.hex() if isinstance(v, bytes) else str(v)
    return "\t".join(field(v) for v in fields) + "\n"


def test_names_changing_within_a_column_and_a_rotation_between_statements(server):
    write_keys(mixed_keys(KEY_A))
    reload_until_key(server, KEY_A)
    rows = "".join(copy_row(i, *row) for i, row in enumerate(MIXED))
    psql("DROP TABLE IF EXISTS mixed; CREATE TABLE mixed (id int, name text, plain text, iv bytea, mode text);")
    psql("COPY mixed FROM STDIN", stdin=rows)
    server.run("PREPARE enc AS SELECT string_agg(tarquel_encrypt(plain, tarquel_key(name), iv, mode), ',' ORDER BY id)"
               " FROM mixed;")
    server.run("PREPARE dec AS SELECT string_agg(tarquel_decrypt(ct, tarquel_key(name), iv, mode), ',' ORDER BY id)"
               " FROM (SELECT *, tarquel_encrypt(plain, tarquel_key(name), iv, mode) AS ct FROM mixed) m;")

    # Every row by its own key, IV and mode, whatever the row before used.
    assert server.run("EXECUTE enc;").split(",") == expected_mixed(KEY_A)
    assert server.run("EXECUTE dec;").split(",") == [plain for _, plain, _, _ in MIXED]
    # Good and bad values under changing names in one column: the try form
    # gives each good value's plaintext and NULL for each bad one.
    plain_rows = [(row, ct) for row, ct in zip(MIXED, expected_mixed(KEY_A)) if row[2] is None and row[3] is None]
    cases = [c for (name, _, _, _), ct in plain_rows for c in ((name, ct), (name, "not=printable"))]
    values = ",".join(f"({i}, '{name}', '{ct}')" for i, (name, ct) in enumerate(cases))
    got = server.run("SELECT string_agg(coalesce(tarquel_try_decrypt(ct, tarquel_key(n)), '-'), ',' ORDER BY i) "
                     f"FROM (VALUES {values}) v(i, n, ct);")
    assert got.split(",") == [c for (_, plain, _, _), _ in plain_rows for c in (plain, "-")]

    # PL/pgSQL keeps a simple expression's state, and with it the call
    # site's batch, from one statement to the next of a transaction; a reload
    # between them is read before the next statement.
    server.run("CREATE FUNCTION by_name(t text) RETURNS text LANGUAGE plpgsql AS "
               "$$ BEGIN RETURN tarquel_encrypt(t, tarquel_key('key_a')); END $$;")
    server.run("BEGIN;")
    try:
        assert server.run("SELECT by_name('probe');") == oracle.encrypt_string(KEY_A, "cbc", b"probe", iv=IV)

        # The same connection after the file is rotated: the new key, on every row.
        write_keys(mixed_keys(KEY_A2))
        reload_until_key(server, KEY_A2)
        assert server.run("SELECT by_name('probe');") == oracle.encrypt_string(KEY_A2, "cbc", b"probe", iv=IV)
    finally:
        server.run("ROLLBACK;")
    assert server.run("EXECUTE enc;").split(",") == expected_mixed(KEY_A2)
    assert server.run("EXECUTE dec;").split(",") == [plain for _, plain, _, _ in MIXED]
    server.run("DEALLOCATE enc; DEALLOCATE dec; DROP FUNCTION by_name;")


def test_a_refused_name_after_an_allowed_one_in_the_same_statement(server):
    write_keys(mixed_keys(KEY_A))
    reload_until_key(server, KEY_A)
    psql("DROP TABLE IF EXISTS names; CREATE TABLE names (id int, name text, plain text);"
         "INSERT INTO names VALUES (1, 'key_a', 'x'), (2, 'key_a', 'y'), (3, 'key_p', 'z'), (4, 'key_a', 'w');"
         "GRANT SELECT ON names TO clerk, migrator;")
    text = "SELECT string_agg(tarquel_encrypt(plain, tarquel_key(name)), ',' ORDER BY id) FROM names"
    raw = "SELECT string_agg(encode(tarquel_encrypt_raw(plain, tarquel_key(name)), 'hex'), ',' ORDER BY id) FROM names"
    for query in (text, raw):
        r = psql(query, user="clerk", check=False)
        assert r.returncode != 0
        assert 'ERROR:  Tarquel: Permission denied for key "key_p"' in r.stderr
    want = [oracle.encrypt_string(KEY_P if p == "z" else KEY_A, "cbc", p.encode(), iv=IV) for p in "xyzw"]
    assert psql(text, user="migrator").stdout.strip().split(",") == want
    # One connection: allowed as migrator, refused as clerk, allowed again.
    out = server.run(f"SET ROLE migrator; {text}; SET ROLE clerk; {text}; SET ROLE migrator; {text}; RESET ROLE;")
    lines = out.split("\n")
    assert lines[0].split(",") == want and lines[-1].split(",") == want
    assert 'ERROR:  Tarquel: Permission denied for key "key_p"' in lines[1]
