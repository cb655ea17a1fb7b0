/* The C interface: one value encrypted and decrypted with the one-shot
 * calls, then a handle used for a chain of strings and a CBC-MAC, and a
 * failure read back with its message.
 *
 *   c_example [work-directory]
 *
 * The key and IV here are fixed for the example; a real program takes them
 * from its user and never prints them. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tarquel.h>

static const char kKey[] = "correct horse battery staple";
static const char kIV[] = "8 bytes!";

static int fail(const char* what, const char* msg) {
    fprintf(stderr, "%s: %s\n", what, msg);
    return 1;
}

int main(void) {
    const char* message = "Meet me at the usual place at nine.";
    const size_t len = strlen(message);

    /* One value: ask the size, then encrypt into a buffer of that size. */
    size_t text_len = 0;
    if (tarquel_encrypt_value(message, len, kKey, strlen(kKey), kIV, strlen(kIV), TARQUEL_CBC, TARQUEL_TEXT, NULL,
                              &text_len) != TARQUEL_E_BUFFER_TOO_SMALL)
        return fail("size query", tarquel_last_error());
    char* text = malloc(text_len + 1);
    if (text == NULL) return fail("malloc", "out of memory");
    if (tarquel_encrypt_value(message, len, kKey, strlen(kKey), kIV, strlen(kIV), TARQUEL_CBC, TARQUEL_TEXT, text,
                              &text_len) != TARQUEL_OK)
        return fail("encrypt", tarquel_last_error());
    text[text_len] = '\0';

    char plain[64];
    size_t plain_len = sizeof plain;
    if (tarquel_decrypt_value(text, text_len, kKey, strlen(kKey), kIV, strlen(kIV), TARQUEL_CBC, TARQUEL_TEXT, plain,
                              &plain_len) != TARQUEL_OK)
        return fail("decrypt", tarquel_last_error());
    printf("Library:   %s\nString:    %s\nEncrypted: %s\nDecrypted: %.*s\n", tarquel_version(), message, text,
           (int)plain_len, plain);
    if (plain_len != len || memcmp(plain, message, len) != 0) return fail("round trip", "differs");

    /* The same value with another key: strict padding refuses it. */
    plain_len = sizeof plain;
    tarquel_status st = tarquel_decrypt_value(text, text_len, "wrong key", 9, kIV, strlen(kIV), TARQUEL_CBC,
                                              TARQUEL_TEXT, plain, &plain_len);
    printf("Wrong key: status %d, \"%s\"\n", (int)st, tarquel_last_error());

    /* A handle: the same encryption, then the CBC-MAC of the message. */
    tarquel_ctx* ctx = tarquel_new();
    if (ctx == NULL) return fail("tarquel_new", "out of memory");
    char again[64];
    size_t again_len = sizeof again;
    char mac[TARQUEL_MAC_HEX_SIZE];
    if (tarquel_set_mode(ctx, TARQUEL_CBC) != TARQUEL_OK || tarquel_set_key(ctx, kKey, strlen(kKey)) != TARQUEL_OK ||
        tarquel_set_iv(ctx, kIV, strlen(kIV)) != TARQUEL_OK ||
        tarquel_encrypt_string(ctx, message, len, again, &again_len) != TARQUEL_OK ||
        tarquel_mac_hex(ctx, mac) != TARQUEL_OK) {
        int rc = fail("handle", tarquel_errmsg(ctx));
        tarquel_free(ctx);
        return rc;
    }
    printf("Handle:    %.*s\nCBC-MAC:   %s\n", (int)again_len, again, mac);
    tarquel_free(ctx);
    const int same = again_len == text_len && memcmp(again, text, text_len) == 0;
    free(text);
    if (!same) return fail("handle", "differs from one-shot");
    return st == TARQUEL_E_INPUT ? 0 : fail("wrong key", "not refused");
}
