#!/usr/bin/python3
"""Writes the data of the extension's regression tests, with every expected
result computed independently of the library: Blowfish from
python3-cryptography (OpenSSL), the printable text from the standard
library's Base64 over the component's alphabet, padding and the CBC-MAC
written out here.

    make_cases.py OUTDIR

OUTDIR/cases.sql      INSERTs into the table `cases` (created by cases.sql)
OUTDIR/migration.sql  COPY of 10,000 rows (id, ciphertext, plaintext)
OUTDIR/columns.sql    INSERTs into the table `mixed` (created by columns.sql):
                      rows whose key, IV, mode and padding change from row
                      to row, with their raw and printable ciphertexts
"""

import base64
import os
import sys
import warnings

try:  # newer cryptography keeps Blowfish apart from the primitives
    from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish
except ImportError:
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        from cryptography.hazmat.primitives.ciphers.algorithms import Blowfish
from cryptography.hazmat.primitives.ciphers import Cipher, modes

_ALPHABET = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
_STANDARD = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
_TO_COMPONENT = str.maketrans(_STANDARD, _ALPHABET)

# The messages and SQLSTATEs the SQL functions give.
KEY_NOT_SET = ("22023", "Tarquel: Key not set")
KEY_LENGTH = ("22023", "Tarquel: Key must be between 1 and 56 bytes")
IV_NOT_SET = ("22023", "Tarquel: IV not set")
BAD_MODE = ("22023", "Tarquel: Unknown cipher mode - use 'ecb', 'cbc', 'cfb' or 'ofb'")
BAD_PADDING_WORD = ("22023", "Tarquel: Unknown padding - use 'strict' or 'lax'")
BAD_CHAR = ("22P02", "Tarquel: Error converting from Base64 - invalid character")
TOO_SHORT = ("22P03", "Tarquel: Input not valid - too short")
RAGGED = ("22P03", "Tarquel: Input not valid - length not a multiple of 8")
BAD_PADDING = ("22P03", "Tarquel: Input not valid - bad padding")
NOT_TEXT = ("22021", "Tarquel: decrypted value is not valid text in the database encoding (UTF8)")


def fold_iv(iv):
    """An IV of any length folded onto 8 bytes by XOR."""
    out = bytearray(8)
    for i, b in enumerate(iv):
        out[i % 8] ^= b
    return bytes(out)


def oracle_key(key):
    """Blowfish cycles the key over the P-array, so a key of 1 to 3 bytes
    acts as the same bytes repeated; cryptography wants at least 4."""
    return key * (-(-4 // len(key))) if len(key) < 4 else key


def _cipher(key, mode, iv):
    m = {
        "ecb": lambda: modes.ECB(),
        "cbc": lambda: modes.CBC(fold_iv(iv)),
        "cfb": lambda: modes.CFB(fold_iv(iv)),
        "ofb": lambda: modes.OFB(fold_iv(iv)),
    }[mode.lower()]()
    return Cipher(Blowfish(oracle_key(key)), m)


def pad(data):
    p = 8 - len(data) % 8
    return data + bytes([p]) * p


def encode(data):
    """The component's printable text: Base64 over its alphabet, no filler."""
    return base64.b64encode(data).decode().rstrip("=").translate(_TO_COMPONENT)


def decode(text):
    """The component's printable text back to bytes; a lone last character
    yields nothing."""
    if len(text) % 4 == 1:
        text = text[:-1]
    standard = text.translate(str.maketrans(_ALPHABET, _STANDARD))
    return base64.b64decode(standard + "=" * (-len(standard) % 4))


def encrypt(data, key, iv, mode):
    if not data:
        return b""
    return _cipher(key, mode, iv).encryptor().update(pad(data))


def decrypt(raw, key, iv, mode, lax):
    """The plaintext, or the error, of a raw ciphertext."""
    if not raw:
        return b""
    if len(raw) < 8:
        return TOO_SHORT
    if len(raw) % 8:
        return RAGGED
    plain = _cipher(key, mode, iv).decryptor().update(raw)
    p = plain[-1]
    if lax:
        return plain[:-p] if 1 <= p <= 8 else plain[:-1]
    if 1 <= p <= 8 and plain[-p:] == bytes([p]) * p:
        return plain[:-p]
    return BAD_PADDING


def mac(data, key, iv):
    raw = encrypt(data, key, iv, "cbc")
    return (raw[-8:] if raw else fold_iv(iv)).hex().upper().encode()


def is_text(data):
    """Valid in a UTF8 database: UTF-8 without NUL."""
    try:
        data.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return b"\0" not in data


# ---- the table of cases -----------------------------------------------------

# An optional argument passed as SQL NULL (an absent one is None).
NULL_ARG = "<null>"

KEY = b"a secret key"
IV = b"initvect"
KEYS = [  # (key, IV, both typed as)
    (b"a secret key", b"initvect", "text"),
    (b"k", b"abc", "text"),  # 1-byte key, shorter IV: zero-filled
    (bytes(range(56)), bytes(range(200, 220)), "bytea"),  # 56-byte key, longer IV: XOR-folded
    ("Schlüssel".encode(), b"", "text"),  # non-ASCII key, empty IV: all zero
    (b"a secret key", b"\x00\xff" * 4, "bytea"),
]
PLAINS = [  # (plaintext, typed as)
    (b"", "text"),
    (b"a", "text"),
    (b"7 bytes", "text"),
    (b"8 bytes!", "text"),
    (b"fifteen bytes!!", "text"),
    ("Grüße, 日本語, ☃".encode(), "text"),
    (bytes(range(256)), "bytea"),  # NUL and 128..255
    (b"\xff\xfe\x00\x80", "bytea"),
    (bytes((i * 7 + 3) % 251 for i in range(20000)), "bytea"),  # long, stored out of line
    (("row data é " * 1000).encode(), "text"),  # long text
]
MODES = ["ecb", "cbc", "cfb", "ofb"]

rows = []


def case(desc, func, data, data_as, key, key_as, iv, iv_as, mode=None, padding=None, expect=None):
    """One call; `expect` is bytes, None (SQL NULL) or an error tuple."""
    if isinstance(expect, tuple):
        expected = "error:%s:%s" % expect
    elif expect is None:
        expected = "NULL"
    else:
        expected = "value:" + expect.hex()
    rows.append((desc, func, data, data_as, key, key_as, iv, iv_as, mode, padding, expected))


def cipher_cases():
    n = 0
    for mode in MODES:
        for plain, plain_as in PLAINS:
            key, iv, key_as = KEYS[n % len(KEYS)]
            iv_as = key_as
            n += 1
            spelled = [mode, mode.upper(), mode.capitalize()][n % 3]
            raw = encrypt(plain, key, iv, mode)
            text = encode(raw).encode()
            d = "%s %d-byte %s" % (mode, len(plain), plain_as)
            case(d, "encrypt", plain, plain_as, key, key_as, iv, iv_as, spelled, expect=text)
            case(d, "encrypt_raw", plain, plain_as, key, key_as, iv, iv_as, spelled, expect=raw)
            case(d, "decrypt_raw", raw, "bytea", key, key_as, iv, iv_as, spelled, expect=plain)
            case(d, "try_decrypt_raw", raw, "bytea", key, key_as, iv, iv_as, spelled, "lax", expect=plain)
            case(d, "decrypt", text, "text", key, key_as, iv, iv_as, spelled, "Strict",
                 expect=plain if is_text(plain) else NOT_TEXT)
            case(d, "try_decrypt", text, "text", key, key_as, iv, iv_as, spelled,
                 expect=plain if is_text(plain) else None)
            # ECB needs no IV
            if mode == "ecb":
                case(d + ", NULL IV", "encrypt", plain, plain_as, key, key_as, None, iv_as, spelled, expect=text)
                case(d + ", NULL IV", "decrypt_raw", raw, "bytea", key, key_as, None, iv_as, spelled, expect=plain)
    # the default mode is CBC
    for plain, plain_as in PLAINS[:6]:
        raw = encrypt(plain, KEY, IV, "cbc")
        case("default mode", "encrypt", plain, plain_as, KEY, "text", IV, "text", expect=encode(raw).encode())
        case("default mode", "decrypt", encode(raw).encode(), "text", KEY, "text", IV, "text", expect=plain)


def wrong_key_cases():
    """A wrong key, strict and lax: the outcome follows the last block."""
    plain = b"someone@example.com"
    for mode in MODES:
        raw = encrypt(plain, KEY, IV, mode)
        for wrong in [b"another key", b"a secret kez", b"A secret key", b"x"]:
            d = "%s wrong key %r" % (mode, wrong.decode())
            strict = decrypt(raw, wrong, IV, mode, lax=False)
            lax = decrypt(raw, wrong, IV, mode, lax=True)
            case(d + " strict", "decrypt_raw", raw, "bytea", wrong, "text", IV, "text", mode, expect=strict)
            case(d + " lax", "decrypt_raw", raw, "bytea", wrong, "text", IV, "text", mode, "lax", expect=lax)
            case(d + " strict", "try_decrypt", encode(raw).encode(), "text", wrong, "text", IV, "text", mode,
                 expect=None if isinstance(strict, tuple) or not is_text(strict) else strict)
            case(d + " lax", "decrypt", encode(raw).encode(), "text", wrong, "text", IV, "text", mode, "LAX",
                 expect=lax if is_text(lax) else NOT_TEXT)
    # Strict padding catches a last block changed in transit; lax keeps the
    # component's own rule.
    raw = bytearray(encrypt(b"twelve bytes", KEY, IV, "cbc"))
    raw[-1] ^= 0x5A
    raw = bytes(raw)
    case("cbc damaged last block strict", "decrypt_raw", raw, "bytea", KEY, "text", IV, "text", "cbc",
         expect=decrypt(raw, KEY, IV, "cbc", lax=False))
    case("cbc damaged last block lax", "decrypt_raw", raw, "bytea", KEY, "text", IV, "text", "cbc", "lax",
         expect=decrypt(raw, KEY, IV, "cbc", lax=True))


def bad_input_cases():
    good = encode(encrypt(b"hello", KEY, IV, "cbc"))  # 11 characters
    texts = [
        ("filler", good + "=", BAD_CHAR),
        ("slash", good[:5] + "/" + good[6:], BAD_CHAR),
        ("space", good[:4] + " " + good[4:], BAD_CHAR),
        ("line break", good + "\n", BAD_CHAR),
        ("non-ASCII", good[:3] + "é" + good[4:], BAD_CHAR),
        ("10 characters", good[:10], TOO_SHORT),
        ("1 character", good[:1], TOO_SHORT),
        ("16 characters, 12 bytes", good + good[:5], RAGGED),
    ]
    for name, text, err in texts:
        case("bad printable text: " + name, "decrypt", text.encode(), "text", KEY, "text", IV, "text", "cbc",
             expect=err)
        case("bad printable text: " + name, "try_decrypt", text.encode(), "text", KEY, "text", IV, "text", "cbc",
             expect=None)
        case("bad printable text: " + name, "decode", text.encode(), "text", None, None, None, None,
             expect=err if err == BAD_CHAR else decode(text))
    for n in [1, 7, 12, 20]:
        raw = bytes(range(n))
        err = TOO_SHORT if n < 8 else RAGGED
        case("raw of %d bytes" % n, "decrypt_raw", raw, "bytea", KEY, "text", IV, "text", "ofb", expect=err)
        case("raw of %d bytes" % n, "try_decrypt_raw", raw, "bytea", KEY, "text", IV, "text", "ofb", expect=None)
    raw = encrypt(b"latin-1: \xe9t\xe9", KEY, IV, "cbc")  # not UTF-8
    case("plaintext not UTF-8", "decrypt", encode(raw).encode(), "text", KEY, "text", IV, "text", "cbc",
         expect=NOT_TEXT)
    case("plaintext not UTF-8", "try_decrypt", encode(raw).encode(), "text", KEY, "text", IV, "text", "cbc",
         expect=None)
    case("plaintext not UTF-8", "decrypt_raw", raw, "bytea", KEY, "text", IV, "text", "cbc",
         expect=b"latin-1: \xe9t\xe9")


def argument_cases():
    ct = encode(encrypt(b"hello", KEY, IV, "cbc")).encode()
    for func, data, data_as in [("encrypt", b"hello", "text"), ("decrypt", ct, "text"),
                                ("encrypt_raw", b"hello", "bytea"), ("try_decrypt", ct, "text")]:
        for mode in ["xts", "cbc ", "", "ecb;"]:
            case("bad mode %r" % mode, func, data, data_as, KEY, "text", IV, "text", mode, expect=BAD_MODE)
        case("NULL mode", func, data, data_as, KEY, "text", IV, "text", NULL_ARG, expect=BAD_MODE)
        for mode in ["cbc", "cfb", "ofb"]:
            case("missing IV " + mode, func, data, data_as, KEY, "text", None, "text", mode, expect=IV_NOT_SET)
        case("NULL key", func, data, data_as, None, "text", IV, "text", "cbc", expect=KEY_NOT_SET)
        case("empty key", func, data, data_as, b"", "text", IV, "text", "cbc", expect=KEY_LENGTH)
        case("57-byte key", func, data, data_as, bytes(57), "bytea", IV, "bytea", "cbc", expect=KEY_LENGTH)
        case("NULL data", func, None, data_as, KEY, "text", IV, "text", "cbc", expect=None)
        case("NULL data, bad mode", func, None, data_as, KEY, "text", IV, "text", "xts", expect=BAD_MODE)
        case("NULL data, no key", func, None, data_as, None, "text", IV, "text", "cbc", expect=None)
    for padding in ["loose", "", NULL_ARG]:
        case("bad padding word %r" % padding, "decrypt", ct, "text", KEY, "text", IV, "text", "cbc", padding,
             expect=BAD_PADDING_WORD)
    case("try: bad key still raises", "try_decrypt", ct, "text", bytes(57), "bytea", IV, "bytea", "cbc",
         expect=KEY_LENGTH)


def mac_cases():
    for data, data_as in PLAINS:
        for key, iv, key_as in KEYS[:3]:
            iv_as = key_as
            case("mac %d bytes" % len(data), "mac", data, data_as, key, key_as, iv, iv_as,
                 expect=mac(data, key, iv))
    case("mac without IV", "mac", b"x", "text", KEY, "text", None, "text", expect=IV_NOT_SET)
    case("mac without key", "mac", b"x", "text", None, "text", IV, "text", expect=KEY_NOT_SET)
    case("mac NULL data", "mac", None, "text", KEY, "text", IV, "text", expect=None)


def encode_cases():
    for data, data_as in PLAINS + [(b"abc", "text"), (b"\0", "bytea"), (b"\xff\xff\xff", "bytea")]:
        case("encode %d bytes" % len(data), "encode", data, data_as, None, None, None, None,
             expect=encode(data).encode())
        case("decode %d bytes" % len(data), "decode", encode(data).encode(), "text", None, None, None, None,
             expect=data)
    case("encode NULL", "encode", None, "bytea", None, None, None, None, expect=None)
    case("decode NULL", "decode", None, "text", None, None, None, None, expect=None)


def sqlite_table_cases():
    """The table of the SQLite extension's tests, value for value. Where
    SQLite returns any bytes as text, tarquel_decrypt here checks them
    against the database encoding."""
    key, iv, other = b"migration key", b"8bytesIV", b"another key"
    plains = {
        "empty": b"",
        "one byte": b"a",
        "seven": b"1234567",
        "eight": b"12345678",
        "email": b"alice@example.org",
        "non-ASCII text": "Grüße, Zoë – €42".encode(),
        "every byte": bytes(range(256)),
        "long": bytes((i * 7 + 3) % 256 for i in range(5000)),
    }

    def text_result(r):
        return r if isinstance(r, tuple) or is_text(r) else NOT_TEXT

    def try_result(r):
        return None if isinstance(r, tuple) or not is_text(r) else r

    for mode in MODES:
        for form in ("text", "raw"):
            for name, plain in plains.items():
                row_iv = None if mode == "ecb" and name == "email" else iv
                spelled = mode.upper() if name == "seven" else mode
                raw = encrypt(plain, key, row_iv or b"", mode)
                ct = encode(raw).encode() if form == "text" else raw
                d = "sqlite table: %s %s %s" % (mode, form, name)
                plain_as = "text" if is_text(plain) else "bytea"
                right = decrypt(raw, key, row_iv or b"", mode, lax=False)
                strict = decrypt(raw, other, row_iv or b"", mode, lax=False)
                lax = decrypt(raw, other, row_iv or b"", mode, lax=True)
                if form == "text":
                    case(d, "encrypt", plain, plain_as, key, "bytea", row_iv, "bytea", spelled, expect=ct)
                    case(d, "decrypt", ct, "text", key, "bytea", row_iv, "bytea", mode, expect=text_result(right))
                    case(d + " other key", "decrypt", ct, "text", other, "bytea", row_iv, "bytea", mode,
                         expect=text_result(strict))
                    case(d + " other key lax", "decrypt", ct, "text", other, "bytea", row_iv, "bytea", mode, "LAX",
                         expect=text_result(lax))
                    case(d + " other key", "try_decrypt", ct, "text", other, "bytea", row_iv, "bytea", mode,
                         expect=try_result(strict))
                else:
                    case(d, "encrypt_raw", plain, plain_as, key, "bytea", row_iv, "bytea", spelled, expect=ct)
                    case(d, "decrypt_raw", ct, "bytea", key, "bytea", row_iv, "bytea", mode, expect=right)
                    case(d + " other key", "decrypt_raw", ct, "bytea", other, "bytea", row_iv, "bytea", mode,
                         expect=strict)
                    case(d + " other key lax", "decrypt_raw", ct, "bytea", other, "bytea", row_iv, "bytea", mode,
                         "LAX", expect=lax)
                    case(d + " other key", "try_decrypt_raw", ct, "bytea", other, "bytea", row_iv, "bytea", mode,
                         expect=None if isinstance(strict, tuple) else strict)
    email = b"alice@example.org"
    good = encode(encrypt(email, key, iv, "ecb")).encode()
    d = "sqlite table: "
    case(d + "text key and IV", "encrypt", email, "text", key, "text", iv, "text",
         expect=encode(encrypt(email, key, iv, "cbc")).encode())
    case(d + "ecb strict", "decrypt", good, "text", key, "bytea", iv, "bytea", "ecb", "strict", expect=email)
    case(d + "bad printable text", "decrypt", b"MK7X==MK7X==", "text", key, "bytea", iv, "bytea", expect=BAD_CHAR)
    case(d + "bad printable text", "try_decrypt", b"MK7X==MK7X==", "text", key, "bytea", iv, "bytea", expect=None)
    case(d + "too short", "decrypt", b"MK7X", "text", key, "bytea", iv, "bytea", expect=TOO_SHORT)
    case(d + "9 raw bytes", "decrypt_raw", b"123456789", "bytea", key, "bytea", iv, "bytea", expect=RAGGED)
    case(d + "9 raw bytes", "try_decrypt_raw", b"123456789", "bytea", key, "bytea", iv, "bytea", expect=None)
    case(d + "no IV", "decrypt", good, "text", key, "bytea", None, "bytea", expect=IV_NOT_SET)
    case(d + "no IV", "try_decrypt", good, "text", key, "bytea", None, "bytea", "ofb", expect=IV_NOT_SET)
    case(d + "empty key", "encrypt", b"x", "text", b"", "bytea", iv, "bytea", expect=KEY_LENGTH)
    case(d + "57-byte key", "encrypt", b"x", "text", b"k" * 57, "bytea", iv, "bytea", expect=KEY_LENGTH)
    case(d + "56-byte key", "encrypt", b"x", "text", b"k" * 56, "bytea", iv, "bytea",
         expect=encode(encrypt(b"x", b"k" * 56, iv, "cbc")).encode())
    case(d + "NULL key", "encrypt", b"x", "text", None, "bytea", iv, "bytea", expect=KEY_NOT_SET)
    case(d + "empty IV", "encrypt", b"x", "text", key, "bytea", b"", "bytea",
         expect=encode(encrypt(b"x", key, b"", "cbc")).encode())
    long_iv = b"a much longer IV than 8 bytes"
    case(d + "long IV", "encrypt", b"x", "text", key, "bytea", long_iv, "bytea",
         expect=encode(encrypt(b"x", key, long_iv, "cbc")).encode())
    case(d + "mac of nothing", "mac", b"", "bytea", key, "bytea", iv, "bytea", expect=mac(b"", key, iv))
    case(d + "mac long", "mac", plains["long"], "bytea", key, "bytea", iv, "bytea",
         expect=mac(plains["long"], key, iv))
    case(d + "mac no IV", "mac", email, "text", key, "bytea", None, "bytea", expect=IV_NOT_SET)
    for mode, padding in [("xts", None), ("<null>", None), ("cbc", "loose")]:
        case(d + "bad word", "decrypt", b"x", "text", key, "bytea", iv, "bytea", mode, padding,
             expect=BAD_PADDING_WORD if padding else BAD_MODE)
    case(d + "decode", "decode", b"MK7X==", "text", None, None, None, None, expect=BAD_CHAR)


def sql_bytes(b):
    return "NULL" if b is None else "'\\x%s'::bytea" % b.hex()


def sql_text(s):
    return "NULL" if s is None else "'%s'" % s.replace("'", "''")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    cipher_cases()
    wrong_key_cases()
    bad_input_cases()
    argument_cases()
    mac_cases()
    encode_cases()
    sqlite_table_cases()
    with open(os.path.join(out, "cases.sql"), "w") as f:
        for i, (desc, func, data, data_as, key, key_as, iv, iv_as, mode, padding, expected) in enumerate(rows, 1):
            f.write("INSERT INTO cases VALUES (%d, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s);\n" % (
                i, sql_text(desc), sql_text(func), sql_bytes(data), sql_text(data_as), sql_bytes(key),
                sql_text(key_as), sql_bytes(iv), sql_text(iv_as), sql_text(mode), sql_text(padding),
                sql_text(expected)))
    # The migration: 10,000 values of the same key and IV, as a column holds
    # them.
    with open(os.path.join(out, "migration.sql"), "w") as f:
        f.write("COPY legacy_users (id, email, expected) FROM stdin;\n")
        for i in range(1, 10001):
            plain = ("user%05d@example.com" % i if i % 10 else "usér%05d@exämple.com ✓" % i).encode()
            f.write("%d\t%s\t%s\n" % (i, encode(encrypt(plain, KEY, IV, "cbc")), plain.decode()))
        f.write("\\.\n")

    # Settings changing from row to row, in runs and alone.
    with open(os.path.join(out, "columns.sql"), "w") as f:
        for i in range(1, 3001):
            plain = ("value %d" % i + " é" * (i % 7)).encode()
            key = [b"first key", b"second key!", b"k"][(i // 7) % 3]
            iv = [b"iv 12345", b"other iv", b"", b"a much longer IV than 8 bytes"][(i // 5) % 4]
            mode = ["cbc", "ecb", "cfb", "ofb"][(i // 11) % 4]
            any_mode = ["cbc", "cfb", "ofb", "ecb"][i % 4]
            pad_word = ["strict", "lax"][(i // 3) % 2]
            f.write("INSERT INTO mixed VALUES (%d, %s, %s, %s, %s, %s, %s, %s, %s);\n" % (
                i, sql_bytes(plain), sql_bytes(key), sql_bytes(iv), sql_text(mode), sql_text(any_mode),
                sql_text(pad_word), sql_bytes(encrypt(plain, key, iv, mode)),
                sql_text(encode(encrypt(plain, key, iv, any_mode)))))


if __name__ == "__main__":
    main()
