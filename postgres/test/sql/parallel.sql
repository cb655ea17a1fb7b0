-- A parallel query over a larger table: its plan has parallel workers, and
-- its result equals the serial one.
SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS tarquel;
RESET client_min_messages;

CREATE TABLE big AS
    SELECT g AS id, 'value ' || g || repeat(' é', g % 5) AS plain FROM generate_series(1, 100000) g;
ALTER TABLE big ADD COLUMN ct text;
UPDATE big SET ct = tarquel_encrypt(plain, 'parallel key', 'iv 12345');
VACUUM ANALYZE big;

-- Workers launched by a query, read from its executed plan.
CREATE FUNCTION workers_launched(query text) RETURNS int LANGUAGE plpgsql AS $$
DECLARE
    plan json;
BEGIN
    EXECUTE 'EXPLAIN (ANALYZE, FORMAT JSON) ' || query INTO plan;
    RETURN (SELECT sum((n ->> 'Workers Launched')::int)
            FROM jsonb_path_query(plan::jsonb, 'strict $.**') AS n
            WHERE jsonb_typeof(n) = 'object' AND n ? 'Workers Launched');
END $$;

\set query 'SELECT count(*) AS rows, count(*) FILTER (WHERE tarquel_decrypt(ct, ''parallel key'', ''iv 12345'') = plain) AS equal, sum(hashtext(tarquel_decrypt(ct, ''parallel key'', ''iv 12345''))::numeric) AS checksum, sum(length(tarquel_encrypt(plain, ''other key'', ''iv'', ''cfb''))) AS encrypted_length FROM big'

SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
SET max_parallel_workers_per_gather = 2;
EXPLAIN (COSTS OFF) :query;
SELECT workers_launched(:'query') AS workers_launched;
:query \gset parallel_

SET max_parallel_workers_per_gather = 0;
EXPLAIN (COSTS OFF) :query;
:query \gset serial_

SELECT :parallel_rows AS rows, :parallel_equal AS equal,
       :'parallel_checksum' = :'serial_checksum' AS same_checksum,
       :'parallel_encrypted_length' = :'serial_encrypted_length' AS same_encrypted_length,
       :'parallel_equal' = :'serial_equal' AS same_equal;
