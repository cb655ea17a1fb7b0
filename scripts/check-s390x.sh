#!/usr/bin/env bash
# Byte-order check on a big-endian host: builds the library with its vector,
# core, component and transcript tests natively and with Debian's s390x
# cross compiler, runs the s390x build under qemu-s390x, and requires both
# transcripts of every operation's output to be byte-identical.
#   bash scripts/check-s390x.sh
# As root it installs g++-s390x-linux-gnu, qemu-user and googletest when they
# are missing; when they cannot be had, it says so and exits with status 0
# without checking anything (status 1 means the check failed).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build-s390x}
PACKAGES=(g++-s390x-linux-gnu qemu-user googletest cmake g++)

have_tools() {
  command -v s390x-linux-gnu-g++ >/dev/null && command -v qemu-s390x >/dev/null &&
    [ -f /usr/src/googletest/CMakeLists.txt ]
}

source scripts/lib/packages.sh
if ! have_or_install have_tools "${PACKAGES[@]}"; then
  echo "SKIPPED: big-endian check needs s390x-linux-gnu-g++, qemu-s390x and /usr/src/googletest"
  exit 0
fi

cmake -S tests/bigendian -B "$BUILD_DIR/host" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake -S tests/bigendian -B "$BUILD_DIR/s390x" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/s390x-linux-gnu.cmake" >/dev/null
cmake --build "$BUILD_DIR/host" -j2 --target tarquel_byte_order_tests
cmake --build "$BUILD_DIR/s390x" -j2 --target tarquel_byte_order_tests

bin=tarquel_byte_order_tests
s390x-linux-gnu-readelf -h "$BUILD_DIR/s390x/$bin" | grep -q "big endian" || {
  echo "the cross build did not give a big-endian program" >&2
  exit 1
}

echo "== native run"
TARQUEL_TRANSCRIPT="$PWD/$BUILD_DIR/host.transcript" "$BUILD_DIR/host/$bin" --gtest_brief=1
echo "== s390x run under qemu-s390x"
TARQUEL_TRANSCRIPT="$PWD/$BUILD_DIR/s390x.transcript" \
  qemu-s390x -L /usr/s390x-linux-gnu "$BUILD_DIR/s390x/$bin" --gtest_brief=1

if cmp "$BUILD_DIR/host.transcript" "$BUILD_DIR/s390x.transcript"; then
  echo "big-endian check passed: $(wc -l <"$BUILD_DIR/host.transcript") results byte-identical on x86-64 and s390x"
else
  diff "$BUILD_DIR/host.transcript" "$BUILD_DIR/s390x.transcript" | head -20 >&2
  echo "big-endian check FAILED: the transcripts differ" >&2
  exit 1
fi
