# Debian packages for the scripts: source this file, then
#   need_packages cmake g++ ...
# Every package not installed yet is installed with apt-get when running as
# root (the package lists are updated once per run of the script, before the
# first install); any other user is told which packages are missing, and the
# script goes on. Returns non-zero only when installing failed.
# Set TARQUEL_NO_INSTALL=1 to only be told.

# What the default build, its tests and the benchmarks need.
TARQUEL_PACKAGES=(
  cmake g++ clang-14 make pkg-config git   # compilers and build tools
  libgtest-dev libgmock-dev                # unit tests
  libssl-dev openssl                       # OpenSSL as test oracle and benchmark peer
  libcli11-dev python3                     # the command-line tool and its end-to-end tests
  libcsv-dev zsh                           # the tool's CSV columns (--csv); its zsh completion checked
  libbenchmark-dev libgcrypt20-dev nettle-dev  # benchmarks and their peers
  pybind11-dev python3-dev python3-pytest python3-cryptography  # the Python module
  python3-venv python3-pip python3-setuptools python3-wheel mypy   # its pip install and type checks
  python3-pandas python3-dask python3-distributed                # its data frame recipes
  sqlite3 libsqlite3-dev                   # the SQLite extension and its tests
  mariadb-server libmariadb-dev python3-pymysql  # the MariaDB functions and their tests against a server
)

_tarquel_apt_updated=0

# The packages among the arguments that dpkg does not list as installed.
missing_packages() {
  local p
  for p in "$@"; do
    [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || printf '%s\n' "$p"
  done
}

need_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ] || [ -n "${TARQUEL_NO_INSTALL:-}" ] || ! command -v apt-get >/dev/null; then
    echo "Missing packages (run as root to install them): ${missing[*]}" >&2
    return 0
  fi
  echo "Installing: ${missing[*]}"
  if [ "$_tarquel_apt_updated" -eq 0 ]; then
    apt-get update -q || return 1
    _tarquel_apt_updated=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# For checks that can do without: runs the function CHECK and, when it
# fails, installs the PACKAGES and runs it again. Status 1 when the tools
# are still missing (the caller then says SKIPPED).
#   have_or_install CHECK PACKAGE...
have_or_install() {
  local check=$1
  shift
  "$check" && return 0
  need_packages "$@" || echo "apt-get could not install the cross tools" >&2
  "$check"
}
