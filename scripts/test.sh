#!/usr/bin/env bash
# Installs missing Debian packages (when run as root), configures, builds and
# runs every test of the default suite.
#   bash scripts/test.sh                   # build/ with RelWithDebInfo
#   BUILD_DIR=build-asan bash scripts/test.sh -DTARQUEL_SANITIZE=ON
# Extra arguments go to the CMake configure step.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  cmake g++ clang-14 make pkg-config git   # compilers and build tools
  libgtest-dev libgmock-dev                # unit tests
  libssl-dev openssl                       # OpenSSL as test oracle and benchmark peer
  libcli11-dev python3                     # the command-line tool and its end-to-end tests
  libbenchmark-dev libgcrypt20-dev nettle-dev  # benchmarks and their peers
  pybind11-dev python3-dev python3-pytest python3-cryptography  # the Python module
  sqlite3 libsqlite3-dev                   # the SQLite extension and its tests
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages (run as root to install them): ${missing[*]}" >&2
  fi
fi

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$BUILD_DIR" -j2
# A test that hangs fails after ten minutes instead of stalling the run.
ctest --test-dir "$BUILD_DIR" --output-on-failure -j2 -LE slow --timeout 600
