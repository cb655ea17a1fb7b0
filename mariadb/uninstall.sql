-- Drops the functions of tarquel_mariadb.so (the file itself stays in the
-- plugin folder):
--   mariadb -u root < mariadb/uninstall.sql
DROP FUNCTION IF EXISTS tarquel_encrypt;
DROP FUNCTION IF EXISTS tarquel_encrypt_raw;
DROP FUNCTION IF EXISTS tarquel_decrypt;
DROP FUNCTION IF EXISTS tarquel_decrypt_raw;
DROP FUNCTION IF EXISTS tarquel_decrypt_text;
DROP FUNCTION IF EXISTS tarquel_try_decrypt;
DROP FUNCTION IF EXISTS tarquel_try_decrypt_raw;
DROP FUNCTION IF EXISTS tarquel_try_decrypt_text;
DROP FUNCTION IF EXISTS tarquel_mac;
DROP FUNCTION IF EXISTS tarquel_encode;
DROP FUNCTION IF EXISTS tarquel_decode;
DROP FUNCTION IF EXISTS tarquel_key;
