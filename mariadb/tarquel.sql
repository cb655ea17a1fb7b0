-- Registers the functions of tarquel_mariadb.so, once installed into the
-- server's plugin folder (cmake --install build --component MariaDB):
--   mariadb -u root < mariadb/tarquel.sql
-- Registering needs the INSERT privilege on the mysql database; the
-- functions are then known to every database and every user, and stay
-- registered across restarts. uninstall.sql drops them.
CREATE FUNCTION IF NOT EXISTS tarquel_encrypt RETURNS STRING SONAME 'tarquel_mariadb.so';
CREATE FUNCTION IF NOT EXISTS tarquel_encrypt_raw RETURNS STRING SONAME 'tarquel_mariadb.so';
CREATE FUNCTION IF NOT EXISTS tarquel_decrypt RETURNS STRING SONAME 'tarquel_mariadb.so';
CREATE FUNCTION IF NOT EXISTS tarquel_decrypt_raw RETURNS STRING SONAME 'tarquel_mariadb.so';
CREATE FUNCTION IF NOT EXISTS tarquel_decrypt_text RETURNS STRING SONAME 'tarquel_mariadb.so';
CREATE FUNCTION IF NOT EXISTS tarquel_try_decrypt RETURNS STRING SONAME 'tarquel_mariadb.so';
CREATE FUNCTION IF NOT EXISTS tarquel_try_decrypt_raw RETURNS STRING SONAME 'tarquel_mariadb.so';
CREATE FUNCTION IF NOT EXISTS tarquel_try_decrypt_text RETURNS STRING SONAME 'tarquel_mariadb.so';
CREATE FUNCTION IF NOT EXISTS tarquel_mac RETURNS STRING SONAME 'tarquel_mariadb.so';
CREATE FUNCTION IF NOT EXISTS tarquel_encode RETURNS STRING SONAME 'tarquel_mariadb.so';
CREATE FUNCTION IF NOT EXISTS tarquel_decode RETURNS STRING SONAME 'tarquel_mariadb.so';
CREATE FUNCTION IF NOT EXISTS tarquel_key RETURNS STRING SONAME 'tarquel_mariadb.so';
