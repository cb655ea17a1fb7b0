/* udf_cipher.c: the cipher functions as user-defined functions of MariaDB
 * (and of MySQL, which shares the interface). Each value stands alone: the
 * chain starts from the IV on every call.
 *
 *   tarquel_encrypt(plain, key, iv [, mode])                 -> printable text
 *   tarquel_encrypt_raw(plain, key, iv [, mode])             -> raw bytes
 *   tarquel_decrypt(text, key, iv [, mode [, padding]])      -> bytes
 *   tarquel_decrypt_raw(bytes, key, iv [, mode [, padding]]) -> bytes
 *   tarquel_decrypt_text(text, key, iv [, mode [, padding]]) -> UTF-8 text, checked
 *   tarquel_try_decrypt[_raw|_text](...)                     -> the same, or NULL for a bad value
 *   tarquel_mac(data, key, iv)                               -> 16 capital hexadecimal digits
 *
 * Mode is 'ecb', 'cbc' (default), 'cfb' or 'ofb' in any case; padding
 * 'strict' (default) or 'lax'. The key is its bytes, or tarquel_key('NAME')
 * for a key of the server's key file (keys.c), whose IV and mode then apply
 * unless given (NULL also means the key's own). A failure is an SQL error
 * with the component's message; the try forms give NULL for a bad value.
 *
 * The keyed handle lives as long as the statement's call site
 * (initid->ptr): the key schedule runs again only when the key changes from
 * one row to the next. deinit wipes key, schedule and results. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mysql.h>

#include "tarquel_mariadb.h"

enum { ARG_DATA = 0, ARG_KEY = 1, ARG_IV = 2, ARG_MODE = 3, ARG_PADDING = 4 };

typedef enum { OP_ENCRYPT, OP_DECRYPT, OP_MAC } op_kind;

typedef struct {
    const char* usage;
    op_kind kind;
    int form;     /* TARQUEL_TEXT or TARQUEL_RAW: printable text or raw bytes */
    int null_bad; /* a bad value gives NULL instead of an error */
    int text;     /* the plaintext must be valid UTF-8 */
    unsigned min_args, max_args;
} op_desc;

typedef struct {
    const op_desc* op;
    tarquel_ctx* ctx; /* keyed by value */
    int mode, form, strict;
    int iv_loaded;
    size_t key_len;
    unsigned char key[TARQUEL_MAX_KEY];
    tarquel_mdb_keys named;
    unsigned char* out;
    size_t out_cap;
    char hex[TARQUEL_MAC_HEX_SIZE];
} call_state;

static void wipe(void* p, size_t n) {
    volatile unsigned char* b = (volatile unsigned char*)p;
    while (n-- > 0) *b++ = 0;
}

static unsigned long bounded(size_t n) {
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFul : (unsigned long)n;
}

static my_bool cipher_init(const op_desc* op, UDF_INIT* initid, UDF_ARGS* args, char* message) {
    if (args->arg_count < op->min_args || args->arg_count > op->max_args) {
        snprintf(message, MYSQL_ERRMSG_SIZE, "Tarquel: usage %s", op->usage);
        return 1;
    }
    for (unsigned i = 0; i < args->arg_count; ++i) args->arg_type[i] = STRING_RESULT;
    call_state* s = calloc(1, sizeof *s);
    if (s == NULL || (s->ctx = tarquel_new()) == NULL) {
        free(s);
        snprintf(message, MYSQL_ERRMSG_SIZE, "%s", TARQUEL_MSG_NO_MEMORY);
        return 1;
    }
    s->op = op;
    s->mode = s->form = s->strict = -1;
    s->named.last_index = -1;
    initid->ptr = (char*)s;
    initid->maybe_null = 1;
    /* Constant arguments give a constant result. The server needs to know:
     * in a merged view, a call of these functions inside another's
     * arguments that is not marked constant left the outer call's column
     * arguments unread (NULL). */
    initid->const_item = 1;
    for (unsigned i = 0; i < args->arg_count; ++i)
        if (args->args[i] == NULL) initid->const_item = 0;
    const size_t in = args->lengths[ARG_DATA];
    initid->max_length = op->kind == OP_MAC       ? 16
                         : op->kind == OP_DECRYPT ? bounded(tarquel_decrypted_max_size(in, (unsigned)op->form))
                                                  : bounded(tarquel_encrypted_size(in, (unsigned)op->form));
    if (initid->max_length == 0) initid->max_length = 1;
    return 0;
}

static void cipher_deinit(UDF_INIT* initid) {
    call_state* s = (call_state*)initid->ptr;
    if (s == NULL) return;
    tarquel_free(s->ctx); /* wipes the key schedule and the chain */
    tarquel_mdb_keys_drop(&s->named);
    if (s->out != NULL) {
        wipe(s->out, s->out_cap);
        free(s->out);
    }
    wipe(s, sizeof *s);
    free(s);
    initid->ptr = NULL;
}

/* A word of a mode or padding argument, without regard to case. */
static int word_is(const char* p, unsigned long len, const char* word) {
    const size_t n = strlen(word);
    if (p == NULL || len != n) return 0;
    for (size_t i = 0; i < n; ++i) {
        char c = p[i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != word[i]) return 0;
    }
    return 1;
}

static int parse_mode(const char* p, unsigned long len) {
    return tarquel_mode_from_name(p, (size_t)len);
}

/* Applies the row's settings, calling the handle only for a change. */
static tarquel_status configure(call_state* s, int mode, int form, int strict) {
    tarquel_status st = TARQUEL_OK;
    if (s->mode != mode && (st = tarquel_set_mode(s->ctx, mode)) == TARQUEL_OK) s->mode = mode;
    if (st == TARQUEL_OK && s->form != form && (st = tarquel_set_string_mode(s->ctx, form)) == TARQUEL_OK)
        s->form = form;
    if (st == TARQUEL_OK && s->strict != strict && (st = tarquel_set_strict_padding(s->ctx, strict)) == TARQUEL_OK)
        s->strict = strict;
    return st;
}

/* The handle keyed by value for this row: the key schedule runs only when
 * the key differs from the previous row's. NULL key: no key, so that the
 * component says so. */
static tarquel_status key_by_value(call_state* s, const char* key, size_t key_len) {
    if (key == NULL) {
        if (s->key_len == 0 && !s->iv_loaded) return TARQUEL_OK;
        s->key_len = 0;
        s->iv_loaded = 0;
        wipe(s->key, sizeof s->key);
        return tarquel_burn(s->ctx);
    }
    if (s->key_len != 0 && s->key_len == key_len && memcmp(s->key, key, key_len) == 0) return TARQUEL_OK;
    const tarquel_status st = tarquel_set_key(s->ctx, key, key_len);
    if (st != TARQUEL_OK) return st;
    memcpy(s->key, key, key_len); /* 1 to 56 bytes, as set_key accepted it */
    s->key_len = key_len;
    s->iv_loaded = 0;
    return TARQUEL_OK;
}

/* Loads the row's IV, or none (a handle that held one is keyed anew, so
 * that outside ECB the component reports the missing IV). */
static tarquel_status load_iv(call_state* s, const char* iv, size_t iv_len) {
    if (iv == NULL) {
        if (!s->iv_loaded) return TARQUEL_OK;
        s->iv_loaded = 0;
        tarquel_burn(s->ctx);
        return s->key_len == 0 ? TARQUEL_OK : tarquel_set_key(s->ctx, s->key, s->key_len);
    }
    s->iv_loaded = 1;
    return tarquel_set_iv(s->ctx, iv, iv_len);
}

/* The result buffer with room for `n` bytes, or NULL. */
static unsigned char* out_buffer(call_state* s, size_t n) {
    if (n <= s->out_cap && s->out != NULL) return s->out;
    if (s->out != NULL) {
        wipe(s->out, s->out_cap);
        free(s->out);
    }
    s->out_cap = n < 256 ? 256 : n;
    s->out = malloc(s->out_cap);
    if (s->out == NULL) s->out_cap = 0;
    return s->out;
}

/* A failure: NULL for a bad value in the try forms, else an SQL error. */
static char* fail(const call_state* s, tarquel_status st, const char* message, char* is_null, char* error) {
    *is_null = 1;
    if (!(s->op->null_bad && (st == TARQUEL_E_INPUT || st == TARQUEL_E_CONVERT))) {
        tarquel_mdb_raise(message);
        *error = 1;
    }
    return NULL;
}

static int given(const UDF_ARGS* args, unsigned i) {
    return args->arg_count > i && args->args[i] != NULL;
}

static char* cipher_row(UDF_INIT* initid, UDF_ARGS* args, unsigned long* length, char* is_null, char* error) {
    call_state* s = (call_state*)initid->ptr;
    const op_desc* op = s->op;
    size_t name_len = 0;
    const char* name = tarquel_mdb_key_ref_name(args->args[ARG_KEY], args->lengths[ARG_KEY], &name_len);

    int mode = name != NULL ? -1 : TARQUEL_CBC;
    if (op->kind == OP_MAC)
        mode = TARQUEL_CBC;
    else if ((name == NULL || given(args, ARG_MODE)) && args->arg_count > ARG_MODE &&
             (mode = parse_mode(args->args[ARG_MODE], args->lengths[ARG_MODE])) < 0)
        return fail(s, TARQUEL_E_ARGUMENT, TARQUEL_MDB_MSG_BAD_MODE, is_null, error);
    int strict = 1;
    if (args->arg_count > ARG_PADDING) {
        if (word_is(args->args[ARG_PADDING], args->lengths[ARG_PADDING], "lax"))
            strict = 0;
        else if (!word_is(args->args[ARG_PADDING], args->lengths[ARG_PADDING], "strict"))
            return fail(s, TARQUEL_E_ARGUMENT, TARQUEL_MDB_MSG_BAD_PADDING, is_null, error);
    }
    if (args->args[ARG_DATA] == NULL) {
        *is_null = 1;
        return NULL;
    }
    const char* iv = given(args, ARG_IV) ? args->args[ARG_IV] : NULL;
    const size_t iv_len = iv != NULL ? args->lengths[ARG_IV] : 0;

    tarquel_ctx* ctx;
    if (name != NULL) {
        ctx = tarquel_mdb_named_handle(&s->named, name, name_len, mode, op->form, strict, iv, iv_len);
        if (ctx == NULL) {
            *is_null = *error = 1;
            return NULL;
        }
    } else {
        tarquel_status st = key_by_value(s, args->args[ARG_KEY], args->lengths[ARG_KEY]);
        if (st == TARQUEL_OK) st = configure(s, mode, op->form, strict);
        if (st == TARQUEL_OK) st = load_iv(s, iv, iv_len);
        if (st != TARQUEL_OK) return fail(s, st, tarquel_errmsg(s->ctx), is_null, error);
        ctx = s->ctx;
    }

    const char* data = args->args[ARG_DATA];
    const size_t len = args->lengths[ARG_DATA];
    size_t cap = op->kind == OP_DECRYPT ? tarquel_decrypted_max_size(len, (unsigned)op->form)
                                        : tarquel_encrypted_size(len, (unsigned)op->form);
    unsigned char* out = cap == SIZE_MAX ? NULL : out_buffer(s, cap + 1);
    if (out == NULL) return fail(s, TARQUEL_E_NO_MEMORY, TARQUEL_MSG_NO_MEMORY, is_null, error);
    tarquel_status st = op->kind == OP_DECRYPT ? tarquel_decrypt_string(ctx, data, len, out, &cap)
                                               : tarquel_encrypt_string(ctx, data, len, out, &cap);
    if (st == TARQUEL_OK && op->kind == OP_MAC) st = tarquel_mac_hex(ctx, s->hex);
    if (st != TARQUEL_OK) return fail(s, st, tarquel_errmsg(ctx), is_null, error);
    if (op->kind == OP_MAC) {
        *length = 16;
        return s->hex;
    }
    if (op->text && !tarquel_mdb_valid_utf8(out, cap))
        return fail(s, TARQUEL_E_INPUT, TARQUEL_MDB_MSG_NOT_TEXT, is_null, error);
    *length = (unsigned long)cap;
    return (char*)out;
}

/* One entry point triple per function. */
#define TARQUEL_CIPHER_UDF(fn, ...)                                                                                    \
    static const op_desc fn##_op = {__VA_ARGS__};                                                                      \
    TARQUEL_UDF_EXPORT my_bool fn##_init(UDF_INIT* initid, UDF_ARGS* args, char* message) {                            \
        return cipher_init(&fn##_op, initid, args, message);                                                           \
    }                                                                                                                  \
    TARQUEL_UDF_EXPORT void fn##_deinit(UDF_INIT* initid) {                                                            \
        cipher_deinit(initid);                                                                                         \
    }                                                                                                                  \
    TARQUEL_UDF_EXPORT char* fn(UDF_INIT* initid, UDF_ARGS* args, char* result, unsigned long* length, char* is_null,  \
                                char* error) {                                                                         \
        (void)result;                                                                                                  \
        return cipher_row(initid, args, length, is_null, error);                                                       \
    }

#define ENC_USAGE(f) #f "(plain, key, iv [, mode])"
#define DEC_USAGE(f) #f "(ciphertext, key, iv [, mode [, padding]])"

TARQUEL_CIPHER_UDF(tarquel_encrypt, ENC_USAGE(tarquel_encrypt), OP_ENCRYPT, TARQUEL_TEXT, 0, 0, 2, 4)
TARQUEL_CIPHER_UDF(tarquel_encrypt_raw, ENC_USAGE(tarquel_encrypt_raw), OP_ENCRYPT, TARQUEL_RAW, 0, 0, 2, 4)
TARQUEL_CIPHER_UDF(tarquel_decrypt, DEC_USAGE(tarquel_decrypt), OP_DECRYPT, TARQUEL_TEXT, 0, 0, 2, 5)
TARQUEL_CIPHER_UDF(tarquel_decrypt_raw, DEC_USAGE(tarquel_decrypt_raw), OP_DECRYPT, TARQUEL_RAW, 0, 0, 2, 5)
TARQUEL_CIPHER_UDF(tarquel_decrypt_text, DEC_USAGE(tarquel_decrypt_text), OP_DECRYPT, TARQUEL_TEXT, 0, 1, 2, 5)
TARQUEL_CIPHER_UDF(tarquel_try_decrypt, DEC_USAGE(tarquel_try_decrypt), OP_DECRYPT, TARQUEL_TEXT, 1, 0, 2, 5)
TARQUEL_CIPHER_UDF(tarquel_try_decrypt_raw, DEC_USAGE(tarquel_try_decrypt_raw), OP_DECRYPT, TARQUEL_RAW, 1, 0, 2, 5)
TARQUEL_CIPHER_UDF(tarquel_try_decrypt_text, DEC_USAGE(tarquel_try_decrypt_text), OP_DECRYPT, TARQUEL_TEXT, 1, 1, 2, 5)
TARQUEL_CIPHER_UDF(tarquel_mac, "tarquel_mac(data, key [, iv])", OP_MAC, TARQUEL_RAW, 0, 0, 2, 3)
