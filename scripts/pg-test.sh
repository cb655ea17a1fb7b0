#!/usr/bin/env bash
# Regression tests of the PostgreSQL extension against a real PostgreSQL 15
# server: installs the Debian packages if missing (as root), builds the
# library and the extension, installs the extension, starts a throwaway
# cluster (scripts/pg-cluster.sh), runs `make installcheck` (pg_regress) and
# the named-key tests (postgres/test/test_named_keys.py), and always stops
# the cluster and removes its folder, also when a test fails.
#
# The cluster runs as a busy server is often set up: every statement logged
# (log_statement = 'all', log_min_duration_statement = 0) and
# pg_stat_statements loaded; its key file is set in postgresql.conf.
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

# The key file of the regression tests, owned by the server's user alone.
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
pg_configure() {
  KEY_DIR=$PG_TMP/keys
  TARQUEL_KEY_FILE=$KEY_DIR/tarquel.keys
  mkdir -p "$KEY_DIR"
  {
    echo "# NAME MODE KEYHEX IVHEX ROLES"
    echo "regress_cbc cbc $(hex 'regress key 1') $(hex initvect) PUBLIC"
    echo "regress_ecb ecb $(hex 'regress ecb') - PUBLIC"
    echo "regress_private cfb $(hex 'private key 2') $(hex 'privat IV') regress_reader"
  } >"$TARQUEL_KEY_FILE"
  chmod 700 "$KEY_DIR"
  chmod 600 "$TARQUEL_KEY_FILE"
  [ "$(id -u)" -ne 0 ] || chown -R "$PG_OS_USER" "$KEY_DIR"
  cat >>"$PG_TMP/data/postgresql.conf" <<EOF
shared_preload_libraries = 'pg_stat_statements'
log_statement = 'all'
log_min_duration_statement = 0
tarquel.key_file = '$TARQUEL_KEY_FILE'
EOF
}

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

# Keys by name against the server's log, views and catalogs, roles and
# reloads of a rotated key file.
if [ "$status" -eq 0 ]; then
  PG_TMP=$PG_TMP PG_OS_USER=$PG_OS_USER PG_BINDIR=$PG_BINDIR TARQUEL_KEY_FILE=$TARQUEL_KEY_FILE \
    /usr/bin/python3 -B -m pytest -q -p no:cacheprovider postgres/test/test_named_keys.py || status=$?
  if [ "$status" -ne 0 ]; then
    echo "--- server log" >&2
    tail -n 40 "$PG_TMP/server.log" >&2
  fi
fi
exit "$status"
