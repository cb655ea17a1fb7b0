/*
 * tarquel_pg_keys.c: keys by name for the PostgreSQL extension.
 *
 * The superuser-only setting tarquel.key_file names a key file (format in
 * tarquel_keyring.h: NAME MODE KEYHEX IVHEX ROLES per line) readable only by
 * the server's operating-system user. Each backend, and each parallel
 * worker, reads it on the first use of a key name and keeps the keys and
 * their schedules in a keyring of its own; a reload of the configuration
 * (SIGHUP) and the end of the process wipe and drop the keyring, and the
 * next use reads the file again.
 *
 * The SQL value tarquel_key holds a key's name only. A name is usable by the
 * roles its line lists (directly or by membership) or by all for PUBLIC.
 * No key byte is ever shown: messages name the key and the file's fault.
 */
#include "postgres.h"

#include "fmgr.h"
#include "funcapi.h"
#include "miscadmin.h"
#include "storage/ipc.h"
#include "utils/acl.h"
#include "utils/builtins.h"
#include "utils/guc.h"

#include <string.h>

#include "tarquel_keyring.h"
#include "tarquel_pg_keys.h"

static char* key_file_setting = NULL;
static tarquel_keyring* keyring = NULL;
/* Counts the keyrings read by this process: a key's index is only
 * meaningful together with the generation of the keyring it came from. */
static uint64 keyring_generation = 0;

/* Wipes and drops the keys of this process. */
static void drop_keyring(void) {
    tarquel_keyring* old = keyring;
    keyring = NULL;
    tarquel_keyring_free(old);
}

/* Every reload of the configuration drops the keys: the file is read again
 * on the next use, so that a rotated file takes effect. */
static void key_file_assign(const char* newval, void* extra) {
    (void)newval;
    (void)extra;
    drop_keyring();
}

static void drop_keyring_at_exit(int code, Datum arg) {
    (void)code;
    (void)arg;
    drop_keyring();
}

void tarquel_pg_keys_init(void) {
    DefineCustomStringVariable("tarquel.key_file", "Key file of the named keys of tarquel_key('NAME').",
                               "One key per line: NAME MODE KEYHEX IVHEX ROLES; readable by the server's user only.",
                               &key_file_setting, "", PGC_SIGHUP, GUC_SUPERUSER_ONLY, NULL, key_file_assign, NULL);
    MarkGUCPrefixReserved("tarquel");
    on_proc_exit(drop_keyring_at_exit, (Datum)0);
}

/* The keyring of this process, read from the key file when needed. */
static tarquel_keyring* current_keyring(void) {
    tarquel_keyring* ring = NULL;
    tarquel_status st;
    char message[256];

    if (keyring != NULL) return keyring;
    if (key_file_setting == NULL || key_file_setting[0] == '\0')
        ereport(ERROR, (errcode(ERRCODE_CONFIG_FILE_ERROR), errmsg("%s", TARQUEL_PG_MSG_NO_KEY_FILE),
                        errhint("Set tarquel.key_file in postgresql.conf and reload.")));
    st = tarquel_keyring_read(key_file_setting, &ring);
    if (st != TARQUEL_OK) {
        /* The message is copied before anything else runs; the file's path
         * goes to the server log only. */
        strlcpy(message, tarquel_last_error(), sizeof message);
        ereport(ERROR, (errcode(st == TARQUEL_E_NO_MEMORY ? ERRCODE_OUT_OF_MEMORY : ERRCODE_CONFIG_FILE_ERROR),
                        errmsg("%s", message), errdetail_log("tarquel.key_file is \"%s\".", key_file_setting)));
    }
    keyring = ring;
    keyring_generation++;
    return keyring;
}

/* Whether the current role may use `key`. */
static bool may_use(const tarquel_named_key* key) {
    if (key->public_use) return true;
    for (size_t i = 0; i < key->role_count; i++) {
        Oid role = get_role_oid(key->roles[i], true);
        if (OidIsValid(role) && has_privs_of_role(GetUserId(), role)) return true;
    }
    return false;
}

/* The name in a tarquel_key value, checked; raises for a bad one. */
static void key_name(struct varlena* ref, const char** name, size_t* len) {
    *name = VARDATA_ANY(ref);
    *len = VARSIZE_ANY_EXHDR(ref);
    if (!tarquel_key_name_valid(*name, *len))
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE), errmsg("%s", TARQUEL_MSG_BAD_KEY_NAME)));
}

size_t tarquel_pg_named_key(struct varlena* ref, tarquel_keyring** ring, uint64* generation) {
    const char* name;
    size_t len;
    long index;

    key_name(ref, &name, &len);
    *ring = current_keyring();
    *generation = keyring_generation;
    index = tarquel_keyring_find(*ring, name, len);
    if (index < 0)
        ereport(ERROR,
                (errcode(ERRCODE_UNDEFINED_OBJECT), errmsg("%s \"%.*s\"", TARQUEL_MSG_UNKNOWN_KEY, (int)len, name)));
    if (!may_use(tarquel_keyring_entry(*ring, (size_t)index)))
        ereport(ERROR, (errcode(ERRCODE_INSUFFICIENT_PRIVILEGE),
                        errmsg("%s \"%.*s\"", TARQUEL_MSG_KEY_DENIED, (int)len, name)));
    return (size_t)index;
}

tarquel_ctx* tarquel_pg_keyring_handle(tarquel_keyring* ring, size_t index, int mode, int string_mode, bool strict,
                                       const void* iv, size_t iv_len) {
    tarquel_ctx* ctx = NULL;
    tarquel_status st;
    char message[256];

    st = tarquel_keyring_handle(ring, index, mode, string_mode, strict ? 1 : 0, iv, iv_len, &ctx);
    if (st != TARQUEL_OK) {
        strlcpy(message, tarquel_last_error(), sizeof message);
        ereport(ERROR, (errcode(tarquel_pg_sqlstate(st)), errmsg("%s", message)));
    }
    return ctx;
}

tarquel_ctx* tarquel_pg_named_handle(struct varlena* ref, int mode, int string_mode, bool strict, const void* iv,
                                     size_t iv_len) {
    tarquel_keyring* ring;
    uint64 generation;
    size_t index = tarquel_pg_named_key(ref, &ring, &generation);
    return tarquel_pg_keyring_handle(ring, index, mode, string_mode, strict, iv, iv_len);
}

PG_FUNCTION_INFO_V1(tarquel_pg_key_in);
PG_FUNCTION_INFO_V1(tarquel_pg_key_out);
PG_FUNCTION_INFO_V1(tarquel_pg_key);
PG_FUNCTION_INFO_V1(tarquel_pg_keys);

/* tarquel_key input: a key name, checked; nothing is looked up. */
Datum tarquel_pg_key_in(PG_FUNCTION_ARGS) {
    const char* name = PG_GETARG_CSTRING(0);
    size_t len = strlen(name);
    if (!tarquel_key_name_valid(name, len))
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE), errmsg("%s", TARQUEL_MSG_BAD_KEY_NAME)));
    PG_RETURN_POINTER(cstring_to_text_with_len(name, (int)len));
}

/* tarquel_key output: the name. */
Datum tarquel_pg_key_out(PG_FUNCTION_ARGS) {
    PG_RETURN_CSTRING(text_to_cstring((text*)PG_GETARG_VARLENA_PP(0)));
}

/* tarquel_key(name text) -> tarquel_key */
Datum tarquel_pg_key(PG_FUNCTION_ARGS) {
    struct varlena* name = PG_GETARG_VARLENA_PP(0);
    const char* p;
    size_t len;
    key_name(name, &p, &len);
    PG_RETURN_POINTER(cstring_to_text_with_len(p, (int)len));
}

/* tarquel_keys() -> (name, mode) of each key the current role may use. */
Datum tarquel_pg_keys(PG_FUNCTION_ARGS) {
    ReturnSetInfo* rsinfo = (ReturnSetInfo*)fcinfo->resultinfo;
    tarquel_keyring* ring = current_keyring();
    InitMaterializedSRF(fcinfo, 0);
    for (size_t i = 0; i < tarquel_keyring_size(ring); i++) {
        const tarquel_named_key* key = tarquel_keyring_entry(ring, i);
        Datum values[2];
        bool nulls[2] = {false, false};
        if (!may_use(key)) continue;
        values[0] = CStringGetTextDatum(key->name);
        values[1] = CStringGetTextDatum(tarquel_mode_name(key->mode));
        tuplestore_putvalues(rsinfo->setResult, rsinfo->setDesc, values, nulls);
    }
    return (Datum)0;
}
