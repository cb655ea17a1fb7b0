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
  libcli11-dev python3 xxd                 # the command-line tool and its end-to-end tests (xxd: identify's hex commands)
  libcsv-dev zsh                           # the tool's CSV columns (--csv); its zsh completion checked
  libbenchmark-dev libgcrypt20-dev nettle-dev  # benchmarks and their peers
  linux-perf                               # profiles of the benchmark rows (perf record)
  pybind11-dev python3-dev python3-pytest python3-cryptography  # the Python module
  python3-venv python3-pip python3-setuptools python3-wheel mypy   # its pip install and type checks
  python3-pandas python3-dask python3-distributed                # its data frame recipes
  sqlite3 libsqlite3-dev                   # the SQLite extension and its tests
  postgresql-15 postgresql-server-dev-15   # the PostgreSQL extension and its tests on a real server
  mount                                    # the full-disk tests mount a small tmpfs
  dpkg-dev file                            # the package test: cpack's shlibs and file type checks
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

# Fetches the Debian source package PACKAGE into the folder DEST with apt
# itself (signatures checked as for any package), from deb-src entries made
# of this machine's own apt sources: whatever mirror, proxy or snapshot apt
# is set up to use serves here too. Needs no root; leaves the machine's own
# package lists alone.
#   debian_source PACKAGE DEST
debian_source() {
  local package=$1 dest=$2 scratch f
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarquel-src.XXXXXX")
  mkdir -p "$scratch/parts" "$scratch/lists/partial" "$scratch/cache/archives/partial" "$dest"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$scratch/parts/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$f" >"$scratch/parts/$(basename "$f").list"
  done
  local opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$scratch/parts"
              -o Dir::State::Lists="$scratch/lists" -o Dir::Cache="$scratch/cache"
              -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)")
  local status=0
  apt-get "${opts[@]}" -q update >/dev/null &&
    (cd "$dest" && apt-get "${opts[@]}" -q source --download-only "$package" >/dev/null) || status=1
  rm -rf "$scratch"
  return "$status"
}

# What scripts/check-debs.sh needs beyond a compiler and CMake: the parts
# the packages hold, the tools CPack calls, and lintian.
TARQUEL_DEB_PACKAGES=(
  cmake g++ make pkg-config libcli11-dev libcsv-dev pybind11-dev python3-dev libsqlite3-dev
  postgresql-server-dev-15 postgresql-client-15   # the PostgreSQL extension, built with PGXS
  dpkg-dev file gzip lintian                     # dpkg-shlibdeps, CPack's file type checks, the checks
)

# apt-get and dpkg-query inside another Debian system's root folder (a
# scratch root made with mmdebstrap, with /proc, /dev and /sys mounted),
# without questions and with a clean environment.
#   root_apt ROOT apt-get-arguments...
#   root_dpkg_query ROOT dpkg-query-arguments...
_tarquel_in_root() {
  local root=$1
  shift
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
root_apt() {
  local root=$1
  shift
  _tarquel_in_root "$root" apt-get -q "$@"
}
root_dpkg_query() {
  local root=$1
  shift
  _tarquel_in_root "$root" dpkg-query "$@"
}
