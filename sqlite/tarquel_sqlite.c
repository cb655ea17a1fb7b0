/* The SQLite extension: the component's string formats as SQL functions, so
 * that a column can be encrypted, decrypted or checked where it lies.
 *
 *   sqlite> .load /path/to/tarquel
 *   sqlite> UPDATE users SET email = tarquel_decrypt(email, :key, :iv);
 *
 * Built as tarquel.so (tarquel.dll, tarquel.dylib): SQLite derives the entry
 * point sqlite3_tarquel_init from that file name, so `.load` and
 * load_extension() need no entry point name. The functions are listed in
 * tarquel.h; all are deterministic and innocuous, and stateless per row:
 * every value starts its chain from the IV.
 *
 * The key schedule runs once per statement while the key argument stays the
 * same (a handle kept as SQLite's auxiliary data on the key argument); the
 * handle and the copy of the key are wiped when SQLite releases them. */
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include <string.h>

#include <tarquel.h>

#ifndef SQLITE_INNOCUOUS
#define SQLITE_INNOCUOUS 0
#endif

#if defined(_WIN32)
#define TARQUEL_SQL_EXPORT __declspec(dllexport)
#else
#define TARQUEL_SQL_EXPORT __attribute__((visibility("default")))
#endif

enum { ARG_DATA = 0, ARG_KEY = 1, ARG_IV = 2, ARG_MODE = 3, ARG_PADDING = 4 };

/* What each function does. */
typedef enum { OP_ENCRYPT, OP_DECRYPT, OP_MAC } op_kind;

typedef struct {
    op_kind kind;
    int form;     /* TARQUEL_TEXT or TARQUEL_RAW: printable text or blob */
    int null_bad; /* a bad value gives NULL instead of an error */
} op_spec;

static const op_spec kEncrypt = {OP_ENCRYPT, TARQUEL_TEXT, 0};
static const op_spec kEncryptRaw = {OP_ENCRYPT, TARQUEL_RAW, 0};
static const op_spec kDecrypt = {OP_DECRYPT, TARQUEL_TEXT, 0};
static const op_spec kDecryptRaw = {OP_DECRYPT, TARQUEL_RAW, 0};
static const op_spec kTryDecrypt = {OP_DECRYPT, TARQUEL_TEXT, 1};
static const op_spec kTryDecryptRaw = {OP_DECRYPT, TARQUEL_RAW, 1};
static const op_spec kMac = {OP_MAC, TARQUEL_RAW, 0};

static const char kBadKeyType[] = "Tarquel: Key must be text or blob";
static const char kBadIVType[] = "Tarquel: IV must be text, blob or NULL";
static const char kBadMode[] = "Tarquel: Unknown cipher mode - use 'ecb', 'cbc', 'cfb' or 'ofb'";
static const char kBadPadding[] = "Tarquel: Unknown padding - use 'strict' or 'lax'";

/* Overwrites memory in a way the optimiser keeps. */
static void wipe(void* p, size_t n) {
    volatile unsigned char* b = (volatile unsigned char*)p;
    while (n-- > 0) *b++ = 0;
}

/* A keyed handle, kept for the statement on the key argument. */
typedef struct {
    tarquel_ctx* ctx;
    int iv_loaded;
    int mode, form, strict; /* the handle's settings, -1 before the first row */
    unsigned char* scratch; /* each row's result, before SQLite copies it */
    size_t scratch_cap;
    size_t key_len;
    unsigned char key[TARQUEL_MAX_KEY];
} key_cache;

static void cache_free(void* p) {
    key_cache* c = (key_cache*)p;
    if (c == NULL) return;
    tarquel_free(c->ctx); /* wipes the key schedule and the chain */
    if (c->scratch != NULL) {
        wipe(c->scratch, c->scratch_cap);
        sqlite3_free(c->scratch);
    }
    wipe(c, sizeof *c);
    sqlite3_free(c);
}

/* A handle with no key yet; NULL after reporting that memory ran out. */
static key_cache* cache_new(sqlite3_context* context) {
    key_cache* c = sqlite3_malloc(sizeof *c);
    if (c != NULL) {
        memset(c, 0, sizeof *c);
        c->mode = c->form = c->strict = -1;
        c->ctx = tarquel_new();
    }
    if (c == NULL || c->ctx == NULL) {
        sqlite3_free(c);
        sqlite3_result_error_nomem(context);
        return NULL;
    }
    return c;
}

/* The scratch buffer with room for `n` bytes; NULL when memory runs out.
 * The old contents are wiped before the buffer grows. */
static unsigned char* scratch(key_cache* c, size_t n) {
    if (n <= c->scratch_cap && c->scratch != NULL) return c->scratch;
    if (c->scratch != NULL) {
        wipe(c->scratch, c->scratch_cap);
        sqlite3_free(c->scratch);
    }
    c->scratch_cap = n < 256 ? 256 : n;
    c->scratch = sqlite3_malloc64(c->scratch_cap);
    if (c->scratch == NULL) c->scratch_cap = 0;
    return c->scratch;
}

/* Applies this row's settings, calling the handle only for a change. */
static tarquel_status configure(key_cache* c, int mode, int form, int strict) {
    tarquel_status st = TARQUEL_OK;
    if (c->mode != mode && (st = tarquel_set_mode(c->ctx, mode)) == TARQUEL_OK) c->mode = mode;
    if (st == TARQUEL_OK && c->form != form && (st = tarquel_set_string_mode(c->ctx, form)) == TARQUEL_OK)
        c->form = form;
    if (st == TARQUEL_OK && c->strict != strict && (st = tarquel_set_strict_padding(c->ctx, strict)) == TARQUEL_OK)
        c->strict = strict;
    return st;
}

/* The bytes of a text or blob value ("" for an empty one, never NULL). */
static const unsigned char* value_bytes(sqlite3_value* v, size_t* len) {
    const unsigned char* p =
        sqlite3_value_type(v) == SQLITE_BLOB ? (const unsigned char*)sqlite3_value_blob(v) : sqlite3_value_text(v);
    *len = (size_t)sqlite3_value_bytes(v);
    return p != NULL ? p : (const unsigned char*)"";
}

static int is_bytes(sqlite3_value* v) {
    const int t = sqlite3_value_type(v);
    return t == SQLITE_TEXT || t == SQLITE_BLOB;
}

/* A word of a mode or padding argument, compared without regard to case. */
static int word_is(sqlite3_value* v, const char* word) {
    if (sqlite3_value_type(v) != SQLITE_TEXT) return 0;
    return sqlite3_stricmp((const char*)sqlite3_value_text(v), word) == 0 &&
           (size_t)sqlite3_value_bytes(v) == strlen(word);
}

static int parse_mode(sqlite3_value* v) {
    static const char* const names[] = {"ecb", "cbc", "cfb", "ofb"};
    for (int m = 0; m < 4; ++m)
        if (word_is(v, names[m])) return m;
    return -1;
}

/* Sets `*lax` from the padding argument; 0 on a bad word. */
static int parse_padding(sqlite3_value* v, int* lax) {
    if (word_is(v, "strict")) {
        *lax = 0;
        return 1;
    }
    if (word_is(v, "lax")) {
        *lax = 1;
        return 1;
    }
    return 0;
}

/* The keyed handle for this row: the statement's cached one when the key is
 * the same, otherwise a new one (`*fresh` set), which the caller hands to
 * SQLite at the end or frees. NULL after an error has been reported. */
static key_cache* keyed_handle(sqlite3_context* context, sqlite3_value* key_arg, int* fresh) {
    *fresh = 0;
    if (sqlite3_value_type(key_arg) == SQLITE_NULL) {
        /* No key: a handle without one, so that the component says so. */
        key_cache* c = cache_new(context);
        *fresh = c != NULL;
        return c;
    }
    if (!is_bytes(key_arg)) {
        sqlite3_result_error(context, kBadKeyType, -1);
        return NULL;
    }
    size_t key_len;
    const unsigned char* key = value_bytes(key_arg, &key_len);
    key_cache* c = sqlite3_get_auxdata(context, ARG_KEY);
    if (c != NULL && c->key_len == key_len && memcmp(c->key, key, key_len) == 0) return c;

    c = cache_new(context);
    if (c == NULL) return NULL;
    if (tarquel_set_key(c->ctx, key, key_len) != TARQUEL_OK) {
        sqlite3_result_error(context, tarquel_errmsg(c->ctx), -1);
        cache_free(c);
        return NULL;
    }
    memcpy(c->key, key, key_len); /* 1 to 56 bytes, as set_key accepted it */
    c->key_len = key_len;
    *fresh = 1;
    return c;
}

/* Loads this row's IV, or none for a NULL IV (a handle that held one is
 * keyed anew, so that outside ECB the component reports the missing IV). */
static tarquel_status load_iv(key_cache* c, sqlite3_value* iv_arg) {
    if (sqlite3_value_type(iv_arg) == SQLITE_NULL) {
        if (!c->iv_loaded) return TARQUEL_OK;
        c->iv_loaded = 0;
        tarquel_burn(c->ctx);
        return c->key_len == 0 ? TARQUEL_OK : tarquel_set_key(c->ctx, c->key, c->key_len);
    }
    size_t iv_len;
    const unsigned char* iv = value_bytes(iv_arg, &iv_len);
    c->iv_loaded = 1;
    return tarquel_set_iv(c->ctx, iv, iv_len);
}

/* Reports a failed call: NULL for a bad value in the tarquel_try_ forms,
 * otherwise an SQL error with the component's message. */
static void report(sqlite3_context* context, const op_spec* op, tarquel_status st, const char* msg) {
    if (op->null_bad && (st == TARQUEL_E_INPUT || st == TARQUEL_E_CONVERT))
        sqlite3_result_null(context);
    else if (st == TARQUEL_E_NO_MEMORY)
        sqlite3_result_error_nomem(context);
    else
        sqlite3_result_error(context, msg, -1);
}

/* Runs the operation on a keyed handle whose IV and settings are loaded.
 * The result is built in the handle's scratch buffer and copied by SQLite,
 * which takes small results from its own fast allocator. */
static void run(sqlite3_context* context, const op_spec* op, key_cache* c, const unsigned char* data, size_t len) {
    size_t cap = op->kind == OP_DECRYPT ? tarquel_decrypted_max_size(len, (unsigned)op->form)
                                        : tarquel_encrypted_size(len, (unsigned)op->form);
    if (cap >= (size_t)0x7fffffff) {
        sqlite3_result_error_toobig(context);
        return;
    }
    unsigned char* out = scratch(c, cap + 1);
    if (out == NULL) {
        sqlite3_result_error_nomem(context);
        return;
    }
    tarquel_status st = op->kind == OP_DECRYPT ? tarquel_decrypt_string(c->ctx, data, len, out, &cap)
                                               : tarquel_encrypt_string(c->ctx, data, len, out, &cap);
    char hex[TARQUEL_MAC_HEX_SIZE];
    if (st == TARQUEL_OK && op->kind == OP_MAC) st = tarquel_mac_hex(c->ctx, hex);
    if (st != TARQUEL_OK)
        report(context, op, st, tarquel_errmsg(c->ctx));
    else if (op->kind == OP_MAC)
        sqlite3_result_text(context, hex, 16, SQLITE_TRANSIENT);
    else if (op->kind == OP_DECRYPT && op->form == TARQUEL_TEXT &&
             (!tarquel_is_utf8(out, cap) || memchr(out, 0, cap) != NULL))
        /* TEXT only for UTF-8 without NUL, as PostgreSQL has it: anything
         * else (most wrong IVs on text) is an error, NULL for the try form. */
        report(context, op, TARQUEL_E_INPUT,
               "Tarquel: Output not valid - not UTF-8 text (tarquel_decrypt_raw gives the bytes)");
    else if (op->form == TARQUEL_TEXT) /* printable ciphertext, or the plaintext of tarquel_decrypt */
        sqlite3_result_text64(context, (const char*)out, cap, SQLITE_TRANSIENT, SQLITE_UTF8);
    else
        sqlite3_result_blob64(context, out, cap, SQLITE_TRANSIENT);
    wipe(out, cap);
}

static void cipher_func(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const op_spec* op = sqlite3_user_data(context);
    int mode = TARQUEL_CBC, lax = 0;
    if (op->kind != OP_MAC && argc > ARG_MODE && (mode = parse_mode(argv[ARG_MODE])) < 0) {
        sqlite3_result_error(context, kBadMode, -1);
        return;
    }
    if (argc > ARG_PADDING && !parse_padding(argv[ARG_PADDING], &lax)) {
        sqlite3_result_error(context, kBadPadding, -1);
        return;
    }
    if (sqlite3_value_type(argv[ARG_IV]) != SQLITE_NULL && !is_bytes(argv[ARG_IV])) {
        sqlite3_result_error(context, kBadIVType, -1);
        return;
    }
    if (sqlite3_value_type(argv[ARG_DATA]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    size_t len;
    const unsigned char* data = value_bytes(argv[ARG_DATA], &len);

    int fresh;
    key_cache* c = keyed_handle(context, argv[ARG_KEY], &fresh);
    if (c == NULL) return;
    tarquel_status st = configure(c, mode, op->form, !lax);
    if (st == TARQUEL_OK) st = load_iv(c, argv[ARG_IV]);
    if (st != TARQUEL_OK)
        sqlite3_result_error(context, tarquel_errmsg(c->ctx), -1);
    else
        run(context, op, c, data, len);

    /* Last, as SQLite may release the handle at once. */
    if (fresh && c->key_len != 0)
        sqlite3_set_auxdata(context, ARG_KEY, c, cache_free);
    else if (fresh)
        cache_free(c);
}

/* tarquel_encode(blob) and tarquel_decode(text). */
static void code_func(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const int encode = sqlite3_user_data(context) != NULL;
    (void)argc;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    size_t len;
    const unsigned char* data = value_bytes(argv[0], &len);
    size_t cap = encode ? tarquel_encoded_size(len) : tarquel_decoded_size(len);
    if (cap >= (size_t)0x7fffffff) {
        sqlite3_result_error_toobig(context);
        return;
    }
    unsigned char* out = sqlite3_malloc64(cap + 1);
    if (out == NULL) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const tarquel_status st =
        encode ? tarquel_encode(data, len, (char*)out, &cap) : tarquel_decode((const char*)data, len, out, &cap);
    if (st != TARQUEL_OK) {
        sqlite3_free(out);
        sqlite3_result_error(context, tarquel_last_error(), -1);
    } else if (encode) {
        sqlite3_result_text64(context, (const char*)out, cap, sqlite3_free, SQLITE_UTF8);
    } else {
        sqlite3_result_blob64(context, out, cap, sqlite3_free);
    }
}

static int add(sqlite3* db, const char* name, int argc, void* user,
               void (*fn)(sqlite3_context*, int, sqlite3_value**)) {
    return sqlite3_create_function_v2(db, name, argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, user, fn,
                                      NULL, NULL, NULL);
}

TARQUEL_SQL_EXPORT int sqlite3_tarquel_init(sqlite3* db, char** err, const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    (void)err;
    static const struct {
        const char* name;
        const op_spec* op;
        int min_args, max_args;
    } cipher[] = {
        {"tarquel_encrypt", &kEncrypt, 3, 4},
        {"tarquel_encrypt_raw", &kEncryptRaw, 3, 4},
        {"tarquel_decrypt", &kDecrypt, 3, 5},
        {"tarquel_decrypt_raw", &kDecryptRaw, 3, 5},
        {"tarquel_try_decrypt", &kTryDecrypt, 3, 5},
        {"tarquel_try_decrypt_raw", &kTryDecryptRaw, 3, 5},
        {"tarquel_mac", &kMac, 3, 3},
    };
    int rc = SQLITE_OK;
    for (size_t i = 0; i < sizeof cipher / sizeof cipher[0] && rc == SQLITE_OK; ++i)
        for (int n = cipher[i].min_args; n <= cipher[i].max_args && rc == SQLITE_OK; ++n)
            rc = add(db, cipher[i].name, n, (void*)cipher[i].op, cipher_func);
    static int encode_tag;
    if (rc == SQLITE_OK) rc = add(db, "tarquel_encode", 1, &encode_tag, code_func);
    if (rc == SQLITE_OK) rc = add(db, "tarquel_decode", 1, NULL, code_func);
    return rc;
}
