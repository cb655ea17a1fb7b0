/* udf_codec.c: the functions without a cipher.
 *
 *   tarquel_encode(bytes) -> printable text
 *   tarquel_decode(text)  -> bytes
 *   tarquel_key('NAME')   -> a reference to a key of the server's key file:
 *                            the name only, never a key byte */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mysql.h>

#include "tarquel_mariadb.h"

/* The call site's output buffer: code() grows it to the largest result so far plus one byte, at
   least 256 bytes, and reuses it from row to row until codec_deinit frees it. */
typedef struct {
    char* out;
    size_t cap;
} codec_state;

/* Refuses any call without exactly one argument, which it forces to a string. The caller computes
   max_length from the argument's length at init. */
static my_bool one_arg_init(const char* usage, UDF_INIT* initid, UDF_ARGS* args, char* message,
                            unsigned long max_length) {
    if (args->arg_count != 1) {
        snprintf(message, MYSQL_ERRMSG_SIZE, "Tarquel: usage %s", usage);
        return 1;
    }
    args->arg_type[0] = STRING_RESULT;
    codec_state* s = calloc(1, sizeof *s);
    if (s == NULL) {
        snprintf(message, MYSQL_ERRMSG_SIZE, "%s", TARQUEL_MSG_NO_MEMORY);
        return 1;
    }
    initid->ptr = (char*)s;
    initid->maybe_null = 1;
    /* Only a constant argument is non-NULL at init, so only then is the result marked constant. */
    initid->const_item = args->args[0] != NULL; /* see cipher_init in udf_cipher.c */
    /* A size of 0 (empty argument) is raised to 1. */
    initid->max_length = max_length == 0 ? 1 : max_length;
    return 0;
}

static void codec_deinit(UDF_INIT* initid) {
    codec_state* s = (codec_state*)initid->ptr;
    if (s == NULL) return;
    free(s->out);
    free(s);
    initid->ptr = NULL;
}

static unsigned long bounded(size_t n) {
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFul : (unsigned long)n;
}

/* `encode` picks the direction. The size helper gives the room needed, or SIZE_MAX when it cannot
   be represented; that case raises an SQL error instead of allocating. */
static char* code(int encode, UDF_INIT* initid, UDF_ARGS* args, unsigned long* length, char* is_null, char* error) {
    codec_state* s = (codec_state*)initid->ptr;
    const char* data = args->args[0];
    if (data == NULL) {
        *is_null = 1;
        return NULL;
    }
    const size_t len = args->lengths[0];
    size_t cap = encode ? tarquel_encoded_size(len) : tarquel_decoded_size(len);
    if (cap == SIZE_MAX) {
        *is_null = *error = 1;
        tarquel_mdb_raise("Tarquel: value too long");
        return NULL;
    }
    /* With a needed size of 10 the buffer gets 256 bytes; with 300 it gets 301. The old buffer is
       freed first, so on a failed malloc `out` is NULL and cap is 0, and the next row allocates
       anew. */
    if (cap + 1 > s->cap) {
        free(s->out);
        s->cap = cap + 1 < 256 ? 256 : cap + 1;
        if ((s->out = malloc(s->cap)) == NULL) {
            s->cap = 0;
            *is_null = *error = 1;
            tarquel_mdb_raise(TARQUEL_MSG_NO_MEMORY);
            return NULL;
        }
    }
    /* cap goes in as the buffer's room and comes back as the result's length. */
    const tarquel_status st =
        encode ? tarquel_capi_encode(data, len, s->out, &cap) : tarquel_capi_decode(data, len, s->out, &cap);
    if (st != TARQUEL_OK) {
        *is_null = *error = 1;
        /* The message is the library's last error, taken right after the failing call. */
        tarquel_mdb_raise(tarquel_last_error());
        return NULL;
    }
    *length = (unsigned long)cap;
    return s->out;
}

TARQUEL_UDF_EXPORT my_bool tarquel_encode_init(UDF_INIT* initid, UDF_ARGS* args, char* message) {
    /* The count is checked again here because lengths[0] exists only for one argument; with
       another count, 0 is passed and one_arg_init refuses the call anyway. */
    return one_arg_init("tarquel_encode(bytes)", initid, args, message,
                        args->arg_count == 1 ? bounded(tarquel_encoded_size(args->lengths[0])) : 0);
}
TARQUEL_UDF_EXPORT void tarquel_encode_deinit(UDF_INIT* initid) {
    codec_deinit(initid);
}
TARQUEL_UDF_EXPORT char* tarquel_encode(UDF_INIT* initid, UDF_ARGS* args, char* result, unsigned long* length,
                                        char* is_null, char* error) {
    (void)result;
    return code(1, initid, args, length, is_null, error);
}

TARQUEL_UDF_EXPORT my_bool tarquel_decode_init(UDF_INIT* initid, UDF_ARGS* args, char* message) {
    return one_arg_init("tarquel_decode(text)", initid, args, message,
                        args->arg_count == 1 ? bounded(tarquel_decoded_size(args->lengths[0])) : 0);
}
TARQUEL_UDF_EXPORT void tarquel_decode_deinit(UDF_INIT* initid) {
    codec_deinit(initid);
}
TARQUEL_UDF_EXPORT char* tarquel_decode(UDF_INIT* initid, UDF_ARGS* args, char* result, unsigned long* length,
                                        char* is_null, char* error) {
    (void)result;
    return code(0, initid, args, length, is_null, error);
}

TARQUEL_UDF_EXPORT my_bool tarquel_key_init(UDF_INIT* initid, UDF_ARGS* args, char* message) {
    /* The longest reference is the marker followed by a name of the greatest allowed length. */
    return one_arg_init("tarquel_key('NAME')", initid, args, message,
                        TARQUEL_MDB_KEY_REF_MAGIC_LEN + TARQUEL_KEY_NAME_MAX);
}
TARQUEL_UDF_EXPORT void tarquel_key_deinit(UDF_INIT* initid) {
    codec_deinit(initid);
}
/* The reference is built in the server's buffer of 255 bytes. */
TARQUEL_UDF_EXPORT char* tarquel_key(UDF_INIT* initid, UDF_ARGS* args, char* result, unsigned long* length,
                                     char* is_null, char* error) {
    (void)initid;
    const char* name = args->args[0];
    const size_t len = args->lengths[0];
    /* A NULL or invalid name is an SQL error, never NULL. No call state is used. */
    if (name == NULL || !tarquel_key_name_valid(name, len)) {
        *is_null = *error = 1;
        tarquel_mdb_raise(TARQUEL_MSG_BAD_KEY_NAME);
        return NULL;
    }
    /* The reference is the marker bytes followed by the name, with no terminator: a 5-byte name
       gives a length of TARQUEL_MDB_KEY_REF_MAGIC_LEN + 5. */
    memcpy(result, tarquel_mdb_key_ref_magic, TARQUEL_MDB_KEY_REF_MAGIC_LEN);
    memcpy(result + TARQUEL_MDB_KEY_REF_MAGIC_LEN, name, len);
    *length = (unsigned long)(TARQUEL_MDB_KEY_REF_MAGIC_LEN + len);
    return result;
}
