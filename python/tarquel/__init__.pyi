"""Blowfish encryption in the Tarquel formats."""

import io
import os
from typing import IO, Any, Generic, Iterable, Iterator, List, Literal, NamedTuple, Optional, TypeVar, Union, overload

from ._errors import ConvertError as ConvertError
from ._errors import Error as Error
from ._errors import FileError as FileError
from ._errors import InputError as InputError
from ._errors import TarquelKeyError as TarquelKeyError

__version__: str

_C = TypeVar("_C", str, bytes)
_Bytes = Union[bytes, bytearray, memoryview]
_Data = Union[_Bytes, str]
_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Mode = Literal["ecb", "cbc", "cfb", "ofb", "ECB", "CBC", "CFB", "OFB"]
_Encode = Literal["encode", "Encode", "ENCODE"]
_Normal = Literal["normal", "Normal", "NORMAL"]
_Errors = Literal["raise", "none"]
_Buffer = Union[bytearray, memoryview]
_OpenBinary = Literal["rb", "br", "r", "wb", "bw", "w", "xb", "bx", "x"]
_OpenText = Literal["rt", "tr", "wt", "tw", "xt", "tx"]

class Encryptor:
    """Encrypts data given in pieces; made by Tarquel.encryptor()."""

    def update(self, data: _Data) -> bytes: ...
    def update_into(self, data: _Data, buf: _Buffer) -> int: ...
    def finalize(self) -> bytes: ...

class Decryptor:
    """Decrypts data given in pieces; made by Tarquel.decryptor(). finalize()
    raises InputError for a cut input or bad padding."""

    def update(self, data: _Data) -> bytes: ...
    def update_into(self, data: _Data, buf: _Buffer) -> int: ...
    def finalize(self) -> bytes: ...

class TarquelFile(io.BufferedIOBase):
    """A binary file object over an encrypted file; made by tarquel.open()."""

    mode: str
    name: Any
    def __init__(self, raw: IO[bytes], owned: bool, context: Union[Encryptor, Decryptor], mode: str, name: Any) -> None: ...
    def read(self, size: Optional[int] = ...) -> bytes: ...
    def read1(self, size: int = ...) -> bytes: ...
    def readinto(self, b: Any) -> int: ...
    def readinto1(self, b: Any) -> int: ...
    def peek(self, size: int = ...) -> bytes: ...
    def readline(self, size: Optional[int] = ...) -> bytes: ...
    def write(self, b: Any) -> int: ...
    def __enter__(self) -> "TarquelFile": ...
    def __iter__(self) -> Iterator[bytes]: ...
    def __next__(self) -> bytes: ...

@overload
def open(
    file: Union[_Path, IO[bytes]],
    mode: _OpenBinary = ...,
    *,
    key: _Data,
    iv: Optional[_Data] = ...,
    cipher_mode: _Mode = ...,
    strict_padding: bool = ...,
    encoding: None = ...,
    errors: None = ...,
    newline: None = ...,
) -> TarquelFile: ...
@overload
def open(
    file: Union[_Path, IO[bytes]],
    mode: _OpenText,
    *,
    key: _Data,
    iv: Optional[_Data] = ...,
    cipher_mode: _Mode = ...,
    strict_padding: bool = ...,
    encoding: Optional[str] = ...,
    errors: Optional[str] = ...,
    newline: Optional[str] = ...,
) -> io.TextIOWrapper: ...

class Tarquel(Generic[_C]):
    """A Blowfish component: key, chaining mode and chaining register.

    Typed by its string mode: Tarquel[str] encrypts strings to printable
    text ("encode", the default), Tarquel[bytes] to raw bytes ("normal").
    """

    version: str
    @overload
    def __init__(
        self: "Tarquel[str]", mode: _Mode = ..., string_mode: _Encode = ..., *, strict_padding: bool = ...
    ) -> None: ...
    @overload
    def __init__(self: "Tarquel[bytes]", mode: _Mode, string_mode: _Normal, *, strict_padding: bool = ...) -> None: ...
    @overload
    def __init__(
        self: "Tarquel[bytes]", mode: _Mode = ..., *, string_mode: _Normal, strict_padding: bool = ...
    ) -> None: ...
    @property
    def mode(self) -> str: ...
    @mode.setter
    def mode(self, value: _Mode) -> None: ...
    @property
    def string_mode(self) -> str: ...
    @string_mode.setter
    def string_mode(self, value: str) -> None: ...
    @property
    def strict_padding(self) -> bool: ...
    @strict_padding.setter
    def strict_padding(self, value: bool) -> None: ...
    def initialise(self, key: _Data) -> None: ...
    def load_iv(self, iv: _Data) -> None: ...
    def burn(self) -> None: ...
    def __enter__(self) -> "Tarquel[_C]": ...
    def __exit__(self, *exc: object) -> None: ...
    def encrypt_block(self, block: _Data, *, iv: Optional[_Data] = ...) -> bytes: ...
    def decrypt_block(self, block: _Data, *, iv: Optional[_Data] = ...) -> bytes: ...
    def encrypt_string(self, data: _Data, *, iv: Optional[_Data] = ...) -> _C:
        """Pads and encrypts: str in string mode "encode", bytes in "normal".
        Without iv= the chain runs on from the previous call."""
    def decrypt_string(self, data: _Data, *, iv: Optional[_Data] = ..., expect: Optional[str] = ...) -> bytes:
        """Decrypts and removes the padding. Without iv= the chain runs on
        from the previous call. expect="utf8": a plaintext that is not
        UTF-8 text raises InputError."""
    @overload
    def encrypt_strings(self, items: Iterable[_Data], reset_iv: bool = ..., *, errors: Literal["raise"] = ...) -> List[_C]: ...
    @overload
    def encrypt_strings(
        self, items: Iterable[Optional[_Data]], reset_iv: bool = ..., *, errors: _Errors = ...
    ) -> List[Optional[_C]]: ...
    @overload
    def decrypt_strings(
        self,
        items: Iterable[_Data],
        reset_iv: bool = ...,
        *,
        errors: Literal["raise"] = ...,
        expect: Optional[str] = ...,
    ) -> List[bytes]: ...
    @overload
    def decrypt_strings(
        self,
        items: Iterable[Optional[_Data]],
        reset_iv: bool = ...,
        *,
        errors: _Errors = ...,
        expect: Optional[str] = ...,
    ) -> List[Optional[bytes]]: ...
    def encrypt_file(self, input_file: _Path, output_file: _Path, *, iv: Optional[_Data] = ...) -> None:
        """Encrypts input_file into output_file by the library's file job. A
        regular or new output is replaced only by a complete result: a
        failure or Ctrl-C leaves the old file byte for byte. A symbolic
        link's target is written (created when it dangles); terminals,
        pipes, devices and /dev/stdout-style names are written through."""
    def decrypt_file(self, input_file: _Path, output_file: _Path, *, iv: Optional[_Data] = ...) -> None:
        """Decrypts input_file into output_file, the output handled as by
        encrypt_file; a bad length or (strict padding) bad padding raises
        InputError and leaves the output as it was."""
    def encrypt_stream(self, input_stream: IO[bytes], output_stream: IO[bytes], *, iv: Optional[_Data] = ...) -> None: ...
    def decrypt_stream(self, input_stream: IO[bytes], output_stream: IO[bytes], *, iv: Optional[_Data] = ...) -> None: ...
    def encryptor(self, *, iv: Optional[_Data] = ...) -> Encryptor: ...
    def decryptor(self, *, iv: Optional[_Data] = ...) -> Decryptor: ...
    def cbc_mac(self) -> str: ...
    def cbc_mac_bytes(self) -> bytes: ...

@overload
def encrypt(
    data: _Data,
    key: _Data,
    iv: Optional[_Data] = ...,
    mode: _Mode = ...,
    text: Literal[True] = ...,
    strict_padding: bool = ...,
) -> str: ...
@overload
def encrypt(
    data: _Data,
    key: _Data,
    iv: Optional[_Data] = ...,
    mode: _Mode = ...,
    *,
    text: Literal[False],
    strict_padding: bool = ...,
) -> bytes: ...
@overload
def encrypt(
    data: _Data, key: _Data, iv: Optional[_Data], mode: _Mode, text: Literal[False], strict_padding: bool = ...
) -> bytes: ...
def decrypt(
    data: _Data,
    key: _Data,
    iv: Optional[_Data] = ...,
    mode: _Mode = ...,
    text: bool = ...,
    strict_padding: bool = ...,
    expect: Optional[str] = ...,
) -> bytes: ...
def encode(data: _Data) -> str: ...
def decode(text: _Data) -> bytes: ...

class IdentifyCandidate(NamedTuple):
    """One combination tried by identify(), with what it showed."""

    mode: str
    form: str
    iv: Optional[int]
    fitting: int
    tried: int
    whole_blocks: int
    plausibility: float
    first_block_garbled: bool
    same_as: Optional[int]
    score: float
    stands_out: bool

def identify(
    samples: Iterable[_Data],
    key: _Data,
    ivs: Iterable[_Data] = ...,
    *,
    files: bool = ...,
    max_samples: int = ...,
) -> List[IdentifyCandidate]: ...
