"""Blowfish encryption in the Tarquel formats.

Tarquel encrypts with Blowfish in ECB, CBC, CFB or OFB chaining on whole
64-bit blocks: single blocks, strings (padded, as printable text or raw
bytes), whole files and binary file objects, and reads out a CBC-MAC. Its
formats carry no header, so data written by other programs in these formats
reads back unchanged.

One value, no object to keep:

    >>> import tarquel
    >>> token = tarquel.encrypt("hello", "a secret key", iv="8 bytes!")
    >>> token
    'fEAZihoze0Q'
    >>> tarquel.decrypt(token, "a secret key", iv="8 bytes!")
    b'hello'

A column, one call (each value stands alone; None passes through):

    >>> with tarquel.Tarquel(mode="cbc") as t:
    ...     t.initialise("a secret key")
    ...     t.load_iv("8 bytes!")
    ...     t.decrypt_strings(t.encrypt_strings(["alpha", None, "beta"]))
    [b'alpha', None, b'beta']

Decryption checks the padding strictly by default, so most wrong keys
and modes and most ciphertexts cut short raise InputError "Tarquel: Input
not valid - bad padding" (about one case in 256 passes); strict_padding=False
restores the component's own, lenient rule. A wrong IV in CBC or CFB is
never caught by the padding: it garbles only the first block. For text,
expect="utf8" on the decryption calls makes a plaintext that is not UTF-8
an InputError, which catches most wrong IVs.

Errors: tarquel.Error and its subclasses TarquelKeyError, FileError (also
an OSError), InputError and ConvertError carry the component's messages,
for example "Tarquel: Key not set"; no error text holds a key, an IV or
data. Ctrl-C interrupts long calls with KeyboardInterrupt.
"""

from __future__ import annotations

import os as _os
from typing import Any, Generic, Iterable, List, NamedTuple, Optional, TypeVar, Union

from . import _tarquel
from ._errors import ConvertError, Error, FileError, InputError, TarquelKeyError, file_error as _file_error
from ._stream import Decryptor, Encryptor, TarquelFile, open

__all__ = [
    "Tarquel",
    "Encryptor",
    "Decryptor",
    "TarquelFile",
    "open",
    "encrypt",
    "decrypt",
    "encode",
    "decode",
    "identify",
    "IdentifyCandidate",
    "Error",
    "TarquelKeyError",
    "FileError",
    "InputError",
    "ConvertError",
    "__version__",
]

#: The package version, from the one version of the project.
__version__: str = _tarquel.__version__

_C = TypeVar("_C", str, bytes)
_Data = Union[bytes, bytearray, memoryview, str]

class _NotInitialised:
    """Stands in for the core of an object whose __init__ never ran."""

    def __getattr__(self, name: str) -> Any:
        if name.startswith("__"):  # introspection (pydoc, inspect) looks for these
            raise AttributeError(name)
        raise TypeError("this Tarquel object was never initialised: create it by calling Tarquel(...)")


def _expect_text(expect: Optional[str]) -> bool:
    """Whether decryption is to check for UTF-8 text (expect="utf8")."""
    if expect is None:
        return False
    if isinstance(expect, str) and expect.lower() in ("utf8", "utf-8"):
        return True
    raise ValueError('expect must be None or "utf8"')


def _restore(mode: str, string_mode: str, strict_padding: bool) -> "Tarquel[Any]":
    return Tarquel(mode, string_mode, strict_padding=strict_padding)


def _path(value: Any, what: str) -> Union[str, bytes]:
    try:
        return _os.fspath(value)
    except TypeError:
        raise TypeError(f"{what} must be str, bytes or os.PathLike, not {type(value).__name__}") from None


def _check_streams(input_stream: Any, output_stream: Any) -> bool:
    """True when both file objects can seek. Writing a stream while reading
    it would overwrite the data not yet read: one object as both is refused."""
    if input_stream is output_stream:
        raise _file_error(_tarquel.SAME_STREAM)
    return _seekable(input_stream) and _seekable(output_stream)


def _seekable(stream: Any) -> bool:
    check = getattr(stream, "seekable", None)
    return bool(check()) if callable(check) else hasattr(stream, "seek")


class Tarquel(Generic[_C]):
    """A Blowfish component: key, chaining mode and chaining register.

    In CBC, CFB and OFB every call moves the chaining register on: without
    iv=, successive calls form one chained message that runs on from the
    previous call, so one value decrypts right only after the values
    encrypted before it. Give iv= to load the IV first (one value per call),
    or use encrypt_strings/decrypt_strings, which load it again before each
    item, or the module functions tarquel.encrypt/tarquel.decrypt.

        >>> with Tarquel(mode="cbc", string_mode="encode") as t:
        ...     t.initialise("a secret key")    # 1 to 56 bytes; str as UTF-8
        ...     text = t.encrypt_string("hello", iv="8 bytes!")
        ...     t.decrypt_string(text, iv="8 bytes!")
        b'hello'

    Leaving a with block wipes key and IV. Decryption checks the padding
    strictly unless strict_padding=False. A keyed object cannot be pickled
    (its key would travel with it): make one where it is used.

    Threads: one object serves one thread at a time; a call from a second
    thread while one runs raises RuntimeError. Separate objects work in
    parallel: files, streams and the bulk calls release the interpreter
    lock while they work, and Ctrl-C interrupts them.
    """

    #: The component's version text.
    version: str = _tarquel.component_version
    _core: Any = _NotInitialised()

    def __init__(self, mode: str = "cbc", string_mode: str = "encode", *, strict_padding: bool = True) -> None:
        """Creates a component with no key and no IV.

        mode: the chaining mode, "ecb", "cbc", "cfb" or "ofb" in any case
            (all on whole 64-bit blocks).
        string_mode: the form of encrypted strings, "encode" for printable
            text (str) or "normal" for raw bytes, in any case.
        strict_padding: decryption accepts only a last block that ends in a
            count p from 1 to 8 repeated p times, and raises InputError
            otherwise; False keeps the component's own rule (strings drop one
            byte for a bad count, files and streams any count up to the last
            chunk's length).
        """
        self._core = _tarquel.Core(mode, string_mode, strict_padding)

    # --- modes ----------------------------------------------------------------
    @property
    def mode(self) -> str:
        """The chaining mode: "ecb", "cbc", "cfb" or "ofb". Changing it keeps
        the key and the chaining register."""
        return str(self._core.get_mode())

    @mode.setter
    def mode(self, value: str) -> None:
        self._core.set_mode(value)

    @property
    def string_mode(self) -> str:
        """The form of encrypted strings: "encode" (printable text, str) or
        "normal" (raw bytes)."""
        return str(self._core.get_string_mode())

    @string_mode.setter
    def string_mode(self, value: str) -> None:
        self._core.set_string_mode(value)

    @property
    def strict_padding(self) -> bool:
        """Whether decryption checks the padding strictly (the default)."""
        return bool(self._core.get_strict_padding())

    @strict_padding.setter
    def strict_padding(self, value: bool) -> None:
        self._core.set_strict_padding(value)

    # --- key and IV ---------------------------------------------------------------
    def initialise(self, key: _Data) -> None:
        """Loads a key of 1 to 56 bytes and runs the key schedule.

        A str is taken as its UTF-8 bytes. A key of another length raises
        TarquelKeyError "Tarquel: Key must be between 1 and 56 bytes" and
        leaves the previous key in force. The IV and the chaining register
        are kept.
        """
        self._core.initialise(key)

    def load_iv(self, iv: _Data) -> None:
        """Loads the IV into the chaining register, starting a new message.

        Its bytes (a str as UTF-8) are folded onto 8 bytes by XOR; a shorter
        IV leaves the rest zero, an empty one gives 8 zero bytes. Needed in
        every mode but ECB. The bulk calls load this IV again before each
        item.
        """
        self._core.load_iv(iv)

    def burn(self) -> None:
        """Forgets the key and the IV and wipes the key schedule.

        Every data call then raises "Tarquel: Key not set" until a key is
        loaded again. The modes are kept.
        """
        self._core.burn()

    def __enter__(self) -> "Tarquel[_C]":
        return self

    def __exit__(self, *exc: Any) -> None:
        self._core.burn()

    # --- blocks and strings ---------------------------------------------------------
    def encrypt_block(self, block: _Data, *, iv: Optional[_Data] = None) -> bytes:
        """Encrypts one 8-byte block in the current mode.

        With iv= the IV is loaded first; without it the chain runs on from
        the previous call.
        """
        return bytes(self._core.encrypt_block(block, iv))

    def decrypt_block(self, block: _Data, *, iv: Optional[_Data] = None) -> bytes:
        """Decrypts one 8-byte block in the current mode; iv= as for
        encrypt_block."""
        return bytes(self._core.decrypt_block(block, iv))

    def encrypt_string(self, data: _Data, *, iv: Optional[_Data] = None) -> _C:
        """Encrypts a whole string with block padding.

        data: bytes, or a str taken as its UTF-8 bytes.
        iv: loaded first when given. Without it the chain runs on from the
            previous call: the ciphertext then decrypts only after the same
            calls before it.
        Returns printable text (str) in string_mode "encode" and raw bytes in
        "normal". An empty input gives an empty result.
        """
        result: _C = self._core.encrypt_string(data, iv)
        return result

    def decrypt_string(self, data: _Data, *, iv: Optional[_Data] = None, expect: Optional[str] = None) -> bytes:
        """Decrypts a whole string and removes the padding.

        data: the printable text (str, or its ASCII bytes) in string_mode
            "encode", raw bytes in "normal".
        iv: loaded first when given; without it the chain runs on from the
            previous call.
        expect: "utf8" makes a plaintext that is not UTF-8 text an
            InputError "Tarquel: Output not valid - not UTF-8 text": the
            check for text data that catches most wrong IVs.
        A character outside the printable alphabet raises ConvertError, a
        ciphertext shorter than one block or (strict padding) with a bad
        last block InputError. The padding catches most wrong keys and
        modes and cut data, never a wrong IV in CBC or CFB (that garbles
        only the first block).
        """
        text = _expect_text(expect)
        result = bytes(self._core.decrypt_string(data, iv))
        if text and not _tarquel.is_utf8(result):
            raise InputError(_tarquel.NOT_UTF8)
        return result

    def encrypt_strings(
        self, items: Iterable[Optional[_Data]], reset_iv: bool = True, *, errors: str = "raise"
    ) -> List[Optional[_C]]:
        """Encrypts every string of an iterable; returns a list.

        Each item is encrypted as by encrypt_string, None passes through as
        None. With reset_iv (the default) the IV last given to load_iv is
        loaded again before each item, so each ciphertext stands alone;
        with reset_iv=False the items form one chained message.
        errors="raise" (the default) stops at the first failing item, whose
        index a note on the exception gives; errors="none" turns a failing
        item into None and goes on (a missing key or IV still raises).
        The interpreter lock is released while the items are processed.
        """
        result: List[Optional[_C]] = self._core.encrypt_strings(items, reset_iv, errors)
        return result

    def decrypt_strings(
        self,
        items: Iterable[Optional[_Data]],
        reset_iv: bool = True,
        *,
        errors: str = "raise",
        expect: Optional[str] = None,
    ) -> List[Optional[bytes]]:
        """Decrypts every string of an iterable; returns a list of bytes.

        The counterpart of encrypt_strings, with the same reset_iv and
        errors: None passes through, and with errors="none" an item that
        does not decrypt (a wrong key, with strict padding) becomes None.
        expect="utf8" treats a plaintext that is not UTF-8 text as an item
        that does not decrypt, as decrypt_string does.
        One call handles a whole column of a million strings.
        """
        text = _expect_text(expect)
        result: List[Optional[bytes]] = self._core.decrypt_strings(items, reset_iv, errors)
        if text:
            for index, item in enumerate(result):
                if item is None or _tarquel.is_utf8(item):
                    continue
                if errors == "none":
                    result[index] = None
                    continue
                error = InputError(_tarquel.NOT_UTF8)
                if hasattr(error, "add_note"):
                    error.add_note(f"at item {index} (counting from 0)")
                raise error
        return result

    # --- files and streams ----------------------------------------------------------------
    def _file(self, encrypt: bool, input_file: Any, output_file: Any, iv: Optional[_Data]) -> None:
        source, target = _path(input_file, "input_file"), _path(output_file, "output_file")
        run = self._core.encrypt_file if encrypt else self._core.decrypt_file
        run(source, target, iv)

    def encrypt_file(
        self, input_file: Union[str, bytes, "_os.PathLike[Any]"], output_file: Union[str, bytes, "_os.PathLike[Any]"],
        *, iv: Optional[_Data] = None
    ) -> None:
        """Encrypts the file input_file into output_file.

        Paths are str, bytes or os.PathLike; the input may be a FIFO or a
        device. The output receives the padded ciphertext (an empty input
        gives one block). iv= loads the IV first; without it the chain runs
        on from the previous call. The library's file job does the work, at
        its pipeline's speed, without the interpreter lock.

        A regular output, or a new one, is written beside its place and put
        there only once the whole result is on disk: a failure (a wrong key,
        a cut input, a full disk, Ctrl-C) leaves an existing file byte for
        byte and creates no new one. The new file keeps the old one's
        permission bits and, where allowed, its owner. Through a symbolic
        link the file it leads to is written, and created when the link
        dangles. Terminals, pipes, devices and the names of descriptors the
        process holds (/dev/stdout, /dev/fd/1) are written through, so
        encrypt_file(..., "/dev/stdout") writes into what the shell
        redirected to; what went out there before a failure stays out.

        Raises FileError (also an OSError naming the file: a
        FileNotFoundError or PermissionError where that is the cause)
        "Tarquel: Input file not found", "Tarquel: Could not open output
        file", "Tarquel: Input and output file are the same", "Tarquel:
        Error writing output file" or "Tarquel: Input changed size while it
        was read"; OSError when the system refuses a read; KeyboardInterrupt
        on Ctrl-C.
        """
        self._file(True, input_file, output_file, iv)

    def decrypt_file(
        self, input_file: Union[str, bytes, "_os.PathLike[Any]"], output_file: Union[str, bytes, "_os.PathLike[Any]"],
        *, iv: Optional[_Data] = None
    ) -> None:
        """Decrypts the file input_file into output_file.

        The counterpart of encrypt_file, with the same handling of the
        output: the padding is removed from the end. A ciphertext whose size
        is not a multiple of 8, or (strict padding) whose last block is not
        valid padding, as with most wrong keys and cut inputs, raises
        InputError and leaves the output as it was.
        """
        self._file(False, input_file, output_file, iv)

    def encrypt_stream(self, input_stream: Any, output_stream: Any, *, iv: Optional[_Data] = None) -> None:
        """Encrypts a whole binary file object into another.

        When both can seek (io.BytesIO, files opened "rb" and "wb"), the
        whole input is processed from its first byte, whatever its position,
        and the output written from its first byte; it is not truncated.
        An empty input then writes nothing. When either cannot seek (a pipe,
        sys.stdin.buffer), the input is read from where it stands to its
        end and the output written where it stands, as encrypt_file does.
        iv= loads the IV first; without it the chain runs on.

        The work runs without the interpreter lock, which is taken back for
        each call of read(), write() and seek(); an exception raised by the
        file object passes through unchanged.
        """
        if _check_streams(input_stream, output_stream):
            self._core.encrypt_stream(input_stream, output_stream, iv)
        else:
            self._core.encrypt_pipe(input_stream, output_stream, iv)

    def decrypt_stream(self, input_stream: Any, output_stream: Any, *, iv: Optional[_Data] = None) -> None:
        """Decrypts a whole binary file object into another.

        The counterpart of encrypt_stream, with the same handling of the two
        file objects. The bytes are those of encrypt_file, so a file written
        by one decrypts with the other.
        """
        if _check_streams(input_stream, output_stream):
            self._core.decrypt_stream(input_stream, output_stream, iv)
        else:
            self._core.decrypt_pipe(input_stream, output_stream, iv)

    # --- data in pieces ------------------------------------------------------------------------
    def encryptor(self, *, iv: Optional[_Data] = None) -> Encryptor:
        """An encryptor for data given in pieces, with this object's key,
        mode and chaining register (iv= loads the IV first), in the manner
        of python3-cryptography:

            >>> with Tarquel("cbc") as t:
            ...     t.initialise("a secret key")
            ...     e = t.encryptor(iv="8 bytes!")
            ...     (e.update(b"hel") + e.update(b"lo") + e.finalize()).hex()
            'ad0325badd3fa827'

        The output is the bytes of encrypt_file for the same data, however
        it is split. The encryptor works on its own copy of the key and
        register: this object is not changed, and may be burnt meanwhile.
        """
        return Encryptor(self._core.encryptor(iv))

    def decryptor(self, *, iv: Optional[_Data] = None) -> Decryptor:
        """A decryptor for data given in pieces, with this object's key,
        mode, chaining register and padding rule (iv= loads the IV first).

        update() keeps the last plaintext back; finalize() checks the
        padding and raises InputError for a cut input or (strict padding)
        a wrong key, after the plaintext of the earlier pieces was given.
        """
        return Decryptor(self._core.decryptor(iv))

    # --- CBC-MAC ------------------------------------------------------------------------------
    def cbc_mac(self) -> str:
        """The CBC-MAC as 16 capital hexadecimal digits.

        The chaining register after a message was encrypted in CBC mode from
        a freshly loaded IV: the last ciphertext block. TarquelKeyError
        "Tarquel: Mode must be CBC for CBCMAC" in any other mode.
        """
        return str(self._core.cbc_mac())

    def cbc_mac_bytes(self) -> bytes:
        """The CBC-MAC as 8 bytes; see cbc_mac()."""
        return bytes(self._core.cbc_mac_bytes())

    # --- Python's habits ---------------------------------------------------------------------
    def __repr__(self) -> str:
        if isinstance(self._core, _NotInitialised):
            return "<tarquel.Tarquel, not initialised>"
        if self._core.busy():
            return "<tarquel.Tarquel, busy>"
        key = "loaded" if self._core.key_loaded() else "not loaded"
        return f'<tarquel.Tarquel mode="{self.mode}" string_mode="{self.string_mode}" key {key}>'

    def __reduce__(self) -> Any:
        if self._core.key_loaded() or self._core.iv_loaded():
            raise TypeError(
                "a tarquel.Tarquel holding a key or an IV cannot be pickled: the key would be written out "
                "with it. Make the object where it is used (for example one per partition)."
            )
        return (_restore, (self.mode, self.string_mode, self.strict_padding))


def encrypt(
    data: _Data,
    key: _Data,
    iv: Optional[_Data] = None,
    mode: str = "cbc",
    text: bool = True,
    strict_padding: bool = True,
) -> Union[str, bytes]:
    """Encrypts one value with its own IV; no object to keep.

    Returns printable text (str) with text=True, raw bytes with text=False.
    Outside ECB the IV is needed.

        >>> encrypt(b"hello", "a secret key", iv="8 bytes!", text=False).hex()
        'ad0325badd3fa827'
    """
    with Tarquel(mode, "encode" if text else "normal", strict_padding=strict_padding) as t:
        t.initialise(key)
        if iv is not None:
            t.load_iv(iv)
        result: Union[str, bytes] = t.encrypt_string(data)
        return result


def decrypt(
    data: _Data,
    key: _Data,
    iv: Optional[_Data] = None,
    mode: str = "cbc",
    text: bool = True,
    strict_padding: bool = True,
    expect: Optional[str] = None,
) -> bytes:
    """Decrypts one value made by encrypt() (or any Tarquel call with the
    same IV loaded); returns the plaintext bytes. expect="utf8" makes a
    plaintext that is not UTF-8 text an InputError (see decrypt_string).

        >>> decrypt("fEAZihoze0Q", "a secret key", iv="8 bytes!")
        b'hello'
        >>> decrypt("fEAZihoze0Q", "another key", iv="8 bytes!")
        Traceback (most recent call last):
        ...
        tarquel.InputError: Tarquel: Input not valid - bad padding
    """
    with Tarquel(mode, "encode" if text else "normal", strict_padding=strict_padding) as t:
        t.initialise(key)
        if iv is not None:
            t.load_iv(iv)
        return t.decrypt_string(data, expect=expect)


def encode(data: _Data) -> str:
    """Bytes to the component's printable text.

    Base64 bit grouping over the alphabet "+-0-9A-Za-z", without filler
    characters: n bytes give (4n + 2) // 3 characters.

        >>> encode(b"abc")
        'MK7X'
    """
    return str(_tarquel.encode(data))


def decode(text: _Data) -> bytes:
    """The component's printable text back to bytes.

    A character outside the alphabet raises ConvertError "Tarquel: Error
    converting from Base64 - invalid character".

        >>> decode("MK7X")
        b'abc'
    """
    return bytes(_tarquel.decode(text))


class IdentifyCandidate(NamedTuple):
    """One combination tried by identify(), with what it showed.

    mode: "ecb", "cbc", "cfb" or "ofb". form: how the values hold their
    ciphertext: "printable" (the component's printable text), "hex",
    "base64" (standard Base64) or, for files=True, "raw". iv: None for the
    all-zero IV (and for ECB, which uses none), else the index of the IV in
    the ivs given. fitting of tried samples decoded in that form to whole
    blocks (whole_blocks) with valid padding under the strict rule.
    plausibility (0 to 1): valid UTF-8, printable characters and the same
    character classes across the plaintexts. first_block_garbled: the first
    block of most plaintexts looks wrong while the rest reads well, the
    mark of a right mode with a wrong IV. same_as: the index in the list of
    a better-placed candidate that gave the same plaintexts, else None.
    score: the ranking score, 0 to 1. stands_out: True for the first
    candidate only, when it is clearly the answer.
    """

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
    ivs: Iterable[_Data] = (),
    *,
    files: bool = False,
    max_samples: int = 256,
) -> List[IdentifyCandidate]:
    """Finds how legacy values were encrypted: mode, form and IV.

    Tries every chaining mode, every form (printable text, hex, Base64, and
    with files=True the raw bytes of whole files), the all-zero IV and each
    of ivs (folded onto 8 bytes as load_iv folds them) on the samples (str
    or bytes; empty ones are skipped) with the key, and returns every
    combination scored, best first. Looks at no more than max_samples
    samples, spread over those given, and stops early once the answer is
    clear. The first candidate has stands_out=True when it fits nearly every
    sample and is clearly ahead of the next one that decrypts differently;
    otherwise nothing fits, or the data does not tell (random binary
    plaintexts under different IVs look alike). Keys, IVs and plaintexts
    appear in no result.

        >>> names = ["Ada Lovelace", "Grace Hopper", "Alan Turing", "Edsger Dijkstra", "Barbara Liskov"]
        >>> values = [encrypt(n, "old key", iv="legacy-iv", mode="cfb") for n in names]
        >>> best = identify(values, "old key", ivs=["some iv", "legacy-iv"])[0]
        >>> best.mode, best.form, best.iv, best.fitting, best.stands_out
        ('cfb', 'printable', 1, 5, True)
    """
    if not isinstance(files, bool):
        raise TypeError("files must be bool, not " + type(files).__name__)
    if not isinstance(max_samples, int) or isinstance(max_samples, bool) or max_samples < 1:
        raise ValueError("max_samples must be a positive int")
    ranked, stands_out, _wrong_iv, _count, _examined = _tarquel.identify(samples, key, ivs, files, max_samples)
    return [IdentifyCandidate(*c, stands_out and i == 0) for i, c in enumerate(ranked)]
