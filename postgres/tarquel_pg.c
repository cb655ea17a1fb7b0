/*
 * tarquel_pg.c: the PostgreSQL functions of the `tarquel` extension, over the
 * C interface of libtarquel (tarquel.h).
 *
 * Only the C interface is called from here: nothing thrown inside the
 * library reaches these frames, and no ereport() is raised while a library
 * call is running; results are copied into palloc'd values and errors are
 * raised after the call has returned, with the library's message.
 *
 * Every function is stateless per row: the chain starts from the IV on each
 * call. The key schedule runs once per call site and key: a tarquel_ctx with
 * the key loaded is kept in fn_extra (memory of fn_mcxt), keyed by the key
 * bytes, and wiped and freed by a reset callback on fn_mcxt. Beside it, a
 * batch made from that handle for the IV, mode, form and padding of the last
 * row: while they stay the same, a row loads nothing and its result is
 * written by the library straight into the palloc'd value returned.
 *
 * The forms that take a tarquel_key in place of key and IV find the key in
 * the server's key file (tarquel_pg_keys.c) and check the role on every
 * row; their rows go through a batch of that key kept per call site in the
 * same way, made from the keyring's handle.
 */
#include "postgres.h"

#include "fmgr.h"
#include "mb/pg_wchar.h"
#include "utils/builtins.h"
#include "utils/memutils.h"

#include <string.h>

#include "tarquel.h"
#include "tarquel_keyring.h"
#include "tarquel_messages.h"
#include "tarquel_pg_keys.h"

PG_MODULE_MAGIC;

void _PG_init(void);

void _PG_init(void) {
    tarquel_pg_keys_init();
}

/* Per call site state: one component with the key of the last row loaded. */
typedef struct KeyCache {
    tarquel_ctx* ctx;
    tarquel_batch* batch; /* the key with batch_iv; NULL: none */
    int batch_mode;
    unsigned batch_flags;
    uint8 batch_iv[TARQUEL_BLOCK_SIZE]; /* the IV folded onto 8 bytes */
    bool key_loaded;
    size_t key_len;
    uint8 key[TARQUEL_MAX_KEY];
    MemoryContextCallback reset_cb;
} KeyCache;

/* The longest IV a named key's batch is kept for (a key file's IVs have 1
 * to 64 bytes). */
#define TARQUEL_NAMED_IV_MAX 64

/* What a call does. */
typedef enum Op { OP_ENCRYPT, OP_DECRYPT } Op;

/* How a failed decryption of a bad value ends. */
typedef enum OnBadValue { BAD_VALUE_RAISES, BAD_VALUE_GIVES_NULL } OnBadValue;

static void key_cache_release(void* arg) {
    KeyCache* cache = (KeyCache*)arg;
    explicit_bzero(cache->key, sizeof cache->key);
    cache->key_len = 0;
    cache->key_loaded = false;
    tarquel_free(cache->ctx); /* wipes the tables and the chaining register */
    cache->ctx = NULL;
    tarquel_batch_free(cache->batch); /* likewise */
    cache->batch = NULL;
    explicit_bzero(cache->batch_iv, sizeof cache->batch_iv);
}

static KeyCache* key_cache(FunctionCallInfo fcinfo) {
    KeyCache* cache = (KeyCache*)fcinfo->flinfo->fn_extra;
    if (cache == NULL) {
        /* The memory first, so that no component is left behind when the
         * allocation fails. */
        cache = (KeyCache*)MemoryContextAllocZero(fcinfo->flinfo->fn_mcxt, sizeof(KeyCache));
        cache->ctx = tarquel_new();
        if (cache->ctx == NULL) {
            pfree(cache);
            ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory")));
        }
        cache->reset_cb.func = key_cache_release;
        cache->reset_cb.arg = cache;
        MemoryContextRegisterResetCallback(fcinfo->flinfo->fn_mcxt, &cache->reset_cb);
        fcinfo->flinfo->fn_extra = cache;
    }
    return cache;
}

/* The SQLSTATE of a library status: the data-exception class for what the
 * caller passed in. */
int tarquel_pg_sqlstate(tarquel_status st) {
    switch (st) {
    case TARQUEL_E_KEY:
    case TARQUEL_E_ARGUMENT: return ERRCODE_INVALID_PARAMETER_VALUE;
    case TARQUEL_E_INPUT: return ERRCODE_INVALID_BINARY_REPRESENTATION;
    case TARQUEL_E_CONVERT: return ERRCODE_INVALID_TEXT_REPRESENTATION;
    case TARQUEL_E_NO_MEMORY: return ERRCODE_OUT_OF_MEMORY;
    case TARQUEL_E_BUFFER_TOO_SMALL:
    case TARQUEL_E_INTERNAL:
    default: return ERRCODE_INTERNAL_ERROR;
    }
}

/* Raises the library's failure; the message is copied by errmsg() before
 * anything else calls into the library. */
static void pg_attribute_noreturn() raise_status(tarquel_status st, const char* message) {
    ereport(ERROR, (errcode(tarquel_pg_sqlstate(st)), errmsg("%s", message)));
    pg_unreachable();
}

/* A failure that belongs to the value rather than to the key, IV or mode:
 * the tarquel_try_ forms give NULL for these. */
static bool status_is_bad_value(tarquel_status st) {
    return st == TARQUEL_E_INPUT || st == TARQUEL_E_CONVERT;
}

/* The messages of the SQL layer, the same as the SQLite extension's. */
static const char bad_mode_message[] = TARQUEL_MSG_BAD_MODE_NAME;
static const char bad_padding_message[] = TARQUEL_MSG_BAD_PADDING_NAME;

static int parse_mode(FunctionCallInfo fcinfo, int argno) {
    if (PG_NARGS() <= argno) return TARQUEL_CBC;
    if (!PG_ARGISNULL(argno)) {
        text* t = PG_GETARG_TEXT_PP(argno);
        int mode = tarquel_mode_from_name(VARDATA_ANY(t), VARSIZE_ANY_EXHDR(t));
        if (mode >= 0) return mode;
    }
    ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE), errmsg("%s", bad_mode_message)));
    pg_unreachable();
}

/* Strict (the default) or lax padding on decryption. */
static unsigned parse_padding(FunctionCallInfo fcinfo, int argno) {
    if (PG_NARGS() <= argno) return 0;
    if (!PG_ARGISNULL(argno)) {
        text* t = PG_GETARG_TEXT_PP(argno);
        size_t len = VARSIZE_ANY_EXHDR(t);
        if (len == 6 && pg_strncasecmp(VARDATA_ANY(t), "strict", 6) == 0) return 0;
        if (len == 3 && pg_strncasecmp(VARDATA_ANY(t), "lax", 3) == 0) return TARQUEL_LAX_PADDING;
    }
    ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE), errmsg("%s", bad_padding_message)));
    pg_unreachable();
}

/* The bytes of a text or bytea argument; NULL with length 0 for SQL NULL. */
static void bytes_arg(FunctionCallInfo fcinfo, int argno, const void** ptr, size_t* len) {
    struct varlena* v;
    *ptr = NULL;
    *len = 0;
    if (PG_ARGISNULL(argno)) return;
    v = PG_GETARG_VARLENA_PP(argno);
    *ptr = VARDATA_ANY(v);
    *len = VARSIZE_ANY_EXHDR(v);
}

/* NULL data gives NULL, but a bad mode or padding word raises all the same,
 * as it would on every other row. */
static bool data_is_null(FunctionCallInfo fcinfo, Op op) {
    (void)parse_mode(fcinfo, 3);
    if (op == OP_DECRYPT) (void)parse_padding(fcinfo, 4);
    return PG_ARGISNULL(0);
}

/* A new varlena with room for `capacity` bytes of data. */
static struct varlena* alloc_result(size_t capacity) {
    if (capacity > MaxAllocSize - VARHDRSZ)
        ereport(ERROR, (errcode(ERRCODE_PROGRAM_LIMIT_EXCEEDED), errmsg("Tarquel: result would be too long")));
    return (struct varlena*)palloc(VARHDRSZ + capacity);
}

/* Loads the row's key into the cached component unless it is already there.
 * Returns TARQUEL_OK or the status of a refused key (the message is then
 * the component's). */
static tarquel_status load_key(KeyCache* cache, const void* key, size_t key_len) {
    tarquel_status st;
    if (cache->key_loaded && cache->key_len == key_len && memcmp(cache->key, key, key_len) == 0) return TARQUEL_OK;
    tarquel_batch_free(cache->batch); /* made with the old key */
    cache->batch = NULL;
    explicit_bzero(cache->key, sizeof cache->key);
    cache->key_loaded = false;
    cache->key_len = 0;
    st = tarquel_set_key(cache->ctx, key, key_len);
    if (st != TARQUEL_OK) return st;
    /* The library accepts 1 to 56 bytes, which fit the cache. */
    memcpy(cache->key, key, key_len);
    cache->key_len = key_len;
    cache->key_loaded = true;
    return TARQUEL_OK;
}

/* The cache's batch for this row's IV (NULL only in ECB), mode and flags:
 * the one kept when they are the same, otherwise one made from the keyed
 * handle, which runs no key schedule. TARQUEL_OK, or the handle's refusal
 * (its message in tarquel_errmsg). */
static tarquel_status row_batch(KeyCache* cache, const uint8* iv, size_t iv_len, int mode, unsigned flags) {
    uint8 folded[TARQUEL_BLOCK_SIZE];
    tarquel_status st;
    memset(folded, 0, sizeof folded);
    for (size_t i = 0; i < iv_len; i++) folded[i % TARQUEL_BLOCK_SIZE] ^= iv[i];
    if (cache->batch != NULL && cache->batch_mode == mode && cache->batch_flags == flags &&
        (mode == TARQUEL_ECB || memcmp(cache->batch_iv, folded, sizeof folded) == 0))
        return TARQUEL_OK;
    tarquel_batch_free(cache->batch);
    cache->batch = NULL;
    st = tarquel_set_mode(cache->ctx, mode);
    if (st == TARQUEL_OK) st = tarquel_set_string_mode(cache->ctx, (int)(flags & TARQUEL_TEXT));
    if (st == TARQUEL_OK) st = tarquel_set_strict_padding(cache->ctx, (flags & TARQUEL_LAX_PADDING) ? 0 : 1);
    if (st == TARQUEL_OK && iv != NULL) st = tarquel_set_iv(cache->ctx, iv, iv_len);
    if (st == TARQUEL_OK) st = tarquel_batch_from_ctx(cache->ctx, &cache->batch);
    if (st != TARQUEL_OK) return st;
    cache->batch_mode = mode;
    cache->batch_flags = flags;
    memcpy(cache->batch_iv, folded, sizeof folded);
    return TARQUEL_OK;
}

/* Encrypts or decrypts the one value `in` through `batch` into `out`, which
 * has room for *out_len bytes; *out_len becomes the result's length. On a
 * failure, of the call or of the value, *message is its message. */
static tarquel_status batch_one(const tarquel_batch* batch, Op op, const void* in, size_t in_len, void* out,
                                size_t* out_len, const char** message) {
    /* One value: its result is the first, at offset 0. */
    const size_t offsets[2] = {0, in_len};
    size_t out_offset = 0, value_len = 0;
    unsigned char code = TARQUEL_VALUE_OK;
    tarquel_status st =
        op == OP_ENCRYPT
            ? tarquel_batch_encrypt(batch, in, offsets, 1, out, out_len, &out_offset, &value_len, &code, NULL)
            : tarquel_batch_decrypt(batch, in, offsets, 1, out, out_len, &out_offset, &value_len, &code, NULL);
    *message = tarquel_last_error();
    if (st == TARQUEL_OK && code != TARQUEL_VALUE_OK) {
        st = tarquel_value_status(code);
        *message = tarquel_value_message(code);
    }
    *out_len = value_len;
    return st;
}

/*
 * Encrypts or decrypts argument 0 with key (1), IV (2), mode (3) and, for
 * decryption, padding (4). `form` is TARQUEL_TEXT or TARQUEL_RAW: the form of
 * the ciphertext. Returns the result with its data length set, or NULL when
 * `on_bad` asks for NULL and the value itself is bad.
 */
static struct varlena* run_cipher(FunctionCallInfo fcinfo, Op op, unsigned form, OnBadValue on_bad) {
    struct varlena* data = PG_GETARG_VARLENA_PP(0);
    const void* in = VARDATA_ANY(data);
    size_t in_len = VARSIZE_ANY_EXHDR(data);
    int mode = parse_mode(fcinfo, 3);
    unsigned flags = form | (op == OP_DECRYPT ? parse_padding(fcinfo, 4) : 0);
    const void* key;
    size_t key_len;
    const void* iv;
    size_t iv_len;
    size_t capacity =
        op == OP_ENCRYPT ? tarquel_encrypted_size(in_len, form) : tarquel_decrypted_max_size(in_len, form);
    struct varlena* result = alloc_result(capacity);
    size_t out_len = capacity;
    tarquel_status st;
    const char* message;

    bytes_arg(fcinfo, 1, &key, &key_len);
    bytes_arg(fcinfo, 2, &iv, &iv_len);
    if (key == NULL || (iv == NULL && mode != TARQUEL_ECB)) {
        /* No key, or no IV where the mode needs one: the one-shot call gives
         * the component's refusal (nothing is worth caching here). */
        st = op == OP_ENCRYPT
                 ? tarquel_encrypt_value(in, in_len, key, key_len, iv, iv_len, mode, flags, VARDATA(result), &out_len)
                 : tarquel_decrypt_value(in, in_len, key, key_len, iv, iv_len, mode, flags, VARDATA(result), &out_len);
        message = tarquel_last_error();
    } else {
        /* The chain starts from the IV on every row; ECB ignores it. */
        KeyCache* cache = key_cache(fcinfo);
        st = load_key(cache, key, key_len);
        if (st == TARQUEL_OK) st = row_batch(cache, iv, iv_len, mode, flags);
        message = tarquel_errmsg(cache->ctx);
        if (st == TARQUEL_OK) st = batch_one(cache->batch, op, in, in_len, VARDATA(result), &out_len, &message);
    }

    if (st != TARQUEL_OK) {
        if (on_bad == BAD_VALUE_GIVES_NULL && status_is_bad_value(st)) {
            pfree(result);
            return NULL;
        }
        raise_status(st, message);
    }
    SET_VARSIZE(result, VARHDRSZ + out_len);
    return result;
}

/* Checks a decrypted value against the database encoding. */
static bool valid_in_database(const struct varlena* value) {
    return pg_verifymbstr(VARDATA_ANY(value), (int)VARSIZE_ANY_EXHDR(value), true);
}

static void pg_attribute_noreturn() raise_not_text(void) {
    ereport(ERROR, (errcode(ERRCODE_CHARACTER_NOT_IN_REPERTOIRE),
                    errmsg("Tarquel: decrypted value is not valid text in the database encoding (%s)",
                           GetDatabaseEncodingName()),
                    errhint("tarquel_decrypt_raw(tarquel_decode(value), ...) gives its bytes as bytea.")));
    pg_unreachable();
}

PG_FUNCTION_INFO_V1(tarquel_pg_encrypt);
PG_FUNCTION_INFO_V1(tarquel_pg_encrypt_raw);
PG_FUNCTION_INFO_V1(tarquel_pg_decrypt);
PG_FUNCTION_INFO_V1(tarquel_pg_decrypt_raw);
PG_FUNCTION_INFO_V1(tarquel_pg_try_decrypt);
PG_FUNCTION_INFO_V1(tarquel_pg_try_decrypt_raw);
PG_FUNCTION_INFO_V1(tarquel_pg_mac);
PG_FUNCTION_INFO_V1(tarquel_pg_encode);
PG_FUNCTION_INFO_V1(tarquel_pg_decode);

/* tarquel_encrypt(plain text|bytea, key, iv [, mode]) -> printable text */
Datum tarquel_pg_encrypt(PG_FUNCTION_ARGS) {
    if (data_is_null(fcinfo, OP_ENCRYPT)) PG_RETURN_NULL();
    PG_RETURN_TEXT_P((text*)run_cipher(fcinfo, OP_ENCRYPT, TARQUEL_TEXT, BAD_VALUE_RAISES));
}

/* tarquel_encrypt_raw(plain text|bytea, key, iv [, mode]) -> bytea */
Datum tarquel_pg_encrypt_raw(PG_FUNCTION_ARGS) {
    if (data_is_null(fcinfo, OP_ENCRYPT)) PG_RETURN_NULL();
    PG_RETURN_BYTEA_P((bytea*)run_cipher(fcinfo, OP_ENCRYPT, TARQUEL_RAW, BAD_VALUE_RAISES));
}

/* tarquel_decrypt(printable text, key, iv [, mode [, padding]]) -> text */
Datum tarquel_pg_decrypt(PG_FUNCTION_ARGS) {
    struct varlena* plain;
    if (data_is_null(fcinfo, OP_DECRYPT)) PG_RETURN_NULL();
    plain = run_cipher(fcinfo, OP_DECRYPT, TARQUEL_TEXT, BAD_VALUE_RAISES);
    if (!valid_in_database(plain)) raise_not_text();
    PG_RETURN_TEXT_P((text*)plain);
}

/* tarquel_decrypt_raw(bytea, key, iv [, mode [, padding]]) -> bytea */
Datum tarquel_pg_decrypt_raw(PG_FUNCTION_ARGS) {
    if (data_is_null(fcinfo, OP_DECRYPT)) PG_RETURN_NULL();
    PG_RETURN_BYTEA_P((bytea*)run_cipher(fcinfo, OP_DECRYPT, TARQUEL_RAW, BAD_VALUE_RAISES));
}

/* tarquel_try_decrypt: as tarquel_decrypt, but NULL for a bad value (bad
 * printable text, bad length or padding, not text in the database
 * encoding). A bad key, IV or mode still raises: it is the same on every
 * row. */
Datum tarquel_pg_try_decrypt(PG_FUNCTION_ARGS) {
    struct varlena* plain;
    if (data_is_null(fcinfo, OP_DECRYPT)) PG_RETURN_NULL();
    plain = run_cipher(fcinfo, OP_DECRYPT, TARQUEL_TEXT, BAD_VALUE_GIVES_NULL);
    if (plain == NULL || !valid_in_database(plain)) PG_RETURN_NULL();
    PG_RETURN_TEXT_P((text*)plain);
}

/* tarquel_try_decrypt_raw: as tarquel_decrypt_raw, NULL for a bad value. */
Datum tarquel_pg_try_decrypt_raw(PG_FUNCTION_ARGS) {
    struct varlena* plain;
    if (data_is_null(fcinfo, OP_DECRYPT)) PG_RETURN_NULL();
    plain = run_cipher(fcinfo, OP_DECRYPT, TARQUEL_RAW, BAD_VALUE_GIVES_NULL);
    if (plain == NULL) PG_RETURN_NULL();
    PG_RETURN_BYTEA_P((bytea*)plain);
}

/* tarquel_mac(data text|bytea, key, iv) -> 16 capital hexadecimal digits:
 * the value encrypted in CBC from the IV, then its last ciphertext block. */
Datum tarquel_pg_mac(PG_FUNCTION_ARGS) {
    struct varlena* data;
    const void* key;
    size_t key_len;
    const void* iv;
    size_t iv_len;
    char hex[TARQUEL_MAC_HEX_SIZE];
    tarquel_status st;
    const char* message;

    if (PG_ARGISNULL(0)) PG_RETURN_NULL();
    data = PG_GETARG_VARLENA_PP(0);
    bytes_arg(fcinfo, 1, &key, &key_len);
    bytes_arg(fcinfo, 2, &iv, &iv_len);
    if (key == NULL || iv == NULL) {
        st = tarquel_mac_value_hex(VARDATA_ANY(data), VARSIZE_ANY_EXHDR(data), key, key_len, iv, iv_len, hex);
        message = tarquel_last_error();
    } else {
        KeyCache* cache = key_cache(fcinfo);
        tarquel_ctx* ctx = cache->ctx;
        size_t in_len = VARSIZE_ANY_EXHDR(data);
        size_t capacity = tarquel_encrypted_size(in_len, TARQUEL_RAW);
        struct varlena* scratch = alloc_result(capacity);
        size_t out_len = capacity;

        st = load_key(cache, key, key_len);
        if (st == TARQUEL_OK) st = tarquel_set_mode(ctx, TARQUEL_CBC);
        if (st == TARQUEL_OK) st = tarquel_set_string_mode(ctx, TARQUEL_RAW);
        if (st == TARQUEL_OK) st = tarquel_set_iv(ctx, iv, iv_len);
        if (st == TARQUEL_OK) st = tarquel_encrypt_string(ctx, VARDATA_ANY(data), in_len, VARDATA(scratch), &out_len);
        if (st == TARQUEL_OK) st = tarquel_mac_hex(ctx, hex);
        message = tarquel_errmsg(ctx);
        pfree(scratch);
    }
    if (st != TARQUEL_OK) raise_status(st, message);
    PG_RETURN_TEXT_P(cstring_to_text_with_len(hex, 16));
}

/*
 * The forms by key name: data (0), tarquel_key (1), IV (2; NULL: the key's),
 * mode (3; NULL: the key's) and, for decryption, padding (4).
 */

/* The named key's handle set up for this call; raises for a NULL key. */
static tarquel_ctx* named_handle(FunctionCallInfo fcinfo, int mode, unsigned form, bool strict) {
    const void* iv = NULL;
    size_t iv_len = 0;
    if (PG_ARGISNULL(1))
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE), errmsg("%s", TARQUEL_MSG_KEY_NOT_SET)));
    if (PG_NARGS() > 2) bytes_arg(fcinfo, 2, &iv, &iv_len);
    return tarquel_pg_named_handle(PG_GETARG_VARLENA_PP(1), mode, (int)form, strict, iv, iv_len);
}

/* Per call site state of the forms by key name: a batch made from the
 * keyring's handle of one key, for the mode asked for (-1: the key's), the
 * form and padding rule, and the IV given (or none: the key's). The key is
 * identified by its index in the keyring together with the keyring's
 * generation, so that a key file read again (after a reload) or another
 * name on the next row never finds the batch of another key. The batch
 * holds its own copy of the key schedule, wiped when it is replaced and by
 * the reset callback on fn_mcxt. */
typedef struct NamedCache {
    tarquel_batch* batch; /* NULL: none */
    uint64 generation;
    size_t index;
    int mode;
    unsigned flags;
    bool has_iv;
    size_t iv_len;
    uint8 iv[TARQUEL_NAMED_IV_MAX];
    MemoryContextCallback reset_cb;
} NamedCache;

static void named_cache_forget(NamedCache* cache) {
    tarquel_batch_free(cache->batch); /* wipes its key schedule */
    cache->batch = NULL;
    explicit_bzero(cache->iv, sizeof cache->iv);
    cache->iv_len = 0;
}

static void named_cache_release(void* arg) {
    named_cache_forget((NamedCache*)arg);
}

static NamedCache* named_cache(FunctionCallInfo fcinfo) {
    NamedCache* cache = (NamedCache*)fcinfo->flinfo->fn_extra;
    if (cache == NULL) {
        cache = (NamedCache*)MemoryContextAllocZero(fcinfo->flinfo->fn_mcxt, sizeof(NamedCache));
        cache->reset_cb.func = named_cache_release;
        cache->reset_cb.arg = cache;
        MemoryContextRegisterResetCallback(fcinfo->flinfo->fn_mcxt, &cache->reset_cb);
        fcinfo->flinfo->fn_extra = cache;
    }
    return cache;
}

/* Whether the cached batch is the one for this row's key and settings. */
static bool named_cache_fits(const NamedCache* cache, uint64 generation, size_t index, int mode, unsigned flags,
                             const void* iv, size_t iv_len) {
    if (cache->batch == NULL || cache->generation != generation || cache->index != index || cache->mode != mode ||
        cache->flags != flags || cache->has_iv != (iv != NULL))
        return false;
    return iv == NULL || (cache->iv_len == iv_len && memcmp(cache->iv, iv, iv_len) == 0);
}

/* Replaces the cached batch by one made from `ctx`, the keyring's handle
 * set up for this row. A handle the batch refuses (a mode that needs an IV
 * without one, say) leaves no batch: its rows then go through the handle,
 * which gives the same refusal on use. An IV too long to keep is not
 * cached either. */
static void named_cache_renew(NamedCache* cache, tarquel_ctx* ctx, uint64 generation, size_t index, int mode,
                              unsigned flags, const void* iv, size_t iv_len) {
    named_cache_forget(cache);
    if (iv != NULL && iv_len > sizeof cache->iv) return;
    if (tarquel_batch_from_ctx(ctx, &cache->batch) != TARQUEL_OK) {
        cache->batch = NULL;
        return;
    }
    cache->generation = generation;
    cache->index = index;
    cache->mode = mode;
    cache->flags = flags;
    cache->has_iv = iv != NULL;
    if (iv != NULL) memcpy(cache->iv, iv, iv_len);
    cache->iv_len = iv_len;
}

/* Encrypts or decrypts argument 0 by key name. NULL for NULL data, or when
 * `on_bad` asks for NULL and the value itself is bad. The key is looked up
 * and the role checked on every call, NULL data or not; the keyring's
 * handle is set up only when the call site's batch does not fit. */
static struct varlena* run_named(FunctionCallInfo fcinfo, Op op, unsigned form, OnBadValue on_bad) {
    int mode = PG_NARGS() <= 3 || PG_ARGISNULL(3) ? -1 : parse_mode(fcinfo, 3);
    unsigned padding = op == OP_DECRYPT ? parse_padding(fcinfo, 4) : 0;
    unsigned flags = form | padding;
    const void* iv = NULL;
    size_t iv_len = 0;
    NamedCache* cache;
    tarquel_keyring* ring;
    uint64 generation;
    size_t index;
    tarquel_ctx* ctx = NULL;
    struct varlena* data;
    const void* in;
    size_t in_len, capacity, out_len;
    struct varlena* result;
    tarquel_status st;
    const char* message;

    if (PG_ARGISNULL(1))
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE), errmsg("%s", TARQUEL_MSG_KEY_NOT_SET)));
    if (PG_NARGS() > 2) bytes_arg(fcinfo, 2, &iv, &iv_len);
    cache = named_cache(fcinfo);
    index = tarquel_pg_named_key(PG_GETARG_VARLENA_PP(1), &ring, &generation);
    if (!named_cache_fits(cache, generation, index, mode, flags, iv, iv_len)) {
        ctx = tarquel_pg_keyring_handle(ring, index, mode, (int)form, padding == 0, iv, iv_len);
        named_cache_renew(cache, ctx, generation, index, mode, flags, iv, iv_len);
    }

    if (PG_ARGISNULL(0)) return NULL;
    data = PG_GETARG_VARLENA_PP(0);
    in = VARDATA_ANY(data);
    in_len = VARSIZE_ANY_EXHDR(data);
    capacity = op == OP_ENCRYPT ? tarquel_encrypted_size(in_len, form) : tarquel_decrypted_max_size(in_len, form);
    result = alloc_result(capacity);
    out_len = capacity;
    if (cache->batch != NULL) {
        st = batch_one(cache->batch, op, in, in_len, VARDATA(result), &out_len, &message);
    } else {
        st = op == OP_ENCRYPT ? tarquel_encrypt_string(ctx, in, in_len, VARDATA(result), &out_len)
                              : tarquel_decrypt_string(ctx, in, in_len, VARDATA(result), &out_len);
        message = tarquel_errmsg(ctx);
    }
    if (st != TARQUEL_OK) {
        if (on_bad == BAD_VALUE_GIVES_NULL && status_is_bad_value(st)) {
            pfree(result);
            return NULL;
        }
        raise_status(st, message);
    }
    SET_VARSIZE(result, VARHDRSZ + out_len);
    return result;
}

PG_FUNCTION_INFO_V1(tarquel_pg_encrypt_named);
PG_FUNCTION_INFO_V1(tarquel_pg_encrypt_raw_named);
PG_FUNCTION_INFO_V1(tarquel_pg_decrypt_named);
PG_FUNCTION_INFO_V1(tarquel_pg_decrypt_raw_named);
PG_FUNCTION_INFO_V1(tarquel_pg_try_decrypt_named);
PG_FUNCTION_INFO_V1(tarquel_pg_try_decrypt_raw_named);
PG_FUNCTION_INFO_V1(tarquel_pg_mac_named);

/* tarquel_encrypt(plain, tarquel_key [, iv [, mode]]) -> printable text */
Datum tarquel_pg_encrypt_named(PG_FUNCTION_ARGS) {
    struct varlena* r = run_named(fcinfo, OP_ENCRYPT, TARQUEL_TEXT, BAD_VALUE_RAISES);
    if (r == NULL) PG_RETURN_NULL();
    PG_RETURN_TEXT_P((text*)r);
}

/* tarquel_encrypt_raw(plain, tarquel_key [, iv [, mode]]) -> bytea */
Datum tarquel_pg_encrypt_raw_named(PG_FUNCTION_ARGS) {
    struct varlena* r = run_named(fcinfo, OP_ENCRYPT, TARQUEL_RAW, BAD_VALUE_RAISES);
    if (r == NULL) PG_RETURN_NULL();
    PG_RETURN_BYTEA_P((bytea*)r);
}

/* tarquel_decrypt(text, tarquel_key [, iv [, mode [, padding]]]) -> text */
Datum tarquel_pg_decrypt_named(PG_FUNCTION_ARGS) {
    struct varlena* r = run_named(fcinfo, OP_DECRYPT, TARQUEL_TEXT, BAD_VALUE_RAISES);
    if (r == NULL) PG_RETURN_NULL();
    if (!valid_in_database(r)) raise_not_text();
    PG_RETURN_TEXT_P((text*)r);
}

/* tarquel_decrypt_raw(bytea, tarquel_key [, iv [, mode [, padding]]]) -> bytea */
Datum tarquel_pg_decrypt_raw_named(PG_FUNCTION_ARGS) {
    struct varlena* r = run_named(fcinfo, OP_DECRYPT, TARQUEL_RAW, BAD_VALUE_RAISES);
    if (r == NULL) PG_RETURN_NULL();
    PG_RETURN_BYTEA_P((bytea*)r);
}

/* tarquel_try_decrypt by key name: NULL for a bad value. */
Datum tarquel_pg_try_decrypt_named(PG_FUNCTION_ARGS) {
    struct varlena* r = run_named(fcinfo, OP_DECRYPT, TARQUEL_TEXT, BAD_VALUE_GIVES_NULL);
    if (r == NULL || !valid_in_database(r)) PG_RETURN_NULL();
    PG_RETURN_TEXT_P((text*)r);
}

/* tarquel_try_decrypt_raw by key name: NULL for a bad value. */
Datum tarquel_pg_try_decrypt_raw_named(PG_FUNCTION_ARGS) {
    struct varlena* r = run_named(fcinfo, OP_DECRYPT, TARQUEL_RAW, BAD_VALUE_GIVES_NULL);
    if (r == NULL) PG_RETURN_NULL();
    PG_RETURN_BYTEA_P((bytea*)r);
}

/* tarquel_mac(data, tarquel_key [, iv]) -> 16 capital hexadecimal digits,
 * in CBC from the given IV or the key's, whatever the key's mode. */
Datum tarquel_pg_mac_named(PG_FUNCTION_ARGS) {
    tarquel_ctx* ctx = named_handle(fcinfo, TARQUEL_CBC, TARQUEL_RAW, true);
    struct varlena* data;
    size_t in_len, out_len;
    struct varlena* scratch;
    char hex[TARQUEL_MAC_HEX_SIZE];
    tarquel_status st;

    if (PG_ARGISNULL(0)) PG_RETURN_NULL();
    data = PG_GETARG_VARLENA_PP(0);
    in_len = VARSIZE_ANY_EXHDR(data);
    out_len = tarquel_encrypted_size(in_len, TARQUEL_RAW);
    scratch = alloc_result(out_len);
    st = tarquel_encrypt_string(ctx, VARDATA_ANY(data), in_len, VARDATA(scratch), &out_len);
    if (st == TARQUEL_OK) st = tarquel_mac_hex(ctx, hex);
    pfree(scratch);
    if (st != TARQUEL_OK) raise_status(st, tarquel_errmsg(ctx));
    PG_RETURN_TEXT_P(cstring_to_text_with_len(hex, 16));
}

/* tarquel_encode(bytea|text) -> printable text */
Datum tarquel_pg_encode(PG_FUNCTION_ARGS) {
    struct varlena* data = PG_GETARG_VARLENA_PP(0);
    size_t in_len = VARSIZE_ANY_EXHDR(data);
    size_t capacity = tarquel_encoded_size(in_len);
    struct varlena* result = alloc_result(capacity);
    size_t out_len = capacity;
    tarquel_status st;

    st = tarquel_encode(VARDATA_ANY(data), in_len, VARDATA(result), &out_len);
    if (st != TARQUEL_OK) raise_status(st, tarquel_last_error());
    SET_VARSIZE(result, VARHDRSZ + out_len);
    PG_RETURN_TEXT_P((text*)result);
}

/* tarquel_decode(printable text) -> bytea */
Datum tarquel_pg_decode(PG_FUNCTION_ARGS) {
    text* t = PG_GETARG_TEXT_PP(0);
    size_t in_len = VARSIZE_ANY_EXHDR(t);
    size_t capacity = tarquel_decoded_size(in_len);
    struct varlena* result = alloc_result(capacity);
    size_t out_len = capacity;
    tarquel_status st;

    st = tarquel_decode(VARDATA_ANY(t), in_len, VARDATA(result), &out_len);
    if (st != TARQUEL_OK) raise_status(st, tarquel_last_error());
    SET_VARSIZE(result, VARHDRSZ + out_len);
    PG_RETURN_BYTEA_P((bytea*)result);
}
