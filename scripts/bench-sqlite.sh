#!/usr/bin/env bash
# The SQLite extension's speed: a column of printable values (32-byte
# plaintexts, CBC, one key and IV) decrypted in one statement, against a
# plain C++ loop over the library and against Python's sqlite3
# create_function over python3-cryptography.
#   bash scripts/bench-sqlite.sh [ROWS]        (default 1,000,000)
set -euo pipefail
cd "$(dirname "$0")/.."
ROWS=${1:-1000000}
BUILD_DIR=${BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARQUEL_BUILD_BENCH=ON -DTARQUEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j2 --target tarquel_sqlite_bench tarquel_sqlite >/dev/null
dir=$( [ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}" )
db=$(mktemp "$dir/tarquel-bench-XXXXXX.db")
trap 'rm -f "$db"' EXIT
out=$("$BUILD_DIR/sqlite/tarquel_sqlite_bench" "$BUILD_DIR/sqlite/tarquel.so" "$db" "$ROWS")
echo "$out"
rate=$(awk '/tarquel_decrypt/ {print $(NF-1)}' <<<"$out")
/usr/bin/python3 sqlite/bench/bench_python.py "$db" "$rate"
