# Sourced by scripts/pg-test.sh and scripts/bench-pg.sh: the Debian packages
# (pg_stat_statements comes with postgresql-15), the library and the
# PostgreSQL extension built and installed, and a throwaway PostgreSQL
# cluster (initdb as an unprivileged user in a temporary folder, a free port
# on 127.0.0.1, the unix socket in that folder), always stopped and removed
# when the script exits, also on failure or a signal.
#
#   pg_prepare              packages, library, extension; exits 77 when the
#                           server binaries are missing
#   pg_start [OPTIONS...]   initdb and start; extra "-c name=value" options
#                           go to the server; sets PGHOST, PGPORT, PGUSER;
#                           a function pg_configure, when the caller defines
#                           one, runs between initdb and the start (PG_TMP,
#                           PG_OS_USER and the data folder are there)
# Variables: ROOT (the source tree), BUILD_DIR (the library's build folder,
# default build-pg), TARQUEL_PG_NO_INSTALL (do not install packages).

source "$(dirname "${BASH_SOURCE[0]}")/lib/packages.sh"

PG_MAJOR=15
PG_BINDIR=/usr/lib/postgresql/$PG_MAJOR/bin
PG_CONFIG=$PG_BINDIR/pg_config

pg_prepare() {
  local packages=(postgresql-$PG_MAJOR postgresql-server-dev-$PG_MAJOR make gcc cmake g++
                  python3-cryptography python3-pytest)
  if [ -n "${TARQUEL_PG_NO_INSTALL:-}" ]; then
    TARQUEL_NO_INSTALL=1 need_packages "${packages[@]}"
  else
    need_packages "${packages[@]}"
  fi
  if [ ! -x "$PG_BINDIR/initdb" ] || [ ! -x "$PG_BINDIR/postgres" ] || [ ! -x "$PG_CONFIG" ] ||
     [ ! -f "$("$PG_CONFIG" --pgxs)" ]; then
    echo "SKIPPED: PostgreSQL $PG_MAJOR server binaries or PGXS not found"
    exit 77
  fi
  if [ "$(id -u)" -ne 0 ] && [ ! -w "$("$PG_CONFIG" --pkglibdir)" ]; then
    echo "SKIPPED: installing the extension into $("$PG_CONFIG" --pkglibdir) needs root"
    exit 77
  fi

  # The library: an existing build folder is reused; a sanitized one cannot
  # be loaded into the server, so it is refused.
  BUILD_DIR=$(realpath -m "${BUILD_DIR:-$ROOT/build-pg}")
  if grep -qs '^TARQUEL_SANITIZE:BOOL=ON' "$BUILD_DIR/CMakeCache.txt"; then
    echo "$BUILD_DIR is a sanitizer build; its objects cannot be loaded into the server" >&2
    exit 1
  fi
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$BUILD_DIR" -j2 --target tarquel_static

  # The extension, out of tree next to the library it links.
  mkdir -p "$BUILD_DIR/postgres"
  MAKE_PG=(make -C "$BUILD_DIR/postgres" -f "$ROOT/postgres/Makefile" VPATH="$ROOT/postgres" -j2
           PG_CONFIG="$PG_CONFIG" TARQUEL_BUILD_DIR="$BUILD_DIR")
  "${MAKE_PG[@]}"
  "${MAKE_PG[@]}" install
}

# Runs a command as the cluster's owner.
pg_as_owner() {
  if [ "$(id -u)" -ne 0 ]; then "$@"; else runuser -u "$PG_OS_USER" -- "$@"; fi
}

_pg_cleanup() {
  if [ -n "${PG_TMP:-}" ]; then
    if [ -f "$PG_TMP/data/postmaster.pid" ]; then
      pg_as_owner "$PG_BINDIR/pg_ctl" -D "$PG_TMP/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$PG_TMP"
  fi
}

pg_start() {
  # An unprivileged owner: ourselves unless root, then the postgres account,
  # else a system user made for the purpose.
  if [ "$(id -u)" -ne 0 ]; then
    PG_OS_USER=$(id -un)
  elif id postgres >/dev/null 2>&1; then
    PG_OS_USER=postgres
  else
    PG_OS_USER=tarquel-pg
    id "$PG_OS_USER" >/dev/null 2>&1 ||
      useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$PG_OS_USER"
  fi

  PG_TMP=$(mktemp -d "${TMPDIR:-/tmp}/tarquel-pg.XXXXXX")
  trap _pg_cleanup EXIT
  trap 'exit 130' INT TERM
  chmod 700 "$PG_TMP"
  [ "$(id -u)" -ne 0 ] || chown "$PG_OS_USER" "$PG_TMP"

  pg_as_owner "$PG_BINDIR/initdb" -D "$PG_TMP/data" -U tarquel -A trust -E UTF8 --no-locale \
    >"$PG_TMP/initdb.log" 2>&1 || { cat "$PG_TMP/initdb.log" >&2; exit 1; }
  if declare -F pg_configure >/dev/null; then pg_configure; fi

  # A free port on 127.0.0.1, asked of the kernel; one taken in between
  # makes the start fail, and another is tried.
  local port started= options
  for _ in 1 2 3 4 5; do
    port=$(/usr/bin/python3 -c \
      'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    options="-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$PG_TMP -c fsync=off $*"
    if pg_as_owner "$PG_BINDIR/pg_ctl" -D "$PG_TMP/data" -l "$PG_TMP/server.log" -w -t 60 -o "$options" \
         start >/dev/null; then
      started=1
      break
    fi
  done
  if [ -z "$started" ]; then
    cat "$PG_TMP/server.log" >&2
    exit 1
  fi
  export PGHOST=$PG_TMP PGPORT=$port PGUSER=tarquel
}
