"""The exception classes of the tarquel package.

Each carries the component's message unchanged as its text, for example
"Tarquel: Key not set". FileError is also an OSError: ``errno``,
``strerror`` and ``filename`` tell which file failed and why, and a missing
input is also a FileNotFoundError, an unreadable one a PermissionError.
"""

from __future__ import annotations

import errno as _errno
import os as _os
from typing import Dict, Optional, Type, Union

__all__ = ["Error", "TarquelKeyError", "FileError", "InputError", "ConvertError"]


class Error(Exception):
    """Base of every error the Tarquel component raises."""

    __module__ = "tarquel"


class TarquelKeyError(Error):
    """Key or IV missing or of a bad length, or a CBC-MAC asked for outside CBC mode."""

    __module__ = "tarquel"


class FileError(Error, OSError):
    """A file could not be opened, created, read or written.

    Also an OSError: ``errno`` and ``strerror`` give the system's reason
    when there was one, ``filename`` the file. ``str()`` is the component's
    message.
    """

    __module__ = "tarquel"

    def __init__(
        self,
        message: str,
        errno: Optional[int] = None,
        filename: Union[str, bytes, None] = None,
    ) -> None:
        if errno is None:
            OSError.__init__(self, message)
        else:
            OSError.__init__(self, errno, _os.strerror(errno), filename)
        self.message = message

    def __str__(self) -> str:
        return self.message

    def __reduce__(self):  # type: ignore[no-untyped-def]
        return (file_error, (self.message, self.errno, self.filename))


class InputError(Error):
    """Input data that cannot be a ciphertext of this component (with strict
    padding, also a wrong key or a ciphertext cut short)."""

    __module__ = "tarquel"


class ConvertError(Error):
    """A character outside the alphabet of the printable text."""

    __module__ = "tarquel"


def _subclass(base: Type[OSError]) -> Type[FileError]:
    # Shown as tarquel.FileError in tracebacks; caught also as `base`.
    return type("FileError", (FileError, base), {"__module__": "tarquel", "__doc__": FileError.__doc__})


_BY_ERRNO: Dict[int, Type[FileError]] = {}
for _base, _numbers in [
    (FileNotFoundError, [_errno.ENOENT]),
    (PermissionError, [_errno.EACCES, _errno.EPERM]),
    (IsADirectoryError, [_errno.EISDIR]),
    (NotADirectoryError, [_errno.ENOTDIR]),
]:
    _cls = _subclass(_base)
    for _n in _numbers:
        _BY_ERRNO[_n] = _cls


def file_error(message: str, errno: Optional[int] = None, filename: Union[str, bytes, None] = None) -> FileError:
    """A FileError of the class that matches the system's error number."""
    cls = _BY_ERRNO.get(errno, FileError) if errno is not None else FileError
    return cls(message, errno, filename)
