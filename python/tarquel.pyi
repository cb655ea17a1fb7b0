"""Blowfish encryption in the Tarquel formats."""

import os
from typing import BinaryIO, Iterable, Literal, Union

_Bytes = Union[bytes, bytearray, memoryview]
_Data = Union[_Bytes, str]
_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Mode = Literal["ecb", "cbc", "cfb", "ofb"]
_StringMode = Literal["encode", "normal"]

class Error(Exception):
    """Base of every error the Tarquel component raises."""

class TarquelKeyError(Error):
    """Key or IV missing or of a bad length, or a CBC-MAC asked for outside CBC mode."""

class FileError(Error):
    """A file could not be opened, created or written."""

class InputError(Error):
    """Input data that cannot be a ciphertext of this component."""

class ConvertError(Error):
    """A character outside the alphabet of the printable text."""

class Tarquel:
    """A Blowfish component: key, chaining mode and chaining register.

    One object serves one thread at a time; separate objects work in parallel.
    """

    version: str
    def __init__(self, mode: _Mode = "cbc", string_mode: _StringMode = "encode") -> None: ...
    @property
    def mode(self) -> _Mode: ...
    @mode.setter
    def mode(self, value: _Mode) -> None: ...
    @property
    def string_mode(self) -> _StringMode: ...
    @string_mode.setter
    def string_mode(self, value: _StringMode) -> None: ...
    def initialise(self, key: _Data) -> None:
        """Loads a key of 1 to 56 bytes (a str as UTF-8)."""
    def load_iv(self, iv: _Data) -> None:
        """Loads the IV, folded onto 8 bytes by XOR."""
    def burn(self) -> None:
        """Forgets the key and the IV."""
    def encrypt_block(self, block: _Data) -> bytes:
        """Encrypts one 8-byte block in the current mode."""
    def decrypt_block(self, block: _Data) -> bytes:
        """Decrypts one 8-byte block in the current mode."""
    def encrypt_string(self, data: _Data) -> Union[str, bytes]:
        """Pads and encrypts: printable text (str) in string_mode "encode", bytes in "normal"."""
    def decrypt_string(self, data: _Data) -> bytes:
        """Decrypts printable text ("encode") or raw bytes ("normal") and removes the padding."""
    def encrypt_strings(self, items: Iterable[_Data], reset_iv: bool = True) -> list[Union[str, bytes]]:
        """encrypt_string over every item, the IV loaded again before each unless reset_iv=False."""
    def decrypt_strings(self, items: Iterable[_Data], reset_iv: bool = True) -> list[bytes]:
        """decrypt_string over every item, the IV loaded again before each unless reset_iv=False."""
    def encrypt_file(self, input_file: _Path, output_file: _Path) -> None:
        """Encrypts a whole file into a new one."""
    def decrypt_file(self, input_file: _Path, output_file: _Path) -> None:
        """Decrypts a whole file into a new one."""
    def encrypt_stream(self, input_stream: BinaryIO, output_stream: BinaryIO) -> None:
        """Encrypts the whole of a seekable binary file object into another."""
    def decrypt_stream(self, input_stream: BinaryIO, output_stream: BinaryIO) -> None:
        """Decrypts the whole of a seekable binary file object into another."""
    def cbc_mac(self) -> str:
        """The CBC-MAC as 16 capital hexadecimal digits (CBC mode only)."""
    def cbc_mac_bytes(self) -> bytes:
        """The CBC-MAC as 8 bytes (CBC mode only)."""

def encode(data: _Data) -> str:
    """Bytes to the component's printable text."""

def decode(text: _Data) -> bytes:
    """The component's printable text back to bytes."""
