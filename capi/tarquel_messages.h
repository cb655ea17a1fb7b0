/* The messages the SQL functions (SQLite, PostgreSQL, MariaDB) give
 * besides those of the C interface, in one place. Each is the library's own
 * text (tarquel::msg); the library checks them against it when built. */
#ifndef TARQUEL_MESSAGES_H
#define TARQUEL_MESSAGES_H

#define TARQUEL_MSG_KEY_NOT_SET "Tarquel: Key not set"
#define TARQUEL_MSG_IV_NOT_SET "Tarquel: IV not set"
#define TARQUEL_MSG_NO_MEMORY "Tarquel: Out of memory"
#define TARQUEL_MSG_NOT_UTF8 "Tarquel: Output not valid - not UTF-8 text"
#define TARQUEL_MSG_BAD_MODE_NAME "Tarquel: Unknown cipher mode - use 'ecb', 'cbc', 'cfb' or 'ofb'"
#define TARQUEL_MSG_BAD_PADDING_NAME "Tarquel: Unknown padding - use 'strict' or 'lax'"

#endif
