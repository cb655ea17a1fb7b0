/*
 * tarquel_pg_keys.h: keys by name for the PostgreSQL extension's functions
 * (tarquel_pg_keys.c).
 */
#ifndef TARQUEL_PG_KEYS_H
#define TARQUEL_PG_KEYS_H

#include "tarquel.h"
#include "tarquel_keyring.h"

#define TARQUEL_PG_MSG_NO_KEY_FILE "Tarquel: No key file - tarquel.key_file is not set"

/* Defines tarquel.key_file; called once when the module loads. */
void tarquel_pg_keys_init(void);

/* The handle of the named key in the tarquel_key value `ref`, ready for one
 * value: in `mode` (-1: the key's), `string_mode`, strict padding or not,
 * the chain from `iv` (NULL: the key's IV). Raises for an unknown name, a
 * key the current role is not granted, or a key file that cannot be used. */
tarquel_ctx* tarquel_pg_named_handle(struct varlena* ref, int mode, int string_mode, bool strict, const void* iv,
                                     size_t iv_len);

/* The index of the named key in the tarquel_key value `ref` in this
 * process's keyring, which goes to *ring, and that keyring's generation:
 * a new keyring (the key file read again after a reload) never has the
 * generation of an earlier one. Raises for a bad or unknown name or a key
 * the current role is not granted, like tarquel_pg_named_handle. */
size_t tarquel_pg_named_key(struct varlena* ref, tarquel_keyring** ring, uint64* generation);

/* The keyring's handle for the key at `index`, set up as for
 * tarquel_pg_named_handle; raises the library's refusal. */
tarquel_ctx* tarquel_pg_keyring_handle(tarquel_keyring* ring, size_t index, int mode, int string_mode, bool strict,
                                       const void* iv, size_t iv_len);

/* The SQLSTATE of a library status. */
int tarquel_pg_sqlstate(tarquel_status st);

#endif /* TARQUEL_PG_KEYS_H */
