"""Independent results for the tests: python3-cryptography's Blowfish, the
standard library's Base64 over the component's alphabet, and the library's
own results through the reference program."""

import base64
import os
import subprocess
import warnings

try:  # newer cryptography keeps Blowfish apart from the primitives
    from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish
except ImportError:
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        from cryptography.hazmat.primitives.ciphers.algorithms import Blowfish
from cryptography.hazmat.primitives.ciphers import Cipher, modes

MODES = ["ecb", "cbc", "cfb", "ofb"]
ORACLE_KEYS = [b"abcd", b"a secret key", bytes(range(56))]  # 4 to 56 bytes
IV = b"8 bytes!"

_ALPHABET = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
_STANDARD = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
_TO_COMPONENT = str.maketrans(_STANDARD, _ALPHABET)
_TO_STANDARD = str.maketrans(_ALPHABET, _STANDARD)


def fold_iv(iv):
    """An IV of any length folded onto 8 bytes by XOR."""
    out = bytearray(8)
    for i, b in enumerate(iv):
        out[i % 8] ^= b
    return bytes(out)


def _mode(mode, iv):
    return {
        "ecb": lambda: modes.ECB(),
        "cbc": lambda: modes.CBC(iv),
        "cfb": lambda: modes.CFB(iv),
        "ofb": lambda: modes.OFB(iv),
    }[mode]()


def encryptor(key, mode, iv=IV):
    """A Blowfish encryptor whose update() continues one chain, as the
    component's operations do between IV loads."""
    return Cipher(Blowfish(key), _mode(mode, fold_iv(iv))).encryptor()


def decryptor(key, mode, iv=IV):
    return Cipher(Blowfish(key), _mode(mode, fold_iv(iv))).decryptor()


def pad(data):
    p = 8 - len(data) % 8
    return data + bytes([p]) * p


def unpad(data):
    return data[: -data[-1]]


def encode(data):
    """The component's printable text: Base64 over its alphabet, no filler."""
    return base64.b64encode(data).decode().rstrip("=").translate(_TO_COMPONENT)


def decode(text):
    standard = text.translate(_TO_STANDARD)
    return base64.b64decode(standard + "=" * (-len(standard) % 4))


def encrypt_string(key, mode, data, string_mode="encode", iv=IV):
    if not data:
        return "" if string_mode == "encode" else b""
    raw = encryptor(key, mode, iv).update(pad(data))
    return encode(raw) if string_mode == "encode" else raw


def reference(op, mode="ecb", string_mode="encode", key=b"", iv=None, data=b""):
    """What the C++ library gives: the result bytes, or raises
    ReferenceError("CLASS MESSAGE")."""
    fields = [op, mode, string_mode, key.hex() or "-", "none" if iv is None else (iv.hex() or "-"), data.hex() or "-"]
    out = subprocess.run(
        [os.environ["TARQUEL_REFERENCE"]], input=" ".join(fields) + "\n", capture_output=True, text=True, check=True
    ).stdout.strip()
    if out.startswith("error "):
        raise ReferenceError(out[len("error ") :])
    return bytes.fromhex(out)
