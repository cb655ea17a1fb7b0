-- Keys by name from the server's key file (written by scripts/pg-test.sh):
--   regress_cbc      cbc  'regress key 1'  IV 'initvect'  PUBLIC
--   regress_ecb      ecb  'regress ecb'    no IV          PUBLIC
--   regress_private  cfb  'private key 2'  IV 'privat IV'  regress_reader
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS tarquel;
RESET client_min_messages;

-- The roles of the key file; a key is used by the roles its line lists, by
-- their members, and by superusers.
CREATE ROLE regress_reader;
CREATE ROLE regress_member IN ROLE regress_reader;
CREATE ROLE regress_outsider;

SELECT * FROM tarquel_keys() ORDER BY name;

-- Every form by name equals the same form by value.
SELECT tarquel_encrypt('alice@example.org', tarquel_key('regress_cbc'))
         = tarquel_encrypt('alice@example.org', 'regress key 1'::text, 'initvect'::text) AS encrypt,
       tarquel_encrypt_raw('alice'::bytea, tarquel_key('regress_ecb'))
         = tarquel_encrypt_raw('alice'::bytea, 'regress ecb'::bytea, NULL::bytea, 'ecb') AS encrypt_raw_ecb,
       tarquel_decrypt(tarquel_encrypt('Grüße', 'private key 2'::text, 'privat IV'::text, 'cfb'),
                       tarquel_key('regress_private')) AS decrypt,
       tarquel_decrypt_raw(tarquel_encrypt_raw('x', 'regress key 1'::text, 'initvect'::text),
                           tarquel_key('regress_cbc')) AS decrypt_raw,
       tarquel_mac('data', tarquel_key('regress_cbc'))
         = tarquel_mac('data', 'regress key 1'::text, 'initvect'::text) AS mac,
       tarquel_mac('data', tarquel_key('regress_private'))
         = tarquel_mac('data', 'private key 2'::text, 'privat IV'::text) AS mac_is_cbc;

-- The IV and mode given replace the key's; NULL keeps them.
SELECT tarquel_encrypt('x', tarquel_key('regress_cbc'), 'other iv')
         = tarquel_encrypt('x', 'regress key 1'::text, 'other iv'::text) AS iv_given,
       tarquel_encrypt('x', tarquel_key('regress_cbc'), NULL, 'ofb')
         = tarquel_encrypt('x', 'regress key 1'::text, 'initvect'::text, 'ofb') AS mode_given,
       tarquel_encrypt('x', tarquel_key('regress_ecb'), 'an iv', 'CBC')
         = tarquel_encrypt('x', 'regress ecb'::text, 'an iv'::text, 'cbc') AS both_given,
       tarquel_decrypt(tarquel_encrypt('x', tarquel_key('regress_cbc')), tarquel_key('regress_cbc'), NULL, NULL, 'lax')
         AS lax;

-- NULL data gives NULL; a bad value gives NULL in the try forms.
SELECT tarquel_encrypt(NULL::text, tarquel_key('regress_cbc')) IS NULL AS null_data,
       tarquel_try_decrypt('not=printable', tarquel_key('regress_cbc')) IS NULL AS try_text,
       tarquel_try_decrypt_raw('\x0001'::bytea, tarquel_key('regress_cbc')) IS NULL AS try_raw;

-- A view by name: its definition names the key, never its bytes.
CREATE TABLE people (id int, email_ct text);
INSERT INTO people VALUES (1, tarquel_encrypt('ada@example.org', tarquel_key('regress_cbc')));
CREATE VIEW people_plain AS SELECT id, tarquel_decrypt(email_ct, tarquel_key('regress_cbc')) AS email FROM people;
SELECT * FROM people_plain;
SELECT definition FROM pg_views WHERE viewname = 'people_plain';
-- Indexes and generated columns refuse the by-name forms (a rotated key
-- would silently break them); a MAC column kept by a trigger serves lookups.
CREATE INDEX ON people (tarquel_mac(email_ct, tarquel_key('regress_cbc')));
ALTER TABLE people ADD COLUMN email_mac text;
CREATE FUNCTION people_email_mac() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    NEW.email_mac := tarquel_mac(NEW.email_ct, tarquel_key('regress_cbc'));
    RETURN NEW;
END $$;
CREATE TRIGGER people_email_mac BEFORE INSERT OR UPDATE OF email_ct ON people
    FOR EACH ROW EXECUTE FUNCTION people_email_mac();
CREATE INDEX ON people (email_mac);
UPDATE people SET email_ct = email_ct;
SELECT id FROM people WHERE email_mac = tarquel_mac(tarquel_encrypt('ada@example.org', tarquel_key('regress_cbc')), tarquel_key('regress_cbc'));

SELECT 'regress_cbc'::tarquel_key AS cast_in, tarquel_key('regress_ecb')::text AS as_text;

-- Failures.
SELECT tarquel_decrypt('abc', tarquel_key('nope'));
SELECT tarquel_encrypt(NULL::text, tarquel_key('nope'));
SELECT tarquel_key('two words');
SELECT 'bad/name'::tarquel_key;
SELECT tarquel_encrypt('x', NULL::tarquel_key);
SELECT tarquel_encrypt('x', tarquel_key('regress_ecb'), NULL, 'cbc');
SELECT tarquel_encrypt('x', tarquel_key('regress_cbc'), NULL, 'xts');
SELECT tarquel_decrypt(tarquel_encrypt('x', 'a wrong key'::text, 'initvect'::text), tarquel_key('regress_cbc'));

-- A role without the grant is refused; a view by a PUBLIC key still reads.
GRANT SELECT ON people, people_plain TO regress_outsider, regress_member;
SET ROLE regress_outsider;
SELECT * FROM tarquel_keys() ORDER BY name;
SELECT tarquel_encrypt('x', tarquel_key('regress_private')) IS NOT NULL AS used;
SELECT tarquel_mac('x', tarquel_key('regress_private'));
SELECT email FROM people_plain;
RESET ROLE;
SET ROLE regress_member;
SELECT * FROM tarquel_keys() ORDER BY name;
SELECT tarquel_encrypt('x', tarquel_key('regress_private')) = tarquel_encrypt('x', 'private key 2'::text, 'privat IV'::text, 'cfb') AS used;
RESET ROLE;

-- The key setting is for superusers only.
SET tarquel.key_file = '/tmp/other';
SET ROLE regress_outsider;
SHOW tarquel.key_file;
RESET ROLE;

-- By name in a parallel query: the workers read the key file themselves.
CREATE OR REPLACE FUNCTION workers_launched(query text) RETURNS int LANGUAGE plpgsql AS $$
DECLARE
    plan json;
BEGIN
    EXECUTE 'EXPLAIN (ANALYZE, FORMAT JSON) ' || query INTO plan;
    RETURN (SELECT sum((n ->> 'Workers Launched')::int)
            FROM jsonb_path_query(plan::jsonb, 'strict $.**') AS n
            WHERE jsonb_typeof(n) = 'object' AND n ? 'Workers Launched');
END $$;
CREATE TABLE big_named AS SELECT g AS id, 'value ' || g AS plain FROM generate_series(1, 50000) g;
ALTER TABLE big_named ADD COLUMN ct text;
UPDATE big_named SET ct = tarquel_encrypt(plain, tarquel_key('regress_private'));
VACUUM ANALYZE big_named;
SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
SET max_parallel_workers_per_gather = 2;
\set query 'SELECT count(*) FILTER (WHERE tarquel_decrypt(ct, tarquel_key(''regress_private'')) = plain) AS equal FROM big_named'
SELECT workers_launched(:'query') > 0 AS parallel;
:query;
