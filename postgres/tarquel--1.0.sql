-- The functions of the tarquel extension. Each value stands alone: the chain
-- starts from the IV on every call. Mode is 'ecb', 'cbc' (default), 'cfb' or
-- 'ofb' in any case; padding is 'strict' (default) or 'lax'. Key and IV are
-- text (its bytes in the database encoding) or bytea; the IV may be NULL in
-- ECB. NULL data gives NULL; a NULL key or a missing IV is an error, so that
-- a migration cannot silently empty a column.

\echo Use "CREATE EXTENSION tarquel" to load this file. \quit

-- Encryption: printable text, or raw bytes.
CREATE FUNCTION tarquel_encrypt(plain text, key text, iv text, mode text DEFAULT 'cbc')
RETURNS text AS 'MODULE_PATHNAME', 'tarquel_pg_encrypt'
LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION tarquel_encrypt(plain text, key bytea, iv bytea, mode text DEFAULT 'cbc')
RETURNS text AS 'MODULE_PATHNAME', 'tarquel_pg_encrypt'
LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION tarquel_encrypt(plain bytea, key text, iv text, mode text DEFAULT 'cbc')
RETURNS text AS 'MODULE_PATHNAME', 'tarquel_pg_encrypt'
LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION tarquel_encrypt(plain bytea, key bytea, iv bytea, mode text DEFAULT 'cbc')
RETURNS text AS 'MODULE_PATHNAME', 'tarquel_pg_encrypt'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

CREATE FUNCTION tarquel_encrypt_raw(plain text, key text, iv text, mode text DEFAULT 'cbc')
RETURNS bytea AS 'MODULE_PATHNAME', 'tarquel_pg_encrypt_raw'
LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION tarquel_encrypt_raw(plain text, key bytea, iv bytea, mode text DEFAULT 'cbc')
RETURNS bytea AS 'MODULE_PATHNAME', 'tarquel_pg_encrypt_raw'
LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION tarquel_encrypt_raw(plain bytea, key text, iv text, mode text DEFAULT 'cbc')
RETURNS bytea AS 'MODULE_PATHNAME', 'tarquel_pg_encrypt_raw'
LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION tarquel_encrypt_raw(plain bytea, key bytea, iv bytea, mode text DEFAULT 'cbc')
RETURNS bytea AS 'MODULE_PATHNAME', 'tarquel_pg_encrypt_raw'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

-- Decryption of printable text to text, checked against the database
-- encoding; of raw bytes to bytea.
CREATE FUNCTION tarquel_decrypt(ciphertext text, key text, iv text, mode text DEFAULT 'cbc', padding text DEFAULT 'strict')
RETURNS text AS 'MODULE_PATHNAME', 'tarquel_pg_decrypt'
LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION tarquel_decrypt(ciphertext text, key bytea, iv bytea, mode text DEFAULT 'cbc', padding text DEFAULT 'strict')
RETURNS text AS 'MODULE_PATHNAME', 'tarquel_pg_decrypt'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

CREATE FUNCTION tarquel_decrypt_raw(ciphertext bytea, key text, iv text, mode text DEFAULT 'cbc', padding text DEFAULT 'strict')
RETURNS bytea AS 'MODULE_PATHNAME', 'tarquel_pg_decrypt_raw'
LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION tarquel_decrypt_raw(ciphertext bytea, key bytea, iv bytea, mode text DEFAULT 'cbc', padding text DEFAULT 'strict')
RETURNS bytea AS 'MODULE_PATHNAME', 'tarquel_pg_decrypt_raw'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

-- NULL instead of an error where the value itself is bad (bad printable text,
-- length, padding, or not text in the database encoding): finds bad rows. A
-- bad key, IV, mode or padding word still raises.
CREATE FUNCTION tarquel_try_decrypt(ciphertext text, key text, iv text, mode text DEFAULT 'cbc', padding text DEFAULT 'strict')
RETURNS text AS 'MODULE_PATHNAME', 'tarquel_pg_try_decrypt'
LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION tarquel_try_decrypt(ciphertext text, key bytea, iv bytea, mode text DEFAULT 'cbc', padding text DEFAULT 'strict')
RETURNS text AS 'MODULE_PATHNAME', 'tarquel_pg_try_decrypt'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

CREATE FUNCTION tarquel_try_decrypt_raw(ciphertext bytea, key text, iv text, mode text DEFAULT 'cbc', padding text DEFAULT 'strict')
RETURNS bytea AS 'MODULE_PATHNAME', 'tarquel_pg_try_decrypt_raw'
LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION tarquel_try_decrypt_raw(ciphertext bytea, key bytea, iv bytea, mode text DEFAULT 'cbc', padding text DEFAULT 'strict')
RETURNS bytea AS 'MODULE_PATHNAME', 'tarquel_pg_try_decrypt_raw'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

-- CBC-MAC: 16 capital hexadecimal digits.
CREATE FUNCTION tarquel_mac(data text, key text, iv text)
RETURNS text AS 'MODULE_PATHNAME', 'tarquel_pg_mac'
LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION tarquel_mac(data text, key bytea, iv bytea)
RETURNS text AS 'MODULE_PATHNAME', 'tarquel_pg_mac'
LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION tarquel_mac(data bytea, key text, iv text)
RETURNS text AS 'MODULE_PATHNAME', 'tarquel_pg_mac'
LANGUAGE C IMMUTABLE PARALLEL SAFE;
CREATE FUNCTION tarquel_mac(data bytea, key bytea, iv bytea)
RETURNS text AS 'MODULE_PATHNAME', 'tarquel_pg_mac'
LANGUAGE C IMMUTABLE PARALLEL SAFE;

-- The printable text without encryption.
CREATE FUNCTION tarquel_encode(data bytea)
RETURNS text AS 'MODULE_PATHNAME', 'tarquel_pg_encode'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION tarquel_encode(data text)
RETURNS text AS 'MODULE_PATHNAME', 'tarquel_pg_encode'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
CREATE FUNCTION tarquel_decode(text text)
RETURNS bytea AS 'MODULE_PATHNAME', 'tarquel_pg_decode'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;
