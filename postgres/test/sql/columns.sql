-- One statement over a column whose key, IV, mode and padding change from
-- row to row, in runs and alone, bad values and NULLs mixed in: every row
-- as python3-cryptography gives it (make_cases.py), a bad value NULL in its
-- own row under the try forms, the first one an error otherwise.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS tarquel;
RESET client_min_messages;

CREATE TABLE mixed (id int PRIMARY KEY, plain bytea, k bytea, iv bytea, m text, any_mode text, pad text,
                    want_raw bytea, want_text text);
\getenv datadir TARQUEL_PG_DATA
\set columns_file :datadir '/columns.sql'
\set ECHO none
\i :columns_file
\set ECHO all

-- Encrypted in one statement each, as python3-cryptography has them.
SELECT count(*) AS rows,
       count(*) FILTER (WHERE tarquel_encrypt_raw(plain, k, iv, m) = want_raw) AS raw_right,
       count(*) FILTER (WHERE tarquel_encrypt(convert_from(plain, 'UTF8'), k, iv, any_mode) = want_text) AS text_right
FROM mixed;
ALTER TABLE mixed ADD COLUMN ct bytea, ADD COLUMN txt text;
UPDATE mixed SET ct = want_raw, txt = want_text;
SELECT count(*) FILTER (WHERE tarquel_decrypt(txt, k, iv, any_mode, pad) = convert_from(plain, 'UTF8')) AS text_back,
       count(*) FILTER (WHERE tarquel_decrypt_raw(ct, k, iv, m, pad) = plain) AS raw_back
FROM mixed;

-- Bad values: cut by one byte, bad printable text, too short; and NULLs.
UPDATE mixed SET ct = substring(ct FROM 2), txt = txt || '=' WHERE id % 13 = 0;
UPDATE mixed SET txt = 'MK7X' WHERE id % 29 = 0;
UPDATE mixed SET ct = NULL, txt = NULL WHERE id % 17 = 0;
SELECT count(*) AS rows,
       count(*) FILTER (WHERE tarquel_try_decrypt_raw(ct, k, iv, m, pad) IS NOT DISTINCT FROM
                              CASE WHEN id % 13 = 0 OR id % 17 = 0 THEN NULL ELSE plain END) AS raw_as_expected,
       count(*) FILTER (WHERE tarquel_try_decrypt(txt, k, iv, any_mode, pad) IS NOT DISTINCT FROM
                              CASE WHEN id % 13 = 0 OR id % 17 = 0 OR id % 29 = 0 THEN NULL
                                   ELSE convert_from(plain, 'UTF8') END) AS text_as_expected
FROM mixed;

-- A wrong key on every fifth row: strict padding turns all but about one
-- in 256 of those into NULL; the other rows keep their plaintexts.
SELECT count(*) FILTER (WHERE p IS NOT NULL AND p <> plain) AS garbage_passed,
       count(*) FILTER (WHERE p = plain) AS right_rows
FROM (SELECT plain, tarquel_try_decrypt_raw(ct, CASE WHEN id % 5 = 0 THEN 'wrong key'::bytea ELSE k END, iv, m) AS p
      FROM mixed WHERE id % 13 <> 0 AND id % 17 <> 0) AS t;

-- The strict forms stop at the first bad row with the library's message.
SELECT tarquel_decrypt_raw(ct, k, iv, m, pad) FROM mixed ORDER BY id;
SELECT tarquel_decrypt(txt, k, iv, any_mode, pad) FROM mixed WHERE id % 13 <> 0 ORDER BY id;

DROP TABLE mixed;
