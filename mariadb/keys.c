/* keys.c: keys by name. The server's key file is TARQUEL_KEY_FILE from the
 * server's environment, else tarquel.keys in its data directory (the
 * server's working directory); it must belong to the server's user and be
 * closed to everyone else (tarquel_keyring_read checks). Each place in a
 * statement that names a key reads it at its first use and wipes the keys
 * at the statement's end, so a rotated file takes effect with the next
 * statement.
 *
 * A key's ROLES list names the accounts that may use it, by the user part
 * of CURRENT_USER(), which the server itself tells: no argument carries
 * it, so no caller can claim another account. Inside a view or routine of
 * SQL SECURITY DEFINER that is the definer. PUBLIC lets everyone use it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tarquel_mariadb.h"

const unsigned char tarquel_mdb_key_ref_magic[TARQUEL_MDB_KEY_REF_MAGIC_LEN] = {0x00, 't', 'a', 'r', 'q', 'u', 'e',
                                                                                'l',  '-', 'k', 'e', 'y', 0x00};

const char* tarquel_mdb_key_ref_name(const char* value, size_t len, size_t* name_len) {
    if (value == NULL || len <= TARQUEL_MDB_KEY_REF_MAGIC_LEN ||
        memcmp(value, tarquel_mdb_key_ref_magic, TARQUEL_MDB_KEY_REF_MAGIC_LEN) != 0)
        return NULL;
    *name_len = len - TARQUEL_MDB_KEY_REF_MAGIC_LEN;
    return value + TARQUEL_MDB_KEY_REF_MAGIC_LEN;
}

static const char* key_file_path(void) {
    const char* env = getenv("TARQUEL_KEY_FILE");
    return env != NULL && env[0] != '\0' ? env : "tarquel.keys";
}

/* Raises "<message> "<name>"". */
static void raise_named(const char* message, const char* name, size_t len) {
    char text[160];
    snprintf(text, sizeof text, "%s \"%.*s\"", message, (int)len, name);
    tarquel_mdb_raise(text);
}

/* Whether the current account may use `key`; raises when not. */
static int may_use(const tarquel_named_key* key) {
    if (key->public_use) return 1;
    size_t user_len = 0;
    const char* user = tarquel_mdb_current_user(&user_len);
    if (user == NULL) {
        tarquel_mdb_raise(TARQUEL_MDB_MSG_NO_USER);
        return 0;
    }
    for (size_t i = 0; i < key->role_count; ++i)
        if (user_len != 0 && strlen(key->roles[i]) == user_len && memcmp(key->roles[i], user, user_len) == 0) return 1;
    raise_named(TARQUEL_MSG_KEY_DENIED, key->name, strlen(key->name));
    return 0;
}

tarquel_ctx* tarquel_mdb_named_handle(tarquel_mdb_keys* keys, const char* name, size_t name_len, int mode,
                                      int string_mode, int strict, const void* iv, size_t iv_len) {
    if (!tarquel_key_name_valid(name, name_len)) {
        tarquel_mdb_raise(TARQUEL_MSG_BAD_KEY_NAME);
        return NULL;
    }
    if (keys->ring == NULL) {
        keys->last_index = -1;
        if (tarquel_keyring_read(key_file_path(), &keys->ring) != TARQUEL_OK) {
            tarquel_mdb_raise(tarquel_last_error());
            return NULL;
        }
    }
    const long index = tarquel_keyring_find(keys->ring, name, name_len);
    if (index < 0) {
        raise_named(TARQUEL_MSG_UNKNOWN_KEY, name, name_len);
        return NULL;
    }
    /* The account does not change within one place of one statement. */
    if (index != keys->last_index) {
        if (!may_use(tarquel_keyring_entry(keys->ring, (size_t)index))) return NULL;
        keys->last_index = index;
    }
    tarquel_ctx* ctx = NULL;
    if (tarquel_keyring_handle(keys->ring, (size_t)index, mode, string_mode, strict, iv, iv_len, &ctx) != TARQUEL_OK) {
        tarquel_mdb_raise(tarquel_last_error());
        return NULL;
    }
    return ctx;
}

void tarquel_mdb_keys_drop(tarquel_mdb_keys* keys) {
    tarquel_keyring_free(keys->ring);
    keys->ring = NULL;
    keys->last_index = -1;
}
