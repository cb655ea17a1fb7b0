#!/usr/bin/env bash
# Regression tests of the PostgreSQL extension against a real PostgreSQL 15
# server: installs the Debian packages if missing (as root), builds the
# library and the extension, installs the extension, starts a throwaway
# cluster (scripts/pg-cluster.sh), runs `make installcheck` (pg_regress) and
# always stops the cluster and removes its folder, also when a test fails.
#
#   bash scripts/pg-test.sh                    # library in build-pg/
#   BUILD_DIR=build bash scripts/pg-test.sh    # reuse an existing build folder
#
# Exits 77 (skipped) when the server binaries are missing and cannot be
# installed, or when the extension cannot be installed (not root).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
. scripts/pg-cluster.sh

pg_prepare
pg_start

# The test data, computed independently of the library.
/usr/bin/python3 postgres/test/make_cases.py "$PG_TMP/cases"

OUT_DIR=$BUILD_DIR/postgres-regress
rm -rf "$OUT_DIR"
mkdir -p "$OUT_DIR"
status=0
TARQUEL_PG_DATA=$PG_TMP/cases "${MAKE_PG[@]}" installcheck TARQUEL_REGRESS_OUT="$OUT_DIR" || status=$?
if [ "$status" -ne 0 ]; then
  [ -f "$OUT_DIR/regression.diffs" ] && head -c 20000 "$OUT_DIR/regression.diffs"
  echo "--- server log" >&2
  tail -n 40 "$PG_TMP/server.log" >&2
fi
exit "$status"
