"""Data frame columns: pandas Series and Dask data frames, one call per
column or partition.

pandas and Dask are not needed by the rest of the package: they are
imported here only when a function is called.

    >>> import pandas as pd
    >>> from tarquel import frames
    >>> s = pd.Series(["alpha", None, "beta"])
    >>> c = frames.encrypt_series(s, "a secret key", "8 bytes!")
    >>> frames.decrypt_series(c, "a secret key", "8 bytes!").tolist()
    [b'alpha', None, b'beta']

Each value stands alone (the IV is loaded again before each), missing
values (None, NaN, pd.NA) pass through as None, and with errors="none" a
value that does not decrypt becomes None instead of stopping the column.

Dask: decrypt_dask(frame[column], ...) decrypts partition by partition,
each with an object of its own made on the worker; the objects are never
pickled, but the key and IV travel to the workers inside the Dask graph,
as any argument of a partition function does (use a cluster whose links
you trust).
"""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, List, Optional, Union

from . import Tarquel

if TYPE_CHECKING:  # pragma: no cover
    import pandas as pd

_Data = Union[bytes, bytearray, memoryview, str]

__all__ = ["encrypt_series", "decrypt_series", "encrypt_dask", "decrypt_dask"]


def _keyed(key: _Data, iv: Optional[_Data], mode: str, text: bool, strict_padding: bool) -> "Tarquel[Any]":
    t: Tarquel[Any] = Tarquel(mode, "encode" if text else "normal", strict_padding=strict_padding)
    t.initialise(key)
    if iv is not None:
        t.load_iv(iv)
    return t


def _values(series: "pd.Series[Any]") -> List[Any]:
    # Missing values of any kind (None, NaN, pd.NA) become None.
    values: List[Any] = series.to_numpy(dtype=object, na_value=None).tolist()
    return values


def encrypt_series(
    series: "pd.Series[Any]",
    key: _Data,
    iv: Optional[_Data] = None,
    *,
    mode: str = "cbc",
    text: bool = True,
    errors: str = "raise",
) -> "pd.Series[Any]":
    """Encrypts every value of a pandas Series (bytes, or str as UTF-8);
    returns a Series of printable text (text=True) or bytes, with the same
    index and name. Missing values stay missing (None)."""
    import pandas as pd

    with _keyed(key, iv, mode, text, True) as t:
        out = t.encrypt_strings(_values(series), errors=errors)
    return pd.Series(out, index=series.index, name=series.name, dtype=object)


def decrypt_series(
    series: "pd.Series[Any]",
    key: _Data,
    iv: Optional[_Data] = None,
    *,
    mode: str = "cbc",
    text: bool = True,
    strict_padding: bool = True,
    errors: str = "raise",
    expect: Optional[str] = None,
) -> "pd.Series[Any]":
    """Decrypts every value of a pandas Series of ciphertexts; returns a
    Series of bytes (use .str.decode("utf-8") for text) with the same index
    and name. Missing values stay missing (None); with errors="none" a value
    that does not decrypt becomes None, otherwise the first one raises with
    its position in a note. expect="utf8" counts a plaintext that is not
    UTF-8 text as a value that does not decrypt (most wrong IVs, which the
    padding never catches in CBC or CFB)."""
    import pandas as pd

    with _keyed(key, iv, mode, text, strict_padding) as t:
        out = t.decrypt_strings(_values(series), errors=errors, expect=expect)
    return pd.Series(out, index=series.index, name=series.name, dtype=object)


def encrypt_dask(column: Any, key: _Data, iv: Optional[_Data] = None, **options: Any) -> Any:
    """encrypt_series over each partition of a Dask Series, lazily."""
    return column.map_partitions(encrypt_series, key, iv, meta=(column.name, "object"), **options)


def decrypt_dask(column: Any, key: _Data, iv: Optional[_Data] = None, **options: Any) -> Any:
    """decrypt_series over each partition of a Dask Series, lazily: one
    Tarquel object per partition, made where the partition is processed."""
    return column.map_partitions(decrypt_series, key, iv, meta=(column.name, "object"), **options)
