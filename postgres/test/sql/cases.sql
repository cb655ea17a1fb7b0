-- The table of cases: every function, each mode, text and bytea, NULL,
-- empty, long values, non-ASCII bytes, a wrong key strict and lax, bad
-- printable text, bad modes, a missing IV. The expected results come from
-- make_cases.py (python3-cryptography's Blowfish and the standard library's
-- Base64), never from the library itself.
CREATE EXTENSION tarquel;

-- How the functions are declared.
SELECT proname, provolatile, proisstrict, proparallel, count(*) AS overloads
FROM pg_proc WHERE proname LIKE 'tarquel\_%'
GROUP BY 1, 2, 3, 4 ORDER BY 1;

CREATE TABLE cases (
    id int PRIMARY KEY,
    description text NOT NULL,
    func text NOT NULL,
    data bytea, data_as text,      -- data_as: the SQL type the data is passed as
    key bytea, key_as text,
    iv bytea, iv_as text,
    mode text,                     -- NULL: argument left out; '<null>': SQL NULL
    padding text,
    expected text NOT NULL         -- 'value:<hex>', 'NULL' or 'error:<SQLSTATE>:<message>'
);
\getenv datadir TARQUEL_PG_DATA
\set cases_file :datadir '/cases.sql'
\set ECHO none
\i :cases_file
\set ECHO all

-- One call as the case describes it; text results are compared as their
-- UTF-8 bytes.
CREATE FUNCTION run_case(c cases) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
    args text[] := ARRAY[CASE c.data_as WHEN 'text' THEN 'convert_from($1, ''UTF8'')' ELSE '$1' END];
    call text;
    result bytea;
BEGIN
    IF c.key_as IS NOT NULL THEN
        args := args || CASE c.key_as WHEN 'text' THEN 'convert_from($2, ''UTF8'')' ELSE '$2' END;
        args := args || CASE c.iv_as WHEN 'text' THEN 'convert_from($3, ''UTF8'')' ELSE '$3' END;
    END IF;
    IF c.mode IS NOT NULL THEN
        args := args || CASE c.mode WHEN '<null>' THEN 'NULL::text' ELSE '$4' END;
    END IF;
    IF c.padding IS NOT NULL THEN
        args := args || CASE c.padding WHEN '<null>' THEN 'NULL::text' ELSE '$5' END;
    END IF;
    call := format('tarquel_%s(%s)', c.func, array_to_string(args, ', '));
    IF c.func IN ('encrypt', 'decrypt', 'try_decrypt', 'mac', 'encode') THEN
        call := format('convert_to(%s, ''UTF8'')', call);
    END IF;
    EXECUTE 'SELECT ' || call INTO result USING c.data, c.key, c.iv, c.mode, c.padding;
    RETURN CASE WHEN result IS NULL THEN 'NULL' ELSE 'value:' || encode(result, 'hex') END;
EXCEPTION WHEN OTHERS THEN
    RETURN 'error:' || SQLSTATE || ':' || SQLERRM;
END $$;

-- What the table holds.
SELECT func,
       count(*) FILTER (WHERE expected LIKE 'value:%') AS values,
       count(*) FILTER (WHERE expected = 'NULL') AS nulls,
       count(*) FILTER (WHERE expected LIKE 'error:%') AS errors
FROM cases GROUP BY func ORDER BY func;
SELECT DISTINCT substr(expected, 7) AS expected_errors FROM cases WHERE expected LIKE 'error:%' ORDER BY 1;

-- Every case against its expected result: no row may differ.
SELECT id, description, func, left(got, 90) AS got, left(expected, 90) AS expected
FROM (SELECT c.*, run_case(c) AS got FROM cases c) s
WHERE got IS DISTINCT FROM expected ORDER BY id;

-- The same calls in one statement each, key, IV and mode changing from row
-- to row: the key kept by a call site must follow the row's key.
SELECT count(*) AS decrypt_raw_rows,
       count(*) FILTER (WHERE tarquel_decrypt_raw(data, key, iv, mode, coalesce(padding, 'strict'))
                              IS DISTINCT FROM decode(substr(expected, 7), 'hex')) AS differing
FROM (SELECT * FROM cases
      WHERE func = 'decrypt_raw' AND expected LIKE 'value:%' AND mode IS NOT NULL ORDER BY id) c;
SELECT count(*) AS encrypt_raw_rows,
       count(*) FILTER (WHERE tarquel_encrypt_raw(data, key, iv, mode)
                              IS DISTINCT FROM decode(substr(expected, 7), 'hex')) AS differing
FROM (SELECT * FROM cases
      WHERE func = 'encrypt_raw' AND expected LIKE 'value:%' AND mode IS NOT NULL ORDER BY id) c;
SELECT count(*) AS mac_rows,
       count(*) FILTER (WHERE convert_to(tarquel_mac(data, key, iv), 'UTF8')
                              IS DISTINCT FROM decode(substr(expected, 7), 'hex')) AS differing
FROM (SELECT * FROM cases WHERE func = 'mac' AND expected LIKE 'value:%' ORDER BY id) c;

-- The errors as a client sees them.
SELECT tarquel_decrypt('MK7X==', 'key', 'initvect');
SELECT tarquel_encrypt('x', 'key', NULL);
SELECT tarquel_encrypt('x', 'key', 'initvect', 'ctr');
SELECT tarquel_decrypt(NULL, 'key', 'initvect', 'cbc', 'loose');
SELECT tarquel_decrypt(tarquel_encrypt('x', 'key', 'initvect'), 'other key', 'initvect', 'cbc', 'strict');
SELECT tarquel_decrypt(tarquel_encrypt('\xe9'::bytea, 'key', 'initvect'), 'key', 'initvect');
SELECT tarquel_encrypt('x', repeat('k', 57), 'initvect');

-- Named arguments, and an IV that ECB does not need.
SELECT tarquel_decrypt(tarquel_encrypt('hello', 'key', NULL, 'ECB'), 'key', NULL, mode => 'ecb') AS ecb,
       tarquel_decrypt(tarquel_encrypt('hello', 'key', 'iv', 'ofb'), 'key', 'iv', mode => 'OFB', padding => 'lax') AS ofb;

-- No input brings the server down: arbitrary bytes into every decrypting
-- form, under each mode and padding rule.
SELECT count(*) AS calls, count(a) + count(b) + count(c) + count(d) >= 0 AS evaluated
FROM generate_series(1, 400) g,
     LATERAL (SELECT substr(sha512(int4send(g)) || sha512(int4send(-g)), 1, g % 73) AS junk) j,
     LATERAL (VALUES ('ecb'), ('cbc'), ('cfb'), ('ofb')) m(mode),
     LATERAL (VALUES ('strict'), ('lax')) p(padding),
     LATERAL (SELECT tarquel_try_decrypt_raw(junk, 'key', 'iv', mode, padding) AS a,
                     tarquel_try_decrypt(encode(junk, 'escape'), 'key', 'iv', mode, padding) AS b,
                     tarquel_try_decrypt(tarquel_encode(junk), 'key', 'iv', mode, padding) AS c,
                     tarquel_encode(junk) AS d) r;
