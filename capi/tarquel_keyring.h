/*
 * tarquel_keyring.h: named keys for the SQL extensions (C99).
 *
 * A key file holds one key per line:
 *
 *     # NAME   MODE  KEYHEX                    IVHEX             ROLES
 *     legacy   cbc   6120736563726574206b6579  696e697476656374  app_reader,app_writer
 *     archive  ecb   00112233445566778899      -                 PUBLIC
 *
 * separated by spaces or tabs; blank lines and lines starting with '#' are
 * skipped. NAME: 1 to 63 letters, digits, '_', '-' or '.' (see
 * tarquel_key_name_valid). MODE: ecb, cbc, cfb or ofb in any case. KEYHEX:
 * the key's 1 to 56 bytes in hexadecimal. IVHEX: 1 to 64 bytes in
 * hexadecimal, or '-' for none (ECB only). ROLES: a comma-separated list of
 * role names without spaces, or PUBLIC.
 *
 * A bad line is refused with its number only, never its content:
 * "Tarquel: Key file line 7 - bad key hex". tarquel_keyring_read also
 * refuses a file that is not a regular file, not owned by the process's
 * effective user, open to the group or to other users, or larger than
 * 1 MiB. The text read is wiped; the keys live in the keyring, out of
 * reach of the caller: a key's bytes are only ever loaded into the
 * keyring's own handles, and tarquel_keyring_free wipes them.
 *
 * Failures return a status; the message is tarquel_last_error() on the
 * calling thread. A keyring serves one thread at a time.
 */
#ifndef TARQUEL_KEYRING_H
#define TARQUEL_KEYRING_H

#include "tarquel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Messages of the SQL layers about key names; the name follows in double
 * quotes: Tarquel: Unknown key "legacy". */
#define TARQUEL_MSG_UNKNOWN_KEY "Tarquel: Unknown key"
#define TARQUEL_MSG_KEY_DENIED "Tarquel: Permission denied for key"
#define TARQUEL_MSG_BAD_KEY_NAME "Tarquel: Key name must be 1 to 63 letters, digits, '_', '-' or '.'"

enum { TARQUEL_KEY_NAME_MAX = 63 };

typedef struct tarquel_keyring tarquel_keyring;

/* What may be known of a named key: never its bytes. */
typedef struct tarquel_named_key {
    const char* name;         /* NUL-terminated */
    int mode;                 /* TARQUEL_ECB.._OFB */
    int has_iv;               /* 0 for '-' */
    int public_use;           /* ROLES was PUBLIC */
    size_t role_count;        /* 0 when public_use */
    const char* const* roles; /* role_count NUL-terminated names */
} tarquel_named_key;

/* 1 when `len` bytes at `name` make a valid key name, else 0. */
TARQUEL_C_API int tarquel_key_name_valid(const char* name, size_t len);
/* TARQUEL_ECB.._OFB for "ecb", "cbc", "cfb" or "ofb" in any case; -1 else. */
TARQUEL_C_API int tarquel_mode_from_name(const char* name, size_t len);
/* "ecb", "cbc", "cfb" or "ofb"; "" for another value. */
TARQUEL_C_API const char* tarquel_mode_name(int mode);

/* Reads and checks the key file at `path` (NUL-terminated). On success
 * *ring is a new keyring (free it with tarquel_keyring_free); otherwise
 * *ring is NULL: TARQUEL_E_FILE for a file refused or unreadable,
 * TARQUEL_E_KEY for a bad line. */
TARQUEL_C_API tarquel_status tarquel_keyring_read(const char* path, tarquel_keyring** ring);
/* The same from `len` bytes of text already in memory (no file checks). */
TARQUEL_C_API tarquel_status tarquel_keyring_parse(const char* text, size_t len, tarquel_keyring** ring);
/* Wipes every key and handle and frees the keyring. NULL is allowed. */
TARQUEL_C_API void tarquel_keyring_free(tarquel_keyring* ring);

/* The number of keys, in file order. */
TARQUEL_C_API size_t tarquel_keyring_size(const tarquel_keyring* ring);
/* The key at `index` (0 .. size - 1), NULL past the end; valid while the
 * keyring lives. */
TARQUEL_C_API const tarquel_named_key* tarquel_keyring_entry(const tarquel_keyring* ring, size_t index);
/* The index of the key called `name` (`len` bytes), or -1. */
TARQUEL_C_API long tarquel_keyring_find(const tarquel_keyring* ring, const char* name, size_t len);

/* The keyring's handle for the key at `index`, ready for one value: keyed
 * (the key schedule runs once per key and keyring), in `mode` (-1: the
 * key's own), `string_mode` (TARQUEL_TEXT or TARQUEL_RAW) and strict
 * padding or not, with the chain loaded from `iv` when `iv` is not NULL,
 * else from the key's own IV, else with none (ECB only: another mode is
 * then refused with "Tarquel: IV not set" on use). The handle belongs to
 * the keyring: use it with tarquel_encrypt_string, tarquel_decrypt_string
 * or tarquel_mac_hex until the next call on the keyring. */
TARQUEL_C_API tarquel_status tarquel_keyring_handle(tarquel_keyring* ring, size_t index, int mode, int string_mode,
                                                    int strict, const void* iv, size_t iv_len, tarquel_ctx** ctx);

#ifdef __cplusplus
}
#endif

#endif /* TARQUEL_KEYRING_H */
