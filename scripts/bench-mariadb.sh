#!/usr/bin/env bash
# Benchmark (not a test): decrypting a column of printable values in one
# SELECT on a throwaway MariaDB server, against the server's own
# AES_DECRYPT on as many AES values of the same plaintexts, and against a
# client loop in Python (python3-pymysql fetching the rows,
# python3-cryptography decrypting with one Cipher object).
#
#   bash scripts/bench-mariadb.sh [ROWS]            # default 1,000,000 rows
#   BUILD_DIR=build bash scripts/bench-mariadb.sh   # reuse an existing build folder
#
# Values: 32-byte printable plaintexts (md5 hex of the row number), CBC, one
# key and IV; AES_DECRYPT is the server's AES-128 (ECB in MariaDB 10.11).
# Each server query runs REPEAT times (default 3) and the best time counts;
# the client loop runs once. Rows per second = ROWS / time.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
ROWS=${1:-1000000}
REPEAT=${REPEAT:-3}
. scripts/mariadb-server.sh

md_prepare
md_start
md_sql <mariadb/tarquel.sql
MD_SOCKET=$MD_SOCKET /usr/bin/python3 -B mariadb/bench/bench_column.py "$ROWS" "$REPEAT"
