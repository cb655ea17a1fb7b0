-- A column of 10,000 values encrypted elsewhere (make_cases.py) and
-- decrypted in place by one UPDATE inside a transaction.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS tarquel;
RESET client_min_messages;

CREATE TABLE legacy_users (id int PRIMARY KEY, email text NOT NULL, expected text NOT NULL);
\getenv datadir TARQUEL_PG_DATA
\set migration_file :datadir '/migration.sql'
\set ECHO none
\i :migration_file
\set ECHO all
SELECT count(*) AS rows, count(*) FILTER (WHERE email = expected) AS plain FROM legacy_users;

-- The key and IV come as parameters of the statement.
PREPARE migrate(text, text) AS UPDATE legacy_users SET email = tarquel_decrypt(email, $1, $2);
PREPARE find_bad(text, text) AS
    SELECT id, email FROM legacy_users WHERE tarquel_try_decrypt(email, $1, $2) IS NULL ORDER BY id;

-- A row that does not decrypt stops the whole migration, and the
-- transaction leaves the column as it was.
INSERT INTO legacy_users VALUES (10001, 'not=printable', 'not=printable'),
                                (10002, 'MK7XN4Ja', 'MK7XN4Ja');
BEGIN;
EXECUTE migrate('a secret key', 'initvect');
ROLLBACK;
SELECT count(*) AS rows, count(*) FILTER (WHERE email = expected) AS plain FROM legacy_users;

-- Finding the bad rows, then migrating the rest.
EXECUTE find_bad('a secret key', 'initvect');
DELETE FROM legacy_users WHERE id > 10000;
BEGIN;
EXECUTE migrate('a secret key', 'initvect');
SELECT count(*) AS rows, count(*) FILTER (WHERE email = expected) AS plain,
       count(*) FILTER (WHERE email LIKE '%✓') AS non_ascii FROM legacy_users;
COMMIT;
SELECT count(*) AS rows, count(*) FILTER (WHERE email = expected) AS plain FROM legacy_users;
