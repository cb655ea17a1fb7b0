#!/usr/bin/env bash
# Tests of the MariaDB function library against a real MariaDB server:
# installs the Debian packages if missing (as root), builds the library,
# starts a throwaway server (scripts/mariadb-server.sh), installs and
# registers the functions, and runs the tests in mariadb/test (the table of
# cases shared with the other SQL extensions, a 100,000-row migration, keys
# by name and the server's logs searched for key bytes). The server is
# always stopped and its folder removed, also when a test fails.
#
# The server runs as a busy one often does: the general query log and the
# slow query log (every statement) on, binary log on; its key file is
# tarquel.keys in the data directory.
#
#   bash scripts/mariadb-test.sh                   # library in build-mariadb/
#   BUILD_DIR=build bash scripts/mariadb-test.sh   # reuse an existing build folder
#
# Fails when the server binaries are missing (bash scripts/test.sh installs
# them as root).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
. scripts/mariadb-server.sh

hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
md_configure() {
  TARQUEL_KEY_FILE=$MD_TMP/data/tarquel.keys
  {
    echo "# NAME MODE KEYHEX IVHEX ROLES"
    echo "test_cbc cbc $(hex 'named key 1') $(hex initvect) PUBLIC"
    echo "test_ecb ecb $(hex 'named ecb') - PUBLIC"
    echo "test_private cfb $(hex 'private key 2') $(hex 'privat IV') reader,migrator"
    # The migration key: its bytes never travel in a statement.
    echo "legacy cbc $(hex 'Legacy-Migration-Key-7f3a') $(hex 'legacyIV') migrator"
  } >"$TARQUEL_KEY_FILE"
  chmod 600 "$TARQUEL_KEY_FILE"
  [ "$(id -u)" -ne 0 ] || chown "$MD_OS_USER" "$TARQUEL_KEY_FILE"
  MD_OPTIONS=(--general-log=1 --general-log-file="$MD_TMP/general.log" --slow-query-log=1
              --slow-query-log-file="$MD_TMP/slow.log" --long-query-time=0 --log-bin="$MD_TMP/data/binlog"
              --server-id=1 --binlog-format=MIXED)
}

md_prepare
md_start

md_sql <mariadb/tarquel.sql

status=0
MD_TMP=$MD_TMP MD_SOCKET=$MD_SOCKET MD_OS_USER=$MD_OS_USER TARQUEL_KEY_FILE=$TARQUEL_KEY_FILE \
  /usr/bin/python3 -B -m pytest -q -p no:cacheprovider mariadb/test || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- server log" >&2
  tail -n 40 "$MD_TMP/server.log" >&2
fi
exit "$status"
