/* tarquel_mariadb.h: the parts of the MariaDB function library that the
 * user-defined functions share: the server's own calls, looked up at run
 * time, and the named keys. */
#ifndef TARQUEL_MARIADB_H
#define TARQUEL_MARIADB_H

#include <stddef.h>

/* Three functions of the C interface share their names with SQL functions
 * of this library, which the server finds by the same names. Inside this
 * module the interface's own go by other names: the library is linked in
 * from a copy whose symbols are renamed to match (CMakeLists.txt). */
#define tarquel_encode tarquel_capi_encode
#define tarquel_decode tarquel_capi_decode
#define tarquel_mac tarquel_capi_mac
#include <tarquel.h>
#include <tarquel_keyring.h>
#include <tarquel_messages.h>
#undef tarquel_encode
#undef tarquel_decode
#undef tarquel_mac

#define TARQUEL_UDF_EXPORT __attribute__((visibility("default")))

/* Messages of this library (beside the component's own). */
#define TARQUEL_MDB_MSG_BAD_MODE TARQUEL_MSG_BAD_MODE_NAME
#define TARQUEL_MDB_MSG_BAD_PADDING TARQUEL_MSG_BAD_PADDING_NAME
#define TARQUEL_MDB_MSG_NOT_TEXT "Tarquel: decrypted value is not valid text in the connection character set (utf8mb4)"
#define TARQUEL_MDB_MSG_NO_USER "Tarquel: The server does not tell the current user - only PUBLIC keys can be used"

/* ---- the server (server.c) ---- */

/* Raises an SQL error carrying `message` for the statement running on this
 * thread (error 1105, SQLSTATE HY000). Where the server offers no way to,
 * nothing happens and only the NULL result remains. */
void tarquel_mdb_raise(const char* message);

/* The user name part of CURRENT_USER() for the statement running on this
 * thread, from the server itself; NULL where the server does not tell. */
const char* tarquel_mdb_current_user(size_t* len);

/* 1 when the `len` bytes at `p` are well-formed UTF-8 (utf8mb4). */
int tarquel_mdb_valid_utf8(const unsigned char* p, size_t len);

/* ---- named keys (keys.c) ---- */

/* A reference to a named key, as tarquel_key('NAME') gives it: this prefix,
 * then the name. */
extern const unsigned char tarquel_mdb_key_ref_magic[13];
enum { TARQUEL_MDB_KEY_REF_MAGIC_LEN = 13 };

/* The name inside a key reference of `len` bytes, or NULL when the value is
 * none. */
const char* tarquel_mdb_key_ref_name(const char* value, size_t len, size_t* name_len);

/* The named keys of one statement: the key file is read at the first use
 * and wiped when the statement ends. */
typedef struct tarquel_mdb_keys {
    tarquel_keyring* ring;
    long last_index; /* the key last allowed, -1 for none */
} tarquel_mdb_keys;

/* A keyring handle for the key called `name`, set up as
 * tarquel_keyring_handle does (mode -1 and iv NULL: the key's own). NULL
 * after raising the error (unknown key, key refused to the current user, a
 * bad key file). */
tarquel_ctx* tarquel_mdb_named_handle(tarquel_mdb_keys* keys, const char* name, size_t name_len, int mode,
                                      int string_mode, int strict, const void* iv, size_t iv_len);
/* Wipes and drops the statement's keys. */
void tarquel_mdb_keys_drop(tarquel_mdb_keys* keys);

#endif /* TARQUEL_MARIADB_H */
