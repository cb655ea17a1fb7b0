/* The SQLite extension: the component's string formats as SQL functions, so
 * that a column can be encrypted, decrypted or checked where it lies.
 *
 *   sqlite> .load /path/to/tarquel
 *   sqlite> UPDATE users SET email = tarquel_decrypt(email, :key, :iv);
 *
 * Built as tarquel.so (tarquel.dll, tarquel.dylib): SQLite derives the entry
 * point sqlite3_tarquel_init from that file name, so `.load` and
 * load_extension() need no entry point name. The functions are listed in
 * tarquel.h; the cipher and coding functions are deterministic and
 * innocuous, and stateless per row: every value starts its chain from the
 * IV. tarquel_register_key and tarquel_forget_key run only from top-level
 * statements (SQLITE_DIRECTONLY), never from a view, trigger or schema.
 *
 * Keys by name: tarquel_register_key('NAME', key, iv [, mode]), with key
 * and IV bound as parameters, keeps a key in the connection's memory until
 * the connection closes (then it is wiped); tarquel_key('NAME') gives a
 * reference to it, a small blob holding the name only, which every cipher
 * function takes in place of the key:
 *
 *   SELECT tarquel_register_key('legacy', ?, ?, 'cbc');
 *   CREATE VIEW people AS SELECT tarquel_decrypt(email, tarquel_key('legacy')) AS email FROM users;
 *
 * The IV and mode then come from the registered key unless given (an IV or
 * mode argument of NULL also means the key's own). A schema written so
 * names no key byte.
 *
 * The key schedule runs once per statement while the key argument stays the
 * same (a handle kept as SQLite's auxiliary data on the key argument); the
 * handle and the copy of the key are wiped when SQLite releases them. Each
 * row's value goes through a batch of the library made from that handle for
 * the row's IV, mode, form and padding rule, and kept with it while they stay
 * the same: a row costs no allocation and no key or IV loading, and its
 * result is written once, into a buffer of the statement, which SQLite
 * copies into its own value. */
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include <string.h>

#include <tarquel.h>
#include <tarquel_keyring.h>
#include <tarquel_messages.h>

#ifndef SQLITE_DIRECTONLY
#define SQLITE_DIRECTONLY 0
#endif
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
static const char kBadMode[] = TARQUEL_MSG_BAD_MODE_NAME;
static const char kBadPadding[] = TARQUEL_MSG_BAD_PADDING_NAME;
static const char kIVNotSet[] = TARQUEL_MSG_IV_NOT_SET;
static const char kNotUtf8[] = TARQUEL_MSG_NOT_UTF8 " (tarquel_decrypt_raw gives the bytes)";

/* A key reference: this prefix, then the key's name. */
static const unsigned char kKeyRefMagic[] = {0x00, 't', 'a', 'r', 'q', 'u', 'e', 'l', '-', 'k', 'e', 'y', 0x00};
enum { KEY_REF_MAGIC_LEN = (int)sizeof kKeyRefMagic };

/* Overwrites memory in a way the optimiser keeps. */
static void wipe(void* p, size_t n) {
    volatile unsigned char* b = (volatile unsigned char*)p;
    while (n-- > 0) *b++ = 0;
}

/* ---- the connection's named keys ---- */

typedef struct named_key {
    struct named_key* next;
    size_t name_len;
    char name[TARQUEL_KEY_NAME_MAX + 1];
    int mode;
    size_t key_len;
    unsigned char key[TARQUEL_MAX_KEY];
    unsigned char* iv; /* NULL: none (ECB only) */
    size_t iv_len;
} named_key;

/* The keys of one connection, shared by its functions: freed and wiped
 * when the last of them is dropped, as the connection closes. */
typedef struct registry {
    named_key* keys;
    int refs;
} registry;

/* What each registered function is handed: its operation and the
 * connection's keys. */
typedef struct binding {
    const op_spec* op;
    registry* reg;
} binding;

static void named_key_free(named_key* k) {
    if (k->iv != NULL) {
        wipe(k->iv, k->iv_len);
        sqlite3_free(k->iv);
    }
    wipe(k, sizeof *k);
    sqlite3_free(k);
}

static void registry_release(registry* reg) {
    if (reg == NULL || --reg->refs > 0) return;
    while (reg->keys != NULL) {
        named_key* next = reg->keys->next;
        named_key_free(reg->keys);
        reg->keys = next;
    }
    sqlite3_free(reg);
}

static void binding_free(void* p) {
    binding* b = (binding*)p;
    registry_release(b->reg);
    sqlite3_free(b);
}

static named_key** registry_slot(registry* reg, const char* name, size_t len) {
    named_key** slot = &reg->keys;
    while (*slot != NULL && ((*slot)->name_len != len || memcmp((*slot)->name, name, len) != 0)) slot = &(*slot)->next;
    return slot;
}

/* The name inside a key reference, or NULL when the value is none. */
static const char* key_ref_name(sqlite3_value* v, size_t* len) {
    if (sqlite3_value_type(v) != SQLITE_BLOB) return NULL;
    const int n = sqlite3_value_bytes(v);
    const unsigned char* p = sqlite3_value_blob(v);
    if (n <= KEY_REF_MAGIC_LEN || p == NULL || memcmp(p, kKeyRefMagic, KEY_REF_MAGIC_LEN) != 0) return NULL;
    *len = (size_t)(n - KEY_REF_MAGIC_LEN);
    return (const char*)p + KEY_REF_MAGIC_LEN;
}

/* Reports an unknown key by its name: Tarquel: Unknown key "legacy". */
static void report_unknown_key(sqlite3_context* context, const char* name, size_t len) {
    char* m = sqlite3_mprintf("%s \"%.*s\"", TARQUEL_MSG_UNKNOWN_KEY, (int)len, name);
    if (m == NULL) {
        sqlite3_result_error_nomem(context);
        return;
    }
    sqlite3_result_error(context, m, -1);
    sqlite3_free(m);
}

/* A keyed handle, kept for the statement on the key argument. */
typedef struct {
    tarquel_ctx* ctx;
    int iv_loaded;
    int mode, form, strict; /* the handle's settings, -1 before the first row */
    tarquel_batch* batch;   /* the handle's key with batch_iv; NULL: none yet */
    int batch_mode, batch_flags;
    unsigned char batch_iv[TARQUEL_BLOCK_SIZE]; /* the IV folded onto 8 bytes */
    unsigned char* scratch;                     /* each row's result, before SQLite copies it */
    size_t scratch_cap;
    size_t key_len;
    unsigned char key[TARQUEL_MAX_KEY];
} key_cache;

static void cache_free(void* p) {
    key_cache* c = (key_cache*)p;
    if (c == NULL) return;
    tarquel_free(c->ctx);         /* wipes the key schedule and the chain */
    tarquel_batch_free(c->batch); /* likewise */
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
    if (sqlite3_value_type(v) != SQLITE_TEXT) return -1;
    const char* name = (const char*)sqlite3_value_text(v);
    return tarquel_mode_from_name(name, (size_t)sqlite3_value_bytes(v));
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
static key_cache* keyed_handle(sqlite3_context* context, const unsigned char* key, size_t key_len, int* fresh) {
    *fresh = 0;
    if (key == NULL) {
        /* No key: a handle without one, so that the component says so. */
        key_cache* c = cache_new(context);
        *fresh = c != NULL;
        return c;
    }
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

/* Loads this row's IV, or none for NULL (a handle that held one is keyed
 * anew, so that outside ECB the component reports the missing IV). */
static tarquel_status load_iv(key_cache* c, const unsigned char* iv, size_t iv_len) {
    if (iv == NULL) {
        if (!c->iv_loaded) return TARQUEL_OK;
        c->iv_loaded = 0;
        tarquel_burn(c->ctx);
        return c->key_len == 0 ? TARQUEL_OK : tarquel_set_key(c->ctx, c->key, c->key_len);
    }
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

/* Room in the handle's scratch buffer for the result of `op` on `len` bytes,
 * its size in *cap; NULL, with the SQL error set, when SQLite could not take
 * a result that long or memory runs out. */
static unsigned char* result_room(sqlite3_context* context, const op_spec* op, key_cache* c, size_t len, size_t* cap) {
    *cap = op->kind == OP_DECRYPT ? tarquel_decrypted_max_size(len, (unsigned)op->form)
                                  : tarquel_encrypted_size(len, (unsigned)op->form);
    if (*cap >= (size_t)0x7fffffff) {
        sqlite3_result_error_toobig(context);
        return NULL;
    }
    unsigned char* out = scratch(c, *cap + 1);
    if (out == NULL) sqlite3_result_error_nomem(context);
    return out;
}

/* Runs the operation on a keyed handle whose IV and settings are loaded.
 * The result is built in the handle's scratch buffer and copied by SQLite,
 * which takes small results from its own fast allocator. */
static void run(sqlite3_context* context, const op_spec* op, key_cache* c, const unsigned char* data, size_t len) {
    size_t cap = 0;
    unsigned char* out = result_room(context, op, c, len, &cap);
    if (out == NULL) return;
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
        report(context, op, TARQUEL_E_INPUT, kNotUtf8);
    else if (op->form == TARQUEL_TEXT) /* printable ciphertext, or the plaintext of tarquel_decrypt */
        sqlite3_result_text64(context, (const char*)out, cap, SQLITE_TRANSIENT, SQLITE_UTF8);
    else
        sqlite3_result_blob64(context, out, cap, SQLITE_TRANSIENT);
    wipe(out, cap);
}

/* The IV folded onto 8 bytes, as the component loads it. */
static void fold_iv(const unsigned char* iv, size_t iv_len, unsigned char out[TARQUEL_BLOCK_SIZE]) {
    memset(out, 0, TARQUEL_BLOCK_SIZE);
    for (size_t i = 0; i < iv_len; ++i) out[i % TARQUEL_BLOCK_SIZE] ^= iv[i];
}

/* The handle's batch for this row's IV (NULL only in ECB), mode and flags:
 * the one kept when they are the same, otherwise one made from the keyed
 * handle, which runs no key schedule. NULL after an error was reported. */
static tarquel_batch* row_batch(sqlite3_context* context, key_cache* c, const unsigned char* iv, size_t iv_len,
                                int mode, int form, int strict) {
    const int flags = form | (strict ? 0 : TARQUEL_LAX_PADDING);
    unsigned char folded[TARQUEL_BLOCK_SIZE];
    fold_iv(iv, iv_len, folded);
    if (c->batch != NULL && c->batch_mode == mode && c->batch_flags == flags &&
        (mode == TARQUEL_ECB || memcmp(c->batch_iv, folded, sizeof folded) == 0))
        return c->batch;
    tarquel_batch_free(c->batch);
    c->batch = NULL;
    tarquel_status st = configure(c, mode, form, strict);
    if (st == TARQUEL_OK) st = load_iv(c, iv, iv_len);
    if (st == TARQUEL_OK) st = tarquel_batch_from_ctx(c->ctx, &c->batch);
    if (st != TARQUEL_OK) {
        report(context, &kEncrypt, st, tarquel_errmsg(c->ctx));
        return NULL;
    }
    c->batch_mode = mode;
    c->batch_flags = flags;
    memcpy(c->batch_iv, folded, sizeof folded);
    return c->batch;
}

/* Encrypts or decrypts one row's value through the batch `b`, into the
 * handle's scratch buffer, and hands the result to SQLite. */
static void run_batch(sqlite3_context* context, const op_spec* op, key_cache* c, tarquel_batch* b,
                      const unsigned char* data, size_t len) {
    size_t cap = 0;
    unsigned char* out = result_room(context, op, c, len, &cap);
    if (out == NULL) return;
    const size_t offsets[2] = {0, len};
    size_t out_offset = 0, out_length = 0;
    unsigned char code = TARQUEL_VALUE_OK;
    const tarquel_status st =
        op->kind == OP_DECRYPT
            ? tarquel_batch_decrypt(b, data, offsets, 1, out, &cap, &out_offset, &out_length, &code, NULL)
            : tarquel_batch_encrypt(b, data, offsets, 1, out, &cap, &out_offset, &out_length, &code, NULL);
    const unsigned char* result = out + out_offset;
    if (st != TARQUEL_OK)
        report(context, op, st, tarquel_last_error());
    else if (code != TARQUEL_VALUE_OK)
        report(context, op, tarquel_value_status(code), tarquel_value_message(code));
    else if (op->kind == OP_DECRYPT && op->form == TARQUEL_TEXT &&
             (!tarquel_is_utf8(result, out_length) || memchr(result, 0, out_length) != NULL))
        report(context, op, TARQUEL_E_INPUT, kNotUtf8);
    else if (op->form == TARQUEL_TEXT) /* printable ciphertext, or the plaintext of tarquel_decrypt */
        sqlite3_result_text64(context, (const char*)result, out_length, SQLITE_TRANSIENT, SQLITE_UTF8);
    else
        sqlite3_result_blob64(context, result, out_length, SQLITE_TRANSIENT);
    /* The buffer is reachable until cache_free wipes it, so this plain
     * clearing stays; done a word at a time, unlike wipe(). */
    memset(out, 0, cap);
}

/* The key, IV and mode of one call: from the arguments, or from a named
 * key for a key reference (IV and mode unless given). */
typedef struct {
    const unsigned char* key; /* NULL: no key */
    size_t key_len;
    const unsigned char* iv; /* NULL: no IV */
    size_t iv_len;
    int mode;
} call_keys;

static int arg_given(int argc, sqlite3_value** argv, int i) {
    return argc > i && sqlite3_value_type(argv[i]) != SQLITE_NULL;
}

/* Fills `k` for this call; 0 after reporting an error. */
static int resolve_keys(sqlite3_context* context, const binding* b, int argc, sqlite3_value** argv, call_keys* k) {
    const op_spec* op = b->op;
    size_t name_len = 0;
    const char* name = key_ref_name(argv[ARG_KEY], &name_len);
    const named_key* nk = NULL;
    if (name != NULL) {
        nk = *registry_slot(b->reg, name, name_len);
        if (nk == NULL) {
            report_unknown_key(context, name, name_len);
            return 0;
        }
    }
    k->mode = nk != NULL ? nk->mode : TARQUEL_CBC;
    if (op->kind == OP_MAC)
        k->mode = TARQUEL_CBC;
    else if ((nk == NULL || arg_given(argc, argv, ARG_MODE)) && argc > ARG_MODE &&
             (k->mode = parse_mode(argv[ARG_MODE])) < 0) {
        sqlite3_result_error(context, kBadMode, -1);
        return 0;
    }
    if (argc > ARG_IV && sqlite3_value_type(argv[ARG_IV]) != SQLITE_NULL && !is_bytes(argv[ARG_IV])) {
        sqlite3_result_error(context, kBadIVType, -1);
        return 0;
    }
    k->iv = NULL;
    k->iv_len = 0;
    if (arg_given(argc, argv, ARG_IV))
        k->iv = value_bytes(argv[ARG_IV], &k->iv_len);
    else if (nk != NULL && nk->iv != NULL) {
        k->iv = nk->iv;
        k->iv_len = nk->iv_len;
    }
    if (nk != NULL) {
        k->key = nk->key;
        k->key_len = nk->key_len;
    } else if (sqlite3_value_type(argv[ARG_KEY]) == SQLITE_NULL) {
        k->key = NULL;
        k->key_len = 0;
    } else if (is_bytes(argv[ARG_KEY])) {
        k->key = value_bytes(argv[ARG_KEY], &k->key_len);
    } else {
        sqlite3_result_error(context, kBadKeyType, -1);
        return 0;
    }
    return 1;
}

static void cipher_func(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const binding* b = sqlite3_user_data(context);
    const op_spec* op = b->op;
    int lax = 0;
    call_keys k;
    if (!resolve_keys(context, b, argc, argv, &k)) return;
    if (argc > ARG_PADDING && !parse_padding(argv[ARG_PADDING], &lax)) {
        sqlite3_result_error(context, kBadPadding, -1);
        return;
    }
    if (sqlite3_value_type(argv[ARG_DATA]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    size_t len;
    const unsigned char* data = value_bytes(argv[ARG_DATA], &len);

    int fresh;
    key_cache* c = keyed_handle(context, k.key, k.key_len, &fresh);
    if (c == NULL) return;
    if (op->kind != OP_MAC && k.key != NULL && (k.iv != NULL || k.mode == TARQUEL_ECB)) {
        /* The common case: a key, and an IV where the mode needs one. */
        tarquel_batch* b = row_batch(context, c, k.iv, k.iv_len, k.mode, op->form, !lax);
        if (b != NULL) run_batch(context, op, c, b, data, len);
    } else {
        /* The MAC, and the refusals of a missing key or IV, through the
         * handle. */
        tarquel_status st = configure(c, k.mode, op->form, !lax);
        if (st == TARQUEL_OK) st = load_iv(c, k.iv, k.iv_len);
        if (st != TARQUEL_OK)
            sqlite3_result_error(context, tarquel_errmsg(c->ctx), -1);
        else
            run(context, op, c, data, len);
    }

    /* Last, as SQLite may release the handle at once. */
    if (fresh && c->key_len != 0)
        sqlite3_set_auxdata(context, ARG_KEY, c, cache_free);
    else if (fresh)
        cache_free(c);
}

/* tarquel_key('NAME') -> a reference to a named key: the name, never bytes. */
static void key_func(sqlite3_context* context, int argc, sqlite3_value** argv) {
    (void)argc;
    const unsigned char* name = sqlite3_value_text(argv[0]);
    const size_t len = (size_t)sqlite3_value_bytes(argv[0]);
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT || !tarquel_key_name_valid((const char*)name, len)) {
        sqlite3_result_error(context, TARQUEL_MSG_BAD_KEY_NAME, -1);
        return;
    }
    unsigned char ref[KEY_REF_MAGIC_LEN + TARQUEL_KEY_NAME_MAX];
    memcpy(ref, kKeyRefMagic, KEY_REF_MAGIC_LEN);
    memcpy(ref + KEY_REF_MAGIC_LEN, name, len);
    sqlite3_result_blob(context, ref, KEY_REF_MAGIC_LEN + (int)len, SQLITE_TRANSIENT);
}

/* The name argument of the registry functions; NULL after an error. */
static const char* name_arg(sqlite3_context* context, sqlite3_value* v, size_t* len) {
    const char* name = (const char*)sqlite3_value_text(v);
    *len = (size_t)sqlite3_value_bytes(v);
    if (sqlite3_value_type(v) != SQLITE_TEXT || !tarquel_key_name_valid(name, *len)) {
        sqlite3_result_error(context, TARQUEL_MSG_BAD_KEY_NAME, -1);
        return NULL;
    }
    return name;
}

/* tarquel_register_key('NAME', key, iv [, mode]) -> 1: keeps the key for
 * this connection, replacing one of the same name. */
static void register_func(sqlite3_context* context, int argc, sqlite3_value** argv) {
    registry* reg = ((const binding*)sqlite3_user_data(context))->reg;
    size_t name_len;
    const char* name = name_arg(context, argv[0], &name_len);
    if (name == NULL) return;
    int mode = TARQUEL_CBC;
    if (argc > 3 && (mode = parse_mode(argv[3])) < 0) {
        sqlite3_result_error(context, kBadMode, -1);
        return;
    }
    if (!is_bytes(argv[1])) {
        sqlite3_result_error(context, kBadKeyType, -1);
        return;
    }
    const int has_iv = sqlite3_value_type(argv[2]) != SQLITE_NULL;
    if (has_iv && !is_bytes(argv[2])) {
        sqlite3_result_error(context, kBadIVType, -1);
        return;
    }
    if (!has_iv && mode != TARQUEL_ECB) {
        sqlite3_result_error(context, kIVNotSet, -1);
        return;
    }
    size_t key_len, iv_len = 0;
    const unsigned char* key = value_bytes(argv[1], &key_len);
    const unsigned char* iv = has_iv ? value_bytes(argv[2], &iv_len) : NULL;

    /* The component checks the key's length. */
    tarquel_ctx* check = tarquel_new();
    if (check == NULL) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (tarquel_set_key(check, key, key_len) != TARQUEL_OK) {
        sqlite3_result_error(context, tarquel_errmsg(check), -1);
        tarquel_free(check);
        return;
    }
    tarquel_free(check);

    named_key* k = sqlite3_malloc(sizeof *k);
    unsigned char* iv_copy = has_iv ? sqlite3_malloc64(iv_len + 1) : NULL;
    if (k == NULL || (has_iv && iv_copy == NULL)) {
        sqlite3_free(k);
        sqlite3_free(iv_copy);
        sqlite3_result_error_nomem(context);
        return;
    }
    memset(k, 0, sizeof *k);
    memcpy(k->name, name, name_len);
    k->name_len = name_len;
    k->mode = mode;
    memcpy(k->key, key, key_len);
    k->key_len = key_len;
    if (has_iv && iv_len != 0) memcpy(iv_copy, iv, iv_len);
    k->iv = iv_copy;
    k->iv_len = iv_len;

    named_key** slot = registry_slot(reg, name, name_len);
    if (*slot != NULL) {
        k->next = (*slot)->next;
        named_key_free(*slot);
    }
    *slot = k;
    sqlite3_result_int(context, 1);
}

/* tarquel_forget_key('NAME') -> 1 if the key was registered, else 0; its
 * bytes are wiped. */
static void forget_func(sqlite3_context* context, int argc, sqlite3_value** argv) {
    registry* reg = ((const binding*)sqlite3_user_data(context))->reg;
    size_t name_len;
    (void)argc;
    const char* name = name_arg(context, argv[0], &name_len);
    if (name == NULL) return;
    named_key** slot = registry_slot(reg, name, name_len);
    named_key* k = *slot;
    if (k != NULL) {
        *slot = k->next;
        named_key_free(k);
    }
    sqlite3_result_int(context, k != NULL);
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

/* Registers a function that reaches the connection's keys; `flags` beside
 * SQLITE_UTF8. The binding is released with the function. */
static int add_bound(sqlite3* db, registry* reg, const char* name, int argc, int flags, const op_spec* op,
                     void (*fn)(sqlite3_context*, int, sqlite3_value**)) {
    binding* b = sqlite3_malloc(sizeof *b);
    if (b == NULL) return SQLITE_NOMEM;
    b->op = op;
    b->reg = reg;
    ++reg->refs;
    /* On failure SQLite calls binding_free itself. */
    return sqlite3_create_function_v2(db, name, argc, SQLITE_UTF8 | flags, b, fn, NULL, NULL, binding_free);
}

TARQUEL_SQL_EXPORT int sqlite3_tarquel_init(sqlite3* db, char** err, const sqlite3_api_routines* api) {
    SQLITE_EXTENSION_INIT2(api);
    (void)err;
    static const struct {
        const char* name;
        const op_spec* op;
        int min_args, max_args;
    } cipher[] = {
        {"tarquel_encrypt", &kEncrypt, 2, 4},
        {"tarquel_encrypt_raw", &kEncryptRaw, 2, 4},
        {"tarquel_decrypt", &kDecrypt, 2, 5},
        {"tarquel_decrypt_raw", &kDecryptRaw, 2, 5},
        {"tarquel_try_decrypt", &kTryDecrypt, 2, 5},
        {"tarquel_try_decrypt_raw", &kTryDecryptRaw, 2, 5},
        {"tarquel_mac", &kMac, 2, 3},
    };
    registry* reg = sqlite3_malloc(sizeof *reg);
    if (reg == NULL) return SQLITE_NOMEM;
    reg->keys = NULL;
    reg->refs = 1; /* ours, until the functions hold it */

    const int pure = SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = SQLITE_OK;
    for (size_t i = 0; i < sizeof cipher / sizeof cipher[0] && rc == SQLITE_OK; ++i)
        for (int n = cipher[i].min_args; n <= cipher[i].max_args && rc == SQLITE_OK; ++n)
            rc = add_bound(db, reg, cipher[i].name, n, pure, cipher[i].op, cipher_func);
    /* Registering keys is for statements only, never for a schema. */
    for (int n = 3; n <= 4 && rc == SQLITE_OK; ++n)
        rc = add_bound(db, reg, "tarquel_register_key", n, SQLITE_DIRECTONLY, NULL, register_func);
    if (rc == SQLITE_OK) rc = add_bound(db, reg, "tarquel_forget_key", 1, SQLITE_DIRECTONLY, NULL, forget_func);
    registry_release(reg);
    static int encode_tag;
    if (rc == SQLITE_OK) rc = add(db, "tarquel_key", 1, NULL, key_func);
    if (rc == SQLITE_OK) rc = add(db, "tarquel_encode", 1, &encode_tag, code_func);
    if (rc == SQLITE_OK) rc = add(db, "tarquel_decode", 1, NULL, code_func);
    return rc;
}
