"""The data frame recipes: a pandas column in one call, and a Dask data
frame decrypted partition by partition on a local cluster of two worker
processes, against python3-cryptography."""

import os
import sys

import distributed
import pandas as pd
import pytest

import oracle
import tarquel
from tarquel import frames


KEY, IV = b"a secret key", oracle.IV
VALUES = ["ada@example.org", None, "", "naïve", float("nan"), "x" * 33]



@pytest.mark.parametrize("text", [True, False])
def test_pandas_column_round_trip_against_the_oracle(text):
    s = pd.Series(VALUES, index=[10, 11, 12, 13, 14, 15], name="email")
    s[13] = pd.NA
    cipher = frames.encrypt_series(s, KEY, IV, text=text)
    assert list(cipher.index) == list(s.index) and cipher.name == "email"
    plain = [None if pd.isna(v) else v.encode() for v in s]
    string_mode = "encode" if text else "normal"
    assert cipher.tolist() == [None if p is None else oracle.encrypt_string(KEY, "cbc", p, string_mode) for p in plain]
    back = frames.decrypt_series(cipher, KEY, IV, text=text)
    assert back.tolist() == plain and list(back.index) == list(s.index)


def test_pandas_errors_raise_with_the_position_or_become_none():
    s = pd.Series([tarquel.encrypt("ok", KEY, IV), tarquel.encrypt("ok", b"other key", IV), "+"])
    with pytest.raises(tarquel.InputError) as info:
        frames.decrypt_series(s, KEY, IV)
    assert info.value.__notes__ == ["at item 1 (counting from 0)"]
    assert frames.decrypt_series(s, KEY, IV, errors="none").tolist() == [b"ok", None, None]


def test_pandas_expect_utf8_turns_a_wrong_iv_into_none():
    s = pd.Series([tarquel.encrypt(v, KEY, IV) for v in ["Grüße aus Köln", "alice@example.org, Paris"]])
    wrong = bytes(b ^ 0xA5 for b in IV)
    # The padding lets a wrong IV through, garbled; the text check does not.
    assert frames.decrypt_series(s, KEY, wrong).tolist()[1][8:] == b"alice@example.org, Paris"[8:]
    assert frames.decrypt_series(s, KEY, wrong, errors="none", expect="utf8").tolist() == [None, None]
    assert frames.decrypt_series(s, KEY, IV, expect="utf8").tolist() == [v.encode() for v in
                                                                          ["Grüße aus Köln", "alice@example.org, Paris"]]


@pytest.fixture(scope="module")
def client():
    # The worker processes import the package from the same place.
    os.environ["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None)
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


def test_dask_partitions_on_two_worker_processes(client):
    import dask.dataframe as dd

    rows = 2000
    plain = [None if i % 97 == 0 else f"user{i}@example.org" for i in range(rows)]
    column = [None if p is None else oracle.encrypt_string(KEY, "cbc", p.encode()) for p in plain]
    df = pd.DataFrame({"id": range(rows), "email": column})
    ddf = dd.from_pandas(df, npartitions=8)
    ddf["clear"] = frames.decrypt_dask(ddf["email"], KEY, IV)
    result = ddf.compute()
    assert result["clear"].tolist() == [None if p is None else p.encode() for p in plain]
    assert list(result["id"]) == list(range(rows))
    # The partitions ran in both worker processes.
    pids = client.run(os.getpid)
    assert len(set(pids.values())) == 2 and os.getpid() not in pids.values()
    encrypted = frames.encrypt_dask(dd.from_pandas(pd.Series(plain, name="e"), npartitions=4), KEY, IV).compute()
    assert encrypted.tolist() == column
