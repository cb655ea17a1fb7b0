/* server.c: what the library asks of the server it is loaded into. A
 * user-defined function is handed its arguments only; the server's own
 * calls for raising an error and for the current user are found by name in
 * the running server (MariaDB exports them to its plugins). Where one is
 * missing, as in another server, the library does without: a failed call
 * then gives NULL, and only PUBLIC named keys can be used. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>

#include "tarquel_mariadb.h"

enum { ER_UNKNOWN_ERROR = 1105 };

typedef void* (*current_thd_fn)(void);
typedef const char* (*priv_user_fn)(void* thd, size_t* length);
typedef void (*message_fn)(unsigned int code, const char* text, unsigned long flags);

static struct {
    current_thd_fn current_thd;
    priv_user_fn priv_user;
    message_fn message;
} server;
static pthread_once_t server_once = PTHREAD_ONCE_INIT;

/* A function pointer from the symbol `name`; the detour through memcpy
 * keeps ISO C's rule on object and function pointers. */
static void lookup(const char* name, void* fn, size_t size) {
    void* sym = dlsym(RTLD_DEFAULT, name);
    if (sym != NULL && size == sizeof sym) __builtin_memcpy(fn, &sym, size);
}

static void find_server(void) {
    lookup("_current_thd", &server.current_thd, sizeof server.current_thd);
    lookup("thd_priv_user", &server.priv_user, sizeof server.priv_user);
    lookup("my_message", &server.message, sizeof server.message);
}

void tarquel_mdb_raise(const char* message) {
    pthread_once(&server_once, find_server);
    if (server.message != NULL) server.message(ER_UNKNOWN_ERROR, message, 0);
}

const char* tarquel_mdb_current_user(size_t* len) {
    pthread_once(&server_once, find_server);
    if (server.current_thd == NULL || server.priv_user == NULL) return NULL;
    void* thd = server.current_thd();
    if (thd == NULL) return NULL;
    *len = 0;
    return server.priv_user(thd, len);
}

int tarquel_mdb_valid_utf8(const unsigned char* p, size_t len) {
    size_t i = 0;
    while (i < len) {
        const unsigned char c = p[i];
        size_t n;
        unsigned long cp;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
            cp = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            cp = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            cp = c & 0x07u;
        } else {
            return 0;
        }
        if (len - i - 1 < n) return 0;
        for (size_t k = 1; k <= n; ++k) {
            if ((p[i + k] & 0xC0u) != 0x80u) return 0;
            cp = (cp << 6) | (p[i + k] & 0x3Fu);
        }
        /* overlong forms, surrogates, beyond U+10FFFF */
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return 0;
        i += n + 1;
    }
    return 1;
}
