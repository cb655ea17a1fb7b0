/*
 * tarquel_pg_keys.h: keys by name for the PostgreSQL extension's functions
 * (tarquel_pg_keys.c).
 */
#ifndef TARQUEL_PG_KEYS_H
#define TARQUEL_PG_KEYS_H

#include "tarquel.h"

#define TARQUEL_PG_MSG_NO_KEY_FILE "Tarquel: No key file - tarquel.key_file is not set"

/* Defines tarquel.key_file; called once when the module loads. */
void tarquel_pg_keys_init(void);

/* The handle of the named key in the tarquel_key value `ref`, ready for one
 * value: in `mode` (-1: the key's), `string_mode`, strict padding or not,
 * the chain from `iv` (NULL: the key's IV). Raises for an unknown name, a
 * key the current role is not granted, or a key file that cannot be used. */
tarquel_ctx* tarquel_pg_named_handle(struct varlena* ref, int mode, int string_mode, bool strict, const void* iv,
                                     size_t iv_len);

/* The SQLSTATE of a library status. */
int tarquel_pg_sqlstate(tarquel_status st);

#endif /* TARQUEL_PG_KEYS_H */
