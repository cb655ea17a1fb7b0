#!/usr/bin/python3
"""The data frame recipes' speed: tarquel.frames.decrypt_series on a pandas
column beside a plain loop over python3-cryptography, and the Dask recipe's
rows per second on a local cluster of one and of two worker processes.

    /usr/bin/python3 python/bench_frames.py [--count N] [--dask-count N] [--module-dir build/python]

Each value is a 32-byte plaintext encrypted in CBC mode from the same IV, as
printable text. Both ways must give the same plaintexts. A benchmark, not a
test: the figures depend on the machine and on what else runs on it.
"""

import argparse
import os
import sys
import time

from bench_bulk import IV, KEY, import_tarquel, python_loop


def timed(fn):
    start = time.perf_counter()
    result = fn()
    return time.perf_counter() - start, result


def pandas_rows(tarquel, count):
    import pandas as pd
    from tarquel import frames

    plain = [os.urandom(32) for _ in range(count)]
    t = tarquel.Tarquel(mode="cbc")
    t.initialise(KEY)
    t.load_iv(IV)
    column = pd.Series(t.encrypt_strings(plain), name="secret")
    ours, got = timed(lambda: frames.decrypt_series(column, KEY, IV))
    theirs, expected = timed(lambda: python_loop(column, True))
    if got.tolist() != plain or expected != plain:
        sys.exit("pandas: results differ")
    print(f"pandas column of {count:,} values (32 bytes, CBC, printable text)")
    print(f"  tarquel.frames.decrypt_series  {count / ours:>12,.0f} values/s  ({ours:.2f} s)")
    print(f"  loop over python3-cryptography {count / theirs:>12,.0f} values/s  ({theirs:.2f} s)")
    print(f"  ratio                          {theirs / ours:>12.1f}x")
    return column


def dask_rows(column, count, workers):
    import dask.dataframe as dd
    import distributed
    from tarquel import frames

    series = column.iloc[:count] if len(column) >= count else column
    with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        ddf = dd.from_pandas(series.to_frame(), npartitions=max(8, 4 * workers))
        ddf = client.persist(ddf)  # the data on the workers before the clock starts
        distributed.wait(ddf)
        seconds, result = timed(lambda: frames.decrypt_dask(ddf["secret"], KEY, IV).compute())
    if len(result) != len(series):
        sys.exit("dask: rows lost")
    print(f"  dask, {workers} worker process{'es' if workers > 1 else ''}: {len(series) / seconds:>12,.0f} rows/s "
          f"({seconds:.2f} s)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=1_000_000)
    parser.add_argument("--dask-count", type=int, default=1_000_000)
    parser.add_argument("--module-dir", help="folder holding the built package")
    args = parser.parse_args()
    tarquel = import_tarquel(args.module_dir)
    os.environ["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)  # for the worker processes
    column = pandas_rows(tarquel, max(args.count, args.dask_count))
    print(f"Dask data frame of {args.dask_count:,} rows, decrypt_dask")
    for workers in (1, 2):
        dask_rows(column, args.dask_count, workers)


if __name__ == "__main__":
    main()
