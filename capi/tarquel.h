/*
 * tarquel.h: the C interface of libtarquel (C99, usable from C++ and from
 * any language's foreign-function interface).
 *
 * Installed as <prefix>/include/tarquel-1/tarquel.h; compile with
 * -I<prefix>/include/tarquel-1 (pkg-config tarquel) and write
 *     #include <tarquel.h>
 *
 * Two ways in:
 *
 * 1. A handle, tarquel_ctx, holding one component: key, chaining register,
 *    cipher mode, string form and padding rule. Every data operation goes on
 *    from the chaining register the previous one left, exactly as the C++
 *    class TTarquel does. One handle serves one thread at a time.
 *
 * 2. One-shot functions for a single value (tarquel_encrypt_value,
 *    tarquel_decrypt_value, tarquel_mac_value...): key, IV, mode and flags
 *    are passed on each call and the chain starts from the IV each time, so
 *    every value stands alone, as database columns hold them. They keep no
 *    state and may be called from any number of threads.
 *
 * Status and messages: every function that can fail returns a
 * tarquel_status. TARQUEL_OK is 0; the other codes tell the class of the
 * failure, and the exact message (for instance "Tarquel: Key not set" or
 * "Tarquel: Input not valid - bad padding") is read with tarquel_errmsg(ctx)
 * for a handle, or tarquel_last_error() (per thread) for the one-shot calls.
 * Nothing thrown inside the library crosses this interface, nothing aborts.
 * Keys and IVs never appear in a message.
 *
 * Output buffers, the C way: `out` is the caller's buffer and `*out_len` its
 * capacity on entry. On TARQUEL_OK, `*out_len` is the number of bytes
 * written. On TARQUEL_E_BUFFER_TOO_SMALL, `*out_len` is the capacity needed
 * and nothing else has changed: no block was processed, the chaining
 * register of a handle did not move. `out` may be NULL when `*out_len` is 0
 * (a pure size query). Text outputs are NOT terminated by a NUL byte unless
 * stated (tarquel_mac_hex, tarquel_mac_value_hex). The size helpers below
 * give the capacity to provide in advance. A NULL pointer with a nonzero
 * length is TARQUEL_E_ARGUMENT, never a crash; a NULL pointer with a zero
 * length is an empty input.
 *
 * Padding: strict by default in this interface (the last decrypted block
 * must end in a count p from 1 to 8 repeated p times, otherwise
 * TARQUEL_E_INPUT "Tarquel: Input not valid - bad padding": a wrong key is
 * then caught but for about one case in 256; a wrong IV in CBC or CFB never
 * is, since it garbles only the first block: for text, tarquel_is_utf8 on
 * the result catches most). TARQUEL_LAX_PADDING, or
 * tarquel_set_strict_padding(ctx, 0), selects the component's own rules
 * instead, which raise no error and differ by the way in: string and value
 * decryption drops a last byte count of 1 to 8 and one byte for any other
 * last byte; file decryption (tarquel_decrypt_file) drops as many bytes as
 * the last byte says, without a range test (0 drops nothing, 9 drops nine).
 *
 * The SQL functions built on this interface (the SQLite extension
 * tarquel.so / tarquel.dll, and the PostgreSQL extension), each stateless
 * per row; mode is 'ecb', 'cbc' (default), 'cfb' or 'ofb' in any case;
 * padding is 'strict' (default) or 'lax' in any case; key and IV are text
 * or blob bytes; the IV may be NULL in ECB; NULL data gives NULL:
 *
 *   tarquel_encrypt(plain, key, iv [, mode])            -> printable text
 *   tarquel_decrypt(text, key, iv [, mode [, padding]]) -> text
 *   tarquel_encrypt_raw(plain, key, iv [, mode])        -> blob
 *   tarquel_decrypt_raw(blob, key, iv [, mode [, padding]]) -> blob
 *   tarquel_try_decrypt(text, key, iv [, mode [, padding]])     -> text or NULL
 *   tarquel_try_decrypt_raw(blob, key, iv [, mode [, padding]]) -> blob or NULL
 *   tarquel_mac(data, key, iv)   -> 16 capital hexadecimal digits (CBC-MAC)
 *   tarquel_encode(blob)         -> printable text
 *   tarquel_decode(text)         -> blob
 *
 * Every cipher function also takes tarquel_key('NAME') in place of the key,
 * a reference to a named key (PostgreSQL: the server's key file; SQLite:
 * keys registered in the connection with tarquel_register_key), its IV and
 * mode used unless given; tarquel_keyring.h reads such key files.
 *
 * The tarquel_try_ forms give NULL where the value itself is bad (bad
 * printable text, too short, a length that is not a multiple of 8, bad
 * padding: TARQUEL_E_INPUT and TARQUEL_E_CONVERT), which finds the bad rows
 * of a column; a bad key, IV, mode, padding word or argument is still an
 * error, since it is the same on every row.
 */
#ifndef TARQUEL_C_H
#define TARQUEL_C_H

#include <stddef.h>
#include <stdint.h>

/* Export macro. TARQUEL_C_BUILDING is defined while libtarquel itself is
 * compiled; define TARQUEL_C_STATIC to link the static library on Windows. */
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(TARQUEL_C_BUILDING)
#define TARQUEL_C_API __declspec(dllexport)
#elif defined(TARQUEL_C_STATIC)
#define TARQUEL_C_API
#else
#define TARQUEL_C_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define TARQUEL_C_API __attribute__((visibility("default")))
#else
#define TARQUEL_C_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- status codes --------------------------------------------------- */

typedef enum tarquel_status {
    TARQUEL_OK = 0,
    TARQUEL_E_KEY = 1,              /* EKeyError: key or IV missing or of a bad length, MAC outside CBC */
    TARQUEL_E_FILE = 2,             /* EFileError: a file could not be opened, created or written */
    TARQUEL_E_INPUT = 3,            /* EInputError: data that cannot be a ciphertext (too short, bad padding...) */
    TARQUEL_E_CONVERT = 4,          /* EConvertError: a character outside the printable alphabet */
    TARQUEL_E_IO = 5,               /* EInOutError: the operating system refused a read or write */
    TARQUEL_E_ARGUMENT = 6,         /* a NULL handle or pointer, an unknown mode, flag or length */
    TARQUEL_E_BUFFER_TOO_SMALL = 7, /* *out_len now holds the capacity needed; no state changed */
    TARQUEL_E_NO_MEMORY = 8,        /* an allocation failed */
    TARQUEL_E_INTERNAL = 9          /* any other failure inside the library */
} tarquel_status;

/* ---- modes and flags -------------------------------------------------- */

/* Chaining modes, the values of TTarquel's TCipherMode. */
enum { TARQUEL_ECB = 0, TARQUEL_CBC = 1, TARQUEL_CFB = 2, TARQUEL_OFB = 3 };

/* String forms (tarquel_set_string_mode) and flags of the one-shot calls
 * (OR-ed). TARQUEL_RAW: raw ciphertext bytes; TARQUEL_TEXT: the printable
 * text form. TARQUEL_LAX_PADDING: the component's own padding rule on
 * decryption instead of the strict default. */
enum { TARQUEL_RAW = 0, TARQUEL_TEXT = 1, TARQUEL_LAX_PADDING = 2 };

/* Sizes. */
enum {
    TARQUEL_BLOCK_SIZE = 8,    /* one cipher block, and the length of the CBC-MAC */
    TARQUEL_MAX_KEY = 56,      /* keys are 1 to 56 bytes */
    TARQUEL_MAX_BUFFER = 4104, /* largest length of the buffer operations */
    TARQUEL_MAC_HEX_SIZE = 17  /* 16 hexadecimal digits and a NUL */
};

/* ---- library -------------------------------------------------------------- */

/* The library version, e.g. "1.14.2.4"; a static string. */
TARQUEL_C_API const char* tarquel_version(void);

/* The message of the last one-shot call (tarquel_*_value, tarquel_encode,
 * tarquel_decode) made on this thread: "" after a success. Valid until the
 * next such call on the same thread. */
TARQUEL_C_API const char* tarquel_last_error(void);

/* ---- sizes -------------------------------------------------------------- */

/* Length of the ciphertext of a `len`-byte plaintext: 0 for 0, otherwise
 * 8 * (len / 8 + 1) raw bytes, or ceil(4L / 3) printable characters with
 * TARQUEL_TEXT in `flags`. SIZE_MAX if it would not fit a size_t. */
TARQUEL_C_API size_t tarquel_encrypted_size(size_t len, unsigned flags);
/* A capacity that always holds the plaintext of a `len`-byte ciphertext
 * (printable characters with TARQUEL_TEXT): len raw, or 3 * len / 4. */
TARQUEL_C_API size_t tarquel_decrypted_max_size(size_t len, unsigned flags);
/* Printable length of `len` bytes: (4 * len + 2) / 3 (SIZE_MAX on overflow). */
TARQUEL_C_API size_t tarquel_encoded_size(size_t len);
/* Bytes decoded from a `len`-character printable text: 3 * len / 4. */
TARQUEL_C_API size_t tarquel_decoded_size(size_t len);

/* ---- the handle ------------------------------------------------------------ */

typedef struct tarquel_ctx tarquel_ctx;

/* A new component: ECB, TARQUEL_TEXT, strict padding, no key, no IV.
 * NULL when memory runs out. */
TARQUEL_C_API tarquel_ctx* tarquel_new(void);
/* Wipes key, tables and chaining register and frees the handle. NULL is
 * allowed. */
TARQUEL_C_API void tarquel_free(tarquel_ctx* ctx);

/* The message of the last call on this handle ("" after a success, a
 * static text for a NULL handle). Valid until the next call on it. */
TARQUEL_C_API const char* tarquel_errmsg(const tarquel_ctx* ctx);

/* Cipher mode: TARQUEL_ECB, _CBC, _CFB or _OFB (anything else:
 * TARQUEL_E_ARGUMENT). tarquel_get_mode gives -1 for a NULL handle. */
TARQUEL_C_API tarquel_status tarquel_set_mode(tarquel_ctx* ctx, int mode);
TARQUEL_C_API int tarquel_get_mode(const tarquel_ctx* ctx);
/* String form of tarquel_encrypt_string / tarquel_decrypt_string:
 * TARQUEL_TEXT or TARQUEL_RAW. -1 for a NULL handle. */
TARQUEL_C_API tarquel_status tarquel_set_string_mode(tarquel_ctx* ctx, int string_mode);
TARQUEL_C_API int tarquel_get_string_mode(const tarquel_ctx* ctx);
/* Strict padding (nonzero, the default here) or the component's own rule
 * (0) for string and file decryption. -1 for a NULL handle. */
TARQUEL_C_API tarquel_status tarquel_set_strict_padding(tarquel_ctx* ctx, int strict);
TARQUEL_C_API int tarquel_get_strict_padding(const tarquel_ctx* ctx);

/* Loads a key of 1 to 56 bytes and runs the key schedule (TARQUEL_E_KEY
 * "Tarquel: Key must be between 1 and 56 bytes" otherwise, the previous
 * key kept). The library wipes its copies of the key. */
TARQUEL_C_API tarquel_status tarquel_set_key(tarquel_ctx* ctx, const void* key, size_t key_len);
/* Loads the chaining register: the IV's bytes XOR-folded onto 8 bytes (a
 * shorter IV is padded with zeros; an empty one is all zero). */
TARQUEL_C_API tarquel_status tarquel_set_iv(tarquel_ctx* ctx, const void* iv, size_t iv_len);
/* Forgets and wipes key and IV. */
TARQUEL_C_API tarquel_status tarquel_burn(tarquel_ctx* ctx);

/* One 8-byte block through the current mode; `in` may equal `out`. */
TARQUEL_C_API tarquel_status tarquel_encrypt_block(tarquel_ctx* ctx, const uint8_t in[8], uint8_t out[8]);
TARQUEL_C_API tarquel_status tarquel_decrypt_block(tarquel_ctx* ctx, const uint8_t in[8], uint8_t out[8]);

/* The caller's buffer, transformed in place: `len` a multiple of 8 from 8
 * to 4104 (TARQUEL_E_INPUT otherwise, nothing changed). Calls go on from
 * the chaining register the previous call left. */
TARQUEL_C_API tarquel_status tarquel_encrypt_buffer(tarquel_ctx* ctx, void* buf, size_t len);
TARQUEL_C_API tarquel_status tarquel_decrypt_buffer(tarquel_ctx* ctx, void* buf, size_t len);

/* A whole byte string, padded, in the handle's string form (printable text
 * or raw bytes). Capacities: tarquel_encrypted_size(in_len, form) and
 * tarquel_decrypted_max_size(in_len, form); a smaller one gives
 * TARQUEL_E_BUFFER_TOO_SMALL before any block is processed. `in` and `out`
 * may overlap. */
TARQUEL_C_API tarquel_status tarquel_encrypt_string(tarquel_ctx* ctx, const void* in, size_t in_len, void* out,
                                                    size_t* out_len);
TARQUEL_C_API tarquel_status tarquel_decrypt_string(tarquel_ctx* ctx, const void* in, size_t in_len, void* out,
                                                    size_t* out_len);

/* A whole file, by NUL-terminated paths. An existing output is replaced only
 * by a complete result. */
TARQUEL_C_API tarquel_status tarquel_encrypt_file(tarquel_ctx* ctx, const char* in_path, const char* out_path);
TARQUEL_C_API tarquel_status tarquel_decrypt_file(tarquel_ctx* ctx, const char* in_path, const char* out_path);

/* The CBC-MAC: the chaining register after a CBC encryption (TARQUEL_E_KEY
 * "Tarquel: Mode must be CBC for CBCMAC" in another mode; `mac` is then all
 * zero, `hex` the empty string). As 8 bytes, or as 16 capital hexadecimal
 * digits followed by a NUL (17 chars). */
TARQUEL_C_API tarquel_status tarquel_mac(tarquel_ctx* ctx, uint8_t mac[8]);
TARQUEL_C_API tarquel_status tarquel_mac_hex(tarquel_ctx* ctx, char hex[17]);

/* ---- data in pieces ------------------------------------------------------------ */

/* An encryption or decryption of data that arrives in pieces (a socket, a
 * compressor's output...): each tarquel_stream_update takes the next piece
 * and gives out what is ready, tarquel_stream_final ends the data. The
 * output is the file format, the bytes of tarquel_encrypt_file for the same
 * data however it is split; decryption gives what tarquel_decrypt_file
 * gives. Decryption keeps the last plaintext back (8 bytes with strict
 * padding, 256 with TARQUEL_LAX_PADDING) until tarquel_stream_final, which
 * checks the padding: a cut input or a wrong key fails there with
 * TARQUEL_E_INPUT, after the plaintext of the earlier pieces was given out.
 *
 * A stream holds its own copy of the key schedule and chaining register,
 * wiped by tarquel_stream_free or when it finishes; the handle it was made
 * from is not changed. One stream serves one thread at a time. After
 * tarquel_stream_final (whatever its outcome) every further update or final
 * gives TARQUEL_E_INPUT "Tarquel: Data already finished".
 *
 * Output buffers as everywhere in this header: *out_len is the capacity on
 * entry and the count written on TARQUEL_OK; TARQUEL_E_BUFFER_TOO_SMALL sets
 * it to the capacity needed and takes nothing. An update of n bytes never
 * needs more than n + 263 bytes, a final more than 256. */
typedef struct tarquel_stream tarquel_stream;

enum { TARQUEL_ENCRYPT = 0, TARQUEL_DECRYPT = 1 };

/* A stream with the key, mode and chaining register of `ctx` (and its
 * padding rule for decryption); `direction` TARQUEL_ENCRYPT or
 * TARQUEL_DECRYPT. TARQUEL_E_KEY "Tarquel: Key not set" / "Tarquel: IV not
 * set" as the handle's operations; the message is read with
 * tarquel_errmsg(ctx). */
TARQUEL_C_API tarquel_status tarquel_stream_new(tarquel_ctx* ctx, int direction, tarquel_stream** out);
/* A stream from a key, an IV and a mode, as tarquel_encrypt_value takes
 * them; `flags` 0 or TARQUEL_LAX_PADDING. A failure's message is read with
 * tarquel_last_error(). */
TARQUEL_C_API tarquel_status tarquel_stream_new_value(int direction, const void* key, size_t key_len, const void* iv,
                                                      size_t iv_len, int mode, unsigned flags, tarquel_stream** out);
/* The next `in_len` bytes; what is ready goes to `out` (which may be `in`). */
TARQUEL_C_API tarquel_status tarquel_stream_update(tarquel_stream* s, const void* in, size_t in_len, void* out,
                                                   size_t* out_len);
/* Ends the data: the padded last block, or the plaintext kept back less the
 * padding (TARQUEL_E_INPUT "Tarquel: Input not valid - length not a
 * multiple of 8" or "Tarquel: Input not valid - bad padding", nothing
 * written). */
TARQUEL_C_API tarquel_status tarquel_stream_final(tarquel_stream* s, void* out, size_t* out_len);
/* The message of the last call on the stream ("" after a success). */
TARQUEL_C_API const char* tarquel_stream_errmsg(const tarquel_stream* s);
/* Wipes and frees the stream; NULL is allowed. */
TARQUEL_C_API void tarquel_stream_free(tarquel_stream* s);

/* ---- one value at a time ---------------------------------------------------- */

/* Encrypts one value, padded, from the IV: the chain starts from `iv` on
 * every call. `iv` NULL (with iv_len 0) means no IV, accepted in ECB only
 * (TARQUEL_E_KEY "Tarquel: IV not set" otherwise); a non-NULL `iv` of length
 * 0 is the all-zero IV. `mode` is TARQUEL_ECB.._OFB; `flags` TARQUEL_TEXT for
 * the printable form. Capacity: tarquel_encrypted_size(len, flags). */
TARQUEL_C_API tarquel_status tarquel_encrypt_value(const void* data, size_t len, const void* key, size_t key_len,
                                                   const void* iv, size_t iv_len, int mode, unsigned flags, void* out,
                                                   size_t* out_len);
/* Decrypts one value (printable text with TARQUEL_TEXT), strict padding
 * unless TARQUEL_LAX_PADDING. Capacity: tarquel_decrypted_max_size(len,
 * flags). */
TARQUEL_C_API tarquel_status tarquel_decrypt_value(const void* data, size_t len, const void* key, size_t key_len,
                                                   const void* iv, size_t iv_len, int mode, unsigned flags, void* out,
                                                   size_t* out_len);
/* The CBC-MAC of one value: the value encrypted (padded) in CBC from the IV,
 * then its last ciphertext block; for an empty value, the IV as loaded. */
TARQUEL_C_API tarquel_status tarquel_mac_value(const void* data, size_t len, const void* key, size_t key_len,
                                               const void* iv, size_t iv_len, uint8_t mac[8]);
TARQUEL_C_API tarquel_status tarquel_mac_value_hex(const void* data, size_t len, const void* key, size_t key_len,
                                                   const void* iv, size_t iv_len, char hex[17]);
/* The one-shot calls keep the key schedule of the last key they were given,
 * per thread, so that a column's calls with one key do not repeat it; the
 * key and schedule are wiped when another key replaces them and when the
 * thread ends. This wipes them now, for the calling thread. */
TARQUEL_C_API void tarquel_forget_value_key(void);

/* ---- many values at once -------------------------------------------------- */

/* A batch encrypts or decrypts many independent values in one call, each
 * exactly as tarquel_encrypt_value / tarquel_decrypt_value would with the
 * batch's key, IV, mode and flags: each from the IV, each padded. Key, IV,
 * mode and flags are set once, when the batch is made; the batch keeps a
 * copy of the key schedule (wiped by tarquel_batch_free) and no other
 * state, so one batch may serve several threads at once.
 *
 * Values: `count` values laid end to end at `data`; value i is the bytes
 * from offsets[i] to offsets[i + 1] (count + 1 nondecreasing offsets).
 *
 * Results: value i's result is the out_lengths[i] bytes at
 * out + out_offsets[i], in the order of the values, none overlapping
 * another. `*out_len` is the capacity of `out` on entry and the bytes used
 * on TARQUEL_OK; tarquel_batch_size gives the capacity needed, and a
 * smaller one gives TARQUEL_E_BUFFER_TOO_SMALL with `*out_len` set to it
 * before any value is done. `out_offsets`, `out_lengths` and `codes` have
 * `count` entries (each may be NULL when count is 0).
 *
 * Per value, codes[i] tells how it went: TARQUEL_VALUE_OK, or the failure
 * that tarquel_decrypt_value reports for it, with its message from
 * tarquel_value_message and its status from tarquel_value_status; a failed
 * value has length 0, the batch goes on with the next. The call itself
 * returns TARQUEL_OK once every value is done, whatever their codes (the
 * count of failed values in `*failed` when it is not NULL); its own
 * failures (a NULL pointer, bad offsets: TARQUEL_E_INPUT "Tarquel: Input not
 * valid - bad value offsets", an `out` that overlaps `data`: TARQUEL_E_INPUT
 * "Tarquel: Output overlaps the input") leave every value undone, with the message in
 * tarquel_last_error() (per thread, like the one-shot calls). */
typedef struct tarquel_batch tarquel_batch;

enum {
    TARQUEL_VALUE_OK = 0,
    TARQUEL_VALUE_BAD_TEXT = 1,          /* TARQUEL_E_CONVERT, a character outside the alphabet */
    TARQUEL_VALUE_TOO_SHORT = 2,         /* TARQUEL_E_INPUT, fewer than 8 ciphertext bytes */
    TARQUEL_VALUE_NOT_MULTIPLE_OF_8 = 3, /* TARQUEL_E_INPUT, a ciphertext length not a multiple of 8 */
    TARQUEL_VALUE_BAD_PADDING = 4        /* TARQUEL_E_INPUT, bad padding under the strict rule */
};

/* A batch with a key of 1 to 56 bytes, an IV (NULL: none, accepted in ECB
 * only), a mode and the flags of the one-shot calls (TARQUEL_TEXT,
 * TARQUEL_LAX_PADDING). Failures as tarquel_encrypt_value's, the message in
 * tarquel_last_error(). */
TARQUEL_C_API tarquel_status tarquel_batch_new(const void* key, size_t key_len, const void* iv, size_t iv_len, int mode,
                                               unsigned flags, tarquel_batch** out);
/* A batch with the key, mode, string form and padding rule of `ctx`, and its
 * chaining register as it stands now as the IV (the message of a failure in
 * tarquel_errmsg(ctx)). */
TARQUEL_C_API tarquel_status tarquel_batch_from_ctx(tarquel_ctx* ctx, tarquel_batch** out);
/* Wipes and frees the batch; NULL is allowed. */
TARQUEL_C_API void tarquel_batch_free(tarquel_batch* b);

/* The capacity of `out` that holds the results of the values, for
 * direction TARQUEL_ENCRYPT or TARQUEL_DECRYPT; SIZE_MAX for a NULL
 * batch, bad offsets or an unknown direction. */
TARQUEL_C_API size_t tarquel_batch_size(const tarquel_batch* b, int direction, const size_t* offsets, size_t count);

TARQUEL_C_API tarquel_status tarquel_batch_encrypt(const tarquel_batch* b, const void* data, const size_t* offsets,
                                                   size_t count, void* out, size_t* out_len, size_t* out_offsets,
                                                   size_t* out_lengths, unsigned char* codes, size_t* failed);
TARQUEL_C_API tarquel_status tarquel_batch_decrypt(const tarquel_batch* b, const void* data, const size_t* offsets,
                                                   size_t count, void* out, size_t* out_len, size_t* out_offsets,
                                                   size_t* out_lengths, unsigned char* codes, size_t* failed);

/* The message of a value code, the one the single-value call gives ("" for
 * TARQUEL_VALUE_OK and for an unknown code), and its status. */
TARQUEL_C_API const char* tarquel_value_message(int code);
TARQUEL_C_API tarquel_status tarquel_value_status(int code);

/* Bytes to printable text and back (no key needed). Capacities:
 * tarquel_encoded_size(len) and tarquel_decoded_size(len). tarquel_decode
 * gives TARQUEL_E_CONVERT "Tarquel: Error converting from Base64 - invalid
 * character" at a character outside the alphabet. */
TARQUEL_C_API tarquel_status tarquel_encode(const void* data, size_t len, char* out, size_t* out_len);
TARQUEL_C_API tarquel_status tarquel_decode(const char* text, size_t len, void* out, size_t* out_len);

/* 1 when the len bytes at data are well-formed UTF-8 (shortest forms, no
 * surrogates, nothing above U+10FFFF; NUL counts as text), else 0; a NULL
 * data with a nonzero len is 0. For decrypted text: a wrong IV in CBC or CFB
 * garbles the first block while the padding stays valid, and garbled bytes
 * are rarely UTF-8. */
TARQUEL_C_API int tarquel_is_utf8(const void* data, size_t len);

#ifdef __cplusplus
}
#endif

#endif /* TARQUEL_C_H */
