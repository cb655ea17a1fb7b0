-- Keys by name: tarquel_key('NAME') stands for a key of the server's key
-- file (the setting tarquel.key_file) in every function, so that no key
-- byte appears in a statement, a log, a view or a catalog. The IV and mode
-- come from the key's line unless given (NULL: the key's own). The key's
-- line lists the roles that may use it; the functions read the key file,
-- so they are STABLE: a rotated file takes effect on reload.

\echo Use "ALTER EXTENSION tarquel UPDATE TO '1.1'" to load this file. \quit

-- A reference to a named key: its name only.
CREATE TYPE tarquel_key;
CREATE FUNCTION tarquel_key_in(cstring) RETURNS tarquel_key
AS 'MODULE_PATHNAME', 'tarquel_pg_key_in' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION tarquel_key_out(tarquel_key) RETURNS cstring
AS 'MODULE_PATHNAME', 'tarquel_pg_key_out' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE TYPE tarquel_key (INPUT = tarquel_key_in, OUTPUT = tarquel_key_out,
                         INTERNALLENGTH = VARIABLE, STORAGE = extended, CATEGORY = 'U');
CREATE FUNCTION tarquel_key(name text) RETURNS tarquel_key
AS 'MODULE_PATHNAME', 'tarquel_pg_key' LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

-- The names and modes of the keys the current role may use; never bytes.
CREATE FUNCTION tarquel_keys(OUT name text, OUT mode text) RETURNS SETOF record
AS 'MODULE_PATHNAME', 'tarquel_pg_keys' LANGUAGE C STABLE PARALLEL SAFE;

CREATE FUNCTION tarquel_encrypt(plain text, key tarquel_key, iv bytea DEFAULT NULL, mode text DEFAULT NULL)
RETURNS text AS 'MODULE_PATHNAME', 'tarquel_pg_encrypt_named' LANGUAGE C STABLE PARALLEL SAFE;
CREATE FUNCTION tarquel_encrypt(plain bytea, key tarquel_key, iv bytea DEFAULT NULL, mode text DEFAULT NULL)
RETURNS text AS 'MODULE_PATHNAME', 'tarquel_pg_encrypt_named' LANGUAGE C STABLE PARALLEL SAFE;
CREATE FUNCTION tarquel_encrypt_raw(plain text, key tarquel_key, iv bytea DEFAULT NULL, mode text DEFAULT NULL)
RETURNS bytea AS 'MODULE_PATHNAME', 'tarquel_pg_encrypt_raw_named' LANGUAGE C STABLE PARALLEL SAFE;
CREATE FUNCTION tarquel_encrypt_raw(plain bytea, key tarquel_key, iv bytea DEFAULT NULL, mode text DEFAULT NULL)
RETURNS bytea AS 'MODULE_PATHNAME', 'tarquel_pg_encrypt_raw_named' LANGUAGE C STABLE PARALLEL SAFE;

CREATE FUNCTION tarquel_decrypt(ciphertext text, key tarquel_key, iv bytea DEFAULT NULL, mode text DEFAULT NULL,
                                padding text DEFAULT 'strict')
RETURNS text AS 'MODULE_PATHNAME', 'tarquel_pg_decrypt_named' LANGUAGE C STABLE PARALLEL SAFE;
CREATE FUNCTION tarquel_decrypt_raw(ciphertext bytea, key tarquel_key, iv bytea DEFAULT NULL, mode text DEFAULT NULL,
                                    padding text DEFAULT 'strict')
RETURNS bytea AS 'MODULE_PATHNAME', 'tarquel_pg_decrypt_raw_named' LANGUAGE C STABLE PARALLEL SAFE;
CREATE FUNCTION tarquel_try_decrypt(ciphertext text, key tarquel_key, iv bytea DEFAULT NULL, mode text DEFAULT NULL,
                                    padding text DEFAULT 'strict')
RETURNS text AS 'MODULE_PATHNAME', 'tarquel_pg_try_decrypt_named' LANGUAGE C STABLE PARALLEL SAFE;
CREATE FUNCTION tarquel_try_decrypt_raw(ciphertext bytea, key tarquel_key, iv bytea DEFAULT NULL,
                                        mode text DEFAULT NULL, padding text DEFAULT 'strict')
RETURNS bytea AS 'MODULE_PATHNAME', 'tarquel_pg_try_decrypt_raw_named' LANGUAGE C STABLE PARALLEL SAFE;

CREATE FUNCTION tarquel_mac(data text, key tarquel_key, iv bytea DEFAULT NULL)
RETURNS text AS 'MODULE_PATHNAME', 'tarquel_pg_mac_named' LANGUAGE C STABLE PARALLEL SAFE;
CREATE FUNCTION tarquel_mac(data bytea, key tarquel_key, iv bytea DEFAULT NULL)
RETURNS text AS 'MODULE_PATHNAME', 'tarquel_pg_mac_named' LANGUAGE C STABLE PARALLEL SAFE;
