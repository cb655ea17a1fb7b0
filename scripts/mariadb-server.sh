# Sourced by scripts/mariadb-test.sh and scripts/bench-mariadb.sh: the
# Debian packages, the function library built and installed, and a
# throwaway MariaDB server (mariadb-install-db as an unprivileged user in a
# temporary folder, mariadbd on a unix socket in that folder with
# networking off), always stopped and removed when the script exits, also
# on failure or a signal.
#
#   md_prepare              packages and the library; fails when the
#                           server binaries are missing
#   md_start [OPTIONS...]   install-db and start; extra options go to
#                           mariadbd; sets MD_TMP, MD_SOCKET, MD_OS_USER; a
#                           function md_configure, when the caller defines
#                           one, runs between install-db and the start and
#                           may add server options to the array MD_OPTIONS
#   md_sql [ARGS...]        the mariadb client as the server's root account
# Variables: ROOT (the source tree), BUILD_DIR (the library's build folder,
# default build-mariadb), TARQUEL_MARIADB_NO_INSTALL (do not install
# packages).

source "$(dirname "${BASH_SOURCE[0]}")/lib/packages.sh"

MD_SERVER=/usr/sbin/mariadbd

md_prepare() {
  local packages=(mariadb-server libmariadb-dev cmake g++ python3-pymysql python3-cryptography python3-pytest)
  if [ -n "${TARQUEL_MARIADB_NO_INSTALL:-}" ]; then
    TARQUEL_NO_INSTALL=1 need_packages "${packages[@]}"
  else
    need_packages "${packages[@]}"
  fi
  if [ ! -x "$MD_SERVER" ] || ! command -v mariadb-install-db >/dev/null || ! command -v mariadb >/dev/null; then
    echo "the MariaDB server binaries were not found (bash scripts/test.sh installs them as root)" >&2
    exit 1
  fi
  if ! /usr/bin/python3 -c 'import pymysql, pytest, cryptography' 2>/dev/null; then
    echo "python3-pymysql, python3-pytest or python3-cryptography missing (bash scripts/test.sh installs them as root)" >&2
    exit 1
  fi

  # An existing build folder is reused; a sanitized library cannot be
  # loaded into the server, so that build is refused.
  BUILD_DIR=$(realpath -m "${BUILD_DIR:-$ROOT/build-mariadb}")
  if grep -qs '^TARQUEL_SANITIZE:BOOL=ON' "$BUILD_DIR/CMakeCache.txt"; then
    echo "$BUILD_DIR is a sanitizer build; its objects cannot be loaded into the server" >&2
    exit 1
  fi
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] || ! grep -qs '^MARIADB_INCLUDE_DIR:PATH=/' "$BUILD_DIR/CMakeCache.txt"; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$BUILD_DIR" -j2 --target tarquel_mariadb
}

# Runs a command as the server's owner.
md_as_owner() {
  if [ "$(id -u)" -ne 0 ]; then "$@"; else runuser -u "$MD_OS_USER" -- "$@"; fi
}

md_sql() {
  mariadb --no-defaults --socket="$MD_SOCKET" -u root "$@"
}

_md_cleanup() {
  if [ -n "${MD_TMP:-}" ]; then
    if [ -n "${MD_PID:-}" ] && kill -0 "$MD_PID" 2>/dev/null; then
      timeout 60 mariadb-admin --no-defaults --socket="$MD_SOCKET" -u root shutdown >/dev/null 2>&1 || true
      for _ in $(seq 1 100); do kill -0 "$MD_PID" 2>/dev/null || break; sleep 0.2; done
      kill -KILL "$MD_PID" 2>/dev/null || true
      wait "$MD_PID" 2>/dev/null || true
    fi
    rm -rf "$MD_TMP"
  fi
}

md_start() {
  # An unprivileged owner: ourselves unless root, then the mysql account,
  # else a system user made for the purpose.
  if [ "$(id -u)" -ne 0 ]; then
    MD_OS_USER=$(id -un)
  elif id mysql >/dev/null 2>&1; then
    MD_OS_USER=mysql
  else
    MD_OS_USER=tarquel-mdb
    id "$MD_OS_USER" >/dev/null 2>&1 ||
      useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$MD_OS_USER"
  fi

  MD_TMP=$(mktemp -d "${TMPDIR:-/tmp}/tarquel-mdb.XXXXXX")
  trap _md_cleanup EXIT
  trap 'exit 130' INT TERM
  chmod 700 "$MD_TMP"
  MD_SOCKET=$MD_TMP/mysqld.sock

  # The library goes in by the documented command, into a plugin folder of
  # this server's own.
  DESTDIR=$MD_TMP/install cmake --install "$BUILD_DIR" --component MariaDB >/dev/null
  MD_PLUGIN_DIR=$(dirname "$(find "$MD_TMP/install" -name tarquel_mariadb.so | head -n 1)")
  [ "$(id -u)" -ne 0 ] || chown -R "$MD_OS_USER" "$MD_TMP"

  md_as_owner mariadb-install-db --no-defaults --datadir="$MD_TMP/data" --auth-root-authentication-method=normal \
    --skip-test-db --skip-name-resolve >"$MD_TMP/install-db.log" 2>&1 || { cat "$MD_TMP/install-db.log" >&2; exit 1; }
  MD_OPTIONS=()
  if declare -F md_configure >/dev/null; then md_configure; fi

  # Started directly, so that $MD_PID is the server itself; as root it
  # switches to its owner at once.
  local as_user=()
  [ "$(id -u)" -ne 0 ] || as_user=(--user="$MD_OS_USER")
  "$MD_SERVER" --no-defaults "${as_user[@]}" --datadir="$MD_TMP/data" --socket="$MD_SOCKET" --skip-networking \
    --pid-file="$MD_TMP/mariadbd.pid" --plugin-dir="$MD_PLUGIN_DIR" --log-error="$MD_TMP/server.log" \
    --innodb-buffer-pool-size=512M --innodb-log-file-size=256M --innodb-flush-log-at-trx-commit=2 \
    --skip-name-resolve "${MD_OPTIONS[@]}" "$@" &
  MD_PID=$!
  for _ in $(seq 1 300); do
    if mariadb-admin --no-defaults --socket="$MD_SOCKET" -u root ping >/dev/null 2>&1; then return 0; fi
    kill -0 "$MD_PID" 2>/dev/null || break
    sleep 0.2
  done
  echo "the MariaDB server did not start" >&2
  cat "$MD_TMP/server.log" >&2
  exit 1
}
