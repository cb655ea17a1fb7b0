#!/usr/bin/env bash
# Regression tests of the PostgreSQL extension against a real PostgreSQL 15
# server: installs the Debian packages if missing (as root), builds the
# library and the extension, installs the extension, starts a throwaway
# cluster (initdb as an unprivileged user in a temporary folder, a free port
# on 127.0.0.1, the unix socket in that folder), runs `make installcheck`
# (pg_regress) and always stops the cluster and removes the folder, also when
# a test fails.
#
#   bash scripts/pg-test.sh                    # library in build-pg/
#   BUILD_DIR=build bash scripts/pg-test.sh    # reuse an existing build folder
#
# Exits 77 (skipped) when the server binaries are missing and cannot be
# installed. Installing the extension writes to PostgreSQL's system folders,
# so it needs root (CI) or a pg_config whose folders are writable.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

PG_MAJOR=15
PACKAGES=(postgresql-$PG_MAJOR postgresql-server-dev-$PG_MAJOR make gcc cmake g++ python3-cryptography)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ] && [ -z "${TARQUEL_PG_NO_INSTALL:-}" ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages: ${missing[*]}" >&2
  fi
fi

PG_BINDIR=/usr/lib/postgresql/$PG_MAJOR/bin
PG_CONFIG=$PG_BINDIR/pg_config
if [ ! -x "$PG_BINDIR/initdb" ] || [ ! -x "$PG_BINDIR/postgres" ] || [ ! -x "$PG_CONFIG" ] ||
   [ ! -f "$("$PG_CONFIG" --pgxs)" ]; then
  echo "SKIPPED: PostgreSQL $PG_MAJOR server binaries or PGXS not found"
  exit 77
fi

# The library: an existing build folder is reused; a sanitized one cannot be
# loaded into the server, so it is refused.
BUILD_DIR=$(realpath -m "${BUILD_DIR:-build-pg}")
if grep -qs '^TARQUEL_SANITIZE:BOOL=ON' "$BUILD_DIR/CMakeCache.txt"; then
  echo "$BUILD_DIR is a sanitizer build; its objects cannot be loaded into the server" >&2
  exit 1
fi
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD_DIR" -j2 --target tarquel_static

# The extension is built out of tree, next to the library it links.
if [ "$(id -u)" -ne 0 ] && [ ! -w "$("$PG_CONFIG" --pkglibdir)" ]; then
  echo "SKIPPED: installing the extension into $("$PG_CONFIG" --pkglibdir) needs root"
  exit 77
fi
mkdir -p "$BUILD_DIR/postgres"
MAKE_PG=(make -C "$BUILD_DIR/postgres" -f "$ROOT/postgres/Makefile" VPATH="$ROOT/postgres" -j2
         PG_CONFIG="$PG_CONFIG" TARQUEL_BUILD_DIR="$BUILD_DIR")
"${MAKE_PG[@]}"
"${MAKE_PG[@]}" install

# An unprivileged owner for the cluster: ourselves unless root, then the
# postgres account, else a system user made for the purpose.
if [ "$(id -u)" -ne 0 ]; then
  PG_OS_USER=$(id -un)
  as_owner() { "$@"; }
else
  if id postgres >/dev/null 2>&1; then
    PG_OS_USER=postgres
  else
    PG_OS_USER=tarquel-pg
    id "$PG_OS_USER" >/dev/null 2>&1 ||
      useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$PG_OS_USER"
  fi
  as_owner() { runuser -u "$PG_OS_USER" -- "$@"; }
fi

TMP=$(mktemp -d "${TMPDIR:-/tmp}/tarquel-pg.XXXXXX")
chmod 700 "$TMP"
[ "$(id -u)" -ne 0 ] || chown "$PG_OS_USER" "$TMP"
cleanup() {
  if [ -f "$TMP/data/postmaster.pid" ]; then
    as_owner "$PG_BINDIR/pg_ctl" -D "$TMP/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$TMP"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

as_owner "$PG_BINDIR/initdb" -D "$TMP/data" -U tarquel -A trust -E UTF8 --no-locale >"$TMP/initdb.log" 2>&1 ||
  { cat "$TMP/initdb.log" >&2; exit 1; }

# A free port on 127.0.0.1: asked of the kernel, then tried; a port taken in
# between makes the start fail, and the next one is tried.
free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
started=
for _ in 1 2 3 4 5; do
  PORT=$(free_port)
  if as_owner "$PG_BINDIR/pg_ctl" -D "$TMP/data" -l "$TMP/server.log" -w -t 60 \
       -o "-c listen_addresses=127.0.0.1 -c port=$PORT -c unix_socket_directories=$TMP -c fsync=off" \
       start >/dev/null; then
    started=1
    break
  fi
done
if [ -z "$started" ]; then
  cat "$TMP/server.log" >&2
  exit 1
fi

# The test data, computed independently of the library.
/usr/bin/python3 postgres/test/make_cases.py "$TMP/cases"

OUT_DIR=$BUILD_DIR/postgres-regress
rm -rf "$OUT_DIR"
mkdir -p "$OUT_DIR"
status=0
PGHOST=$TMP PGPORT=$PORT PGUSER=tarquel TARQUEL_PG_DATA=$TMP/cases \
  "${MAKE_PG[@]}" installcheck TARQUEL_REGRESS_OUT="$OUT_DIR" || status=$?
if [ "$status" -ne 0 ]; then
  [ -f "$OUT_DIR/regression.diffs" ] && head -c 20000 "$OUT_DIR/regression.diffs"
  echo "--- server log" >&2
  tail -n 40 "$TMP/server.log" >&2
fi
exit "$status"
