"""Data in pieces: encryptors, decryptors and encrypted file objects.

The bytes are those of Tarquel.encrypt_file for the same data, however it
is split; the last plaintext is kept back until the end, where the padding
is checked.
"""

from __future__ import annotations

import io as _io
import os as _os
from typing import IO, Any, Optional, Union

_Data = Union[bytes, bytearray, memoryview, str]

# The ciphertext read from the underlying file at a time.
_READ_PIECE = 1 << 20


class _CipherContext:
    """An encryption or decryption of data given in pieces."""

    __slots__ = ("_stream",)

    def __init__(self, stream: Any) -> None:
        self._stream = stream

    def update(self, data: _Data) -> bytes:
        """Takes the next piece and returns the output ready so far (whole
        blocks; on decryption all but the last plaintext). The interpreter
        lock is released for large pieces."""
        return bytes(self._stream.update(data))

    def update_into(self, data: _Data, buf: Any) -> int:
        """As update(), the output written into the writable buffer buf,
        which must hold len(data) + 263 bytes (fewer raise InputError
        "Tarquel: Output buffer too small", nothing taken); returns the
        count written."""
        return int(self._stream.update_into(data, buf))

    def _read_all(self, head: bytes, readinto: Any, left: int) -> bytes:
        """head, then everything readinto delivers, decrypted, and the end."""
        return bytes(self._stream.read_all(head, readinto, left))

    def finalize(self) -> bytes:
        """Ends the data and returns the rest: the padded last block, or the
        plaintext kept back less the padding. Afterwards update() and
        finalize() raise InputError "Tarquel: Data already finished"."""
        return bytes(self._stream.finalize())

    def __repr__(self) -> str:
        state = "finished" if self._stream.finished() else "open"
        return f"<tarquel.{type(self).__name__}, {state}>"

    def __reduce__(self) -> Any:
        raise TypeError(f"a tarquel.{type(self).__name__} holds a key and cannot be pickled")


class Encryptor(_CipherContext):
    """Encrypts data given in pieces; made by Tarquel.encryptor()."""

    __slots__ = ()


class Decryptor(_CipherContext):
    """Decrypts data given in pieces; made by Tarquel.decryptor().

    finalize() raises InputError when the data was cut short (a length
    that is not a multiple of 8) or, with strict padding, when the padding
    is bad (a wrong key, a cut or damaged ciphertext); the output of the
    earlier update() calls was already given out by then.
    """

    __slots__ = ()


class TarquelFile(_io.BufferedIOBase):
    """A binary file object over an encrypted file: reading decrypts,
    writing encrypts. Made by tarquel.open()."""

    def __init__(self, raw: IO[bytes], owned: bool, context: _CipherContext, mode: str, name: Any) -> None:
        super().__init__()
        self._raw = raw
        self._owned = owned
        self._context: Optional[_CipherContext] = context
        self._reading = mode == "rb"
        self.mode = mode
        self.name = name
        self._buf = b""
        self._pos = 0
        self._ended = False
        self._failure: Optional[BaseException] = None

    # --- what the object can do ------------------------------------------------------
    def readable(self) -> bool:
        self._check_open()
        return self._reading

    def writable(self) -> bool:
        self._check_open()
        return not self._reading

    def seekable(self) -> bool:
        return False

    def _check_open(self) -> None:
        if self.closed:
            raise ValueError("I/O operation on closed file.")

    def _check_reading(self) -> None:
        self._check_open()
        if not self._reading:
            raise _io.UnsupportedOperation("not readable")

    # --- reading -------------------------------------------------------------------------
    def _more(self) -> bool:
        """Decrypts the next piece into the buffer; False at the end. The
        end is told only once the padding has been checked."""
        if self._failure is not None:
            # The data ended badly: no read may look like a clean end.
            raise self._failure
        if self._ended:
            return False
        assert self._context is not None
        data = self._raw.read(_READ_PIECE)
        if data:
            plain = self._context.update(data)
        else:
            try:
                plain = self._context.finalize()
            except BaseException as e:
                self._failure = e
                raise
            self._ended = True
        rest = len(self._buf) - self._pos
        self._buf = self._buf[self._pos :] + plain if rest else plain
        self._pos = 0
        return True

    def _take(self, n: int) -> bytes:
        out = self._buf[self._pos : self._pos + n]
        self._pos += len(out)
        return out

    def read(self, size: Optional[int] = -1) -> bytes:
        self._check_reading()
        if size is None or size < 0:
            return self._read_all()
        while len(self._buf) - self._pos < size and self._more():
            pass
        return self._take(size)

    def _read_all(self) -> bytes:
        """The rest of the data. Where the underlying file tells its size,
        each piece is read into one buffer and decrypted straight into the
        result, which is made once."""
        head = self._take(len(self._buf))
        readinto = getattr(self._raw, "readinto", None)
        left = self._left()
        if self._ended or self._failure is not None or readinto is None or left is None:
            parts = [head]
            while self._more():
                parts.append(self._take(len(self._buf)))
            return b"".join(parts)
        assert self._context is not None
        try:
            data = self._context._read_all(head, readinto, left)
        except BaseException as e:
            self._failure = e
            raise
        self._ended = True
        return data

    def _left(self) -> Optional[int]:
        """What remains of the underlying file, when it can tell."""
        try:
            size = _os.fstat(self._raw.fileno()).st_size
            return max(0, size - self._raw.tell())
        except (AttributeError, OSError, ValueError):
            return None

    def read1(self, size: int = -1) -> bytes:
        self._check_reading()
        while self._pos == len(self._buf) and self._more():
            pass
        return self._take(len(self._buf) if size < 0 else size)

    def readinto(self, b: Any) -> int:
        view = memoryview(b).cast("B")
        data = self.read(len(view))
        view[: len(data)] = data
        return len(data)

    def readinto1(self, b: Any) -> int:
        view = memoryview(b).cast("B")
        data = self.read1(len(view))
        view[: len(data)] = data
        return len(data)

    def peek(self, size: int = 0) -> bytes:
        self._check_reading()
        while self._pos == len(self._buf) and self._more():
            pass
        return self._buf[self._pos :]

    def readline(self, size: Optional[int] = -1) -> bytes:
        self._check_reading()
        limit = -1 if size is None else size
        start = self._pos
        while True:
            end = self._buf.find(b"\n", start)
            if end >= 0:
                n = end + 1 - self._pos
                break
            start = len(self._buf)
            if 0 <= limit <= start - self._pos:
                n = start - self._pos
                break
            before = self._pos
            if not self._more():
                n = len(self._buf) - self._pos
                break
            start -= before  # the buffer now starts at the old position
        return self._take(n if limit < 0 else min(n, limit))

    # --- writing -----------------------------------------------------------------------
    def write(self, b: Any) -> int:
        self._check_open()
        if self._reading:
            raise _io.UnsupportedOperation("not writable")
        assert self._context is not None
        data = memoryview(b).cast("B")
        self._raw.write(self._context.update(data))
        return len(data)

    def flush(self) -> None:
        self._check_open()
        if not self._reading and self._context is not None:
            self._raw.flush()

    # --- closing ------------------------------------------------------------------------
    def close(self) -> None:
        """Writing: encrypts the padded end and writes it. Closes the
        underlying file when tarquel.open opened it."""
        if self.closed:
            return
        try:
            if not self._reading and self._context is not None:
                self._raw.write(self._context.finalize())
                self._raw.flush()
        finally:
            self._context = None
            self._buf = b""
            try:
                if self._owned:
                    self._raw.close()
            finally:
                super().close()

    def __repr__(self) -> str:
        return f"<tarquel.TarquelFile name={self.name!r} mode={self.mode!r}>"

    def __reduce__(self) -> Any:
        raise TypeError("a tarquel.TarquelFile holds a key and cannot be pickled")


def open(
    file: Any,
    mode: str = "rb",
    *,
    key: _Data,
    iv: Optional[_Data] = None,
    cipher_mode: str = "cbc",
    strict_padding: bool = True,
    encoding: Optional[str] = None,
    errors: Optional[str] = None,
    newline: Optional[str] = None,
) -> Any:
    """Opens an encrypted file as a file object, in the manner of gzip.open."""
    from . import Tarquel

    if not isinstance(mode, str):
        raise TypeError(f"mode must be str, not {type(mode).__name__}")
    text = "t" in mode
    kind = mode.replace("t", "").replace("b", "")
    if kind not in ("r", "w", "x") or (text and "b" in mode) or len(mode) != len(set(mode)) or len(mode) > 2:
        raise ValueError(f"invalid mode: {mode!r}")
    if not text and (encoding is not None or errors is not None or newline is not None):
        raise ValueError("encoding, errors and newline are for text modes only")
    binary = kind + "b"
    with Tarquel(cipher_mode, strict_padding=strict_padding) as t:
        t.initialise(key)
        if iv is not None:
            t.load_iv(iv)
        context: _CipherContext = t.decryptor() if kind == "r" else t.encryptor()
    # The object made above is burnt: the context holds the only copy.
    if isinstance(file, (str, bytes)) or hasattr(file, "__fspath__"):
        raw: IO[bytes] = _io.open(_os.fspath(file), binary)
        owned, name = True, file
    elif hasattr(file, "read" if kind == "r" else "write"):
        raw, owned, name = file, False, getattr(file, "name", "")
    else:
        raise TypeError("file must be a str, bytes or os.PathLike path or a binary file object")
    binary_file = TarquelFile(raw, owned, context, "rb" if kind == "r" else "wb", name)
    if text:
        return _io.TextIOWrapper(binary_file, encoding, errors, newline)
    return binary_file
