#!/usr/bin/env bash
# The Windows check: cross-builds the library (DLL, import library, static
# library), the tests that run on Windows and the ZIP package with Debian's
# MinGW-w64, runs the tests under wine64, compares the byte-order transcript
# with the native Linux one, and builds and runs a consumer project against
# the unpacked ZIP with find_package(Tarquel).
#   bash scripts/check-windows.sh
# As root it installs the cross compiler, wine and googletest when they are
# missing; when they cannot be had, it says so and exits with status 0
# without checking anything (status 1 means the check failed).
#
# Not run under wine, and why:
#   - the OpenSSL oracle tests (test_openssl_diff, and the base64, buffer,
#     strings, file_crypt, fault and C interface tests that compare with
#     OpenSSL's BF_* functions): Debian has no OpenSSL for MinGW; the
#     transcript comparison with the Linux run stands in for them (the bulk
#     tests run, against the single-block steps in place of OpenSSL);
#   - the POSIX fault tests (test_file_faults, test_fault_injection,
#     test_write_failure, test_framework_io): they use FIFOs, /proc/self/fd,
#     setrlimit, signals and a small tmpfs, none of which Windows has; the
#     Windows file layer has its own tests (tests/windows/test_win32_files.cpp);
#   - the files above 4 GiB (label slow): minutes of work, as on Linux;
#   - the tool (cli/): it is not built for Windows yet, so its end-to-end
#     tests (Python driving a terminal, signals) run on Linux only.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build-mingw}
PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 googletest cmake g++ unzip)
TOOLCHAIN="$PWD/cmake/x86_64-w64-mingw32.cmake"

wine_program() {
  # Debian's wine64 package puts the loader under /usr/lib/wine.
  command -v wine64 || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; } || true
}
have_tools() {
  command -v x86_64-w64-mingw32-g++-posix >/dev/null && [ -n "$(wine_program)" ] &&
    [ -f /usr/src/googletest/CMakeLists.txt ] && command -v unzip >/dev/null
}

source scripts/lib/packages.sh
if ! have_tools; then
  need_packages "${PACKAGES[@]}" || echo "apt-get could not install the cross tools" >&2
fi
if ! have_tools; then
  echo "SKIPPED: Windows check needs x86_64-w64-mingw32-g++-posix, wine64, unzip and /usr/src/googletest"
  exit 0
fi
WINE=$(wine_program)

# A throwaway wine prefix, removed at the end.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tarquel-wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all
cleanup() {
  "${WINE%64}server" -k 2>/dev/null || wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

echo "== cross build (MinGW-w64)"
cmake -S tests/windows -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" >/dev/null
cmake --build "$BUILD_DIR" -j2
for f in tarquel/libtarquel.dll tarquel/libtarquel.dll.a tarquel/libtarquel.a; do
  [ -f "$BUILD_DIR/$f" ] || { echo "the cross build gave no $f" >&2; exit 1; }
done
x86_64-w64-mingw32-objdump -f "$BUILD_DIR/tarquel/libtarquel.dll" | grep -q "pei-x86-64" || {
  echo "the cross build did not give a 64-bit Windows DLL" >&2
  exit 1
}
cp "$BUILD_DIR/tarquel/libtarquel.dll" "$BUILD_DIR/"   # beside the programs that import it

echo "== native transcript"
cmake -S tests/bigendian -B "$BUILD_DIR/host" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR/host" -j2 --target tarquel_byte_order_tests
TARQUEL_TRANSCRIPT="$PWD/$BUILD_DIR/host.transcript" \
  "$BUILD_DIR/host/tarquel_byte_order_tests" --gtest_brief=1 --gtest_filter='SameBytesOnEveryHost.*'

echo "== tests under wine64"
passed=0
failed=0
for t in core bulk form file transcript dll; do
  echo "-- tarquel_${t}_tests.exe"
  if (cd "$BUILD_DIR" && TARQUEL_TRANSCRIPT="$PWD/windows.transcript" \
    timeout 600 "$WINE" "./tarquel_${t}_tests.exe" --gtest_brief=1); then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "tarquel_${t}_tests.exe FAILED under wine" >&2
  fi
done

echo "== transcript: Windows against Linux"
if cmp "$BUILD_DIR/host.transcript" "$BUILD_DIR/windows.transcript"; then
  echo "transcripts identical: $(wc -l <"$BUILD_DIR/host.transcript") results"
  passed=$((passed + 1))
else
  diff "$BUILD_DIR/host.transcript" "$BUILD_DIR/windows.transcript" | head -20 >&2 || true
  echo "transcripts DIFFER" >&2
  failed=$((failed + 1))
fi

echo "== ZIP package and a consumer built against it"
rm -f "$BUILD_DIR"/Tarquel-*-win64.zip
(cd "$BUILD_DIR" && cpack >/dev/null)
zip=$(ls "$BUILD_DIR"/Tarquel-*-win64.zip)
unzip -l "$zip" | awk '{print $4}' >"$BUILD_DIR/zip.list"
for f in bin/libtarquel.dll lib/libtarquel.dll.a lib/libtarquel.a include/tarquel-1/Tarquel/Tarquel.h \
  lib/cmake/Tarquel/TarquelConfig.cmake; do
  grep -q "/$f\$" "$BUILD_DIR/zip.list" || { echo "the ZIP lacks $f" >&2; exit 1; }
done
rm -rf "$BUILD_DIR/unpacked" "$BUILD_DIR/consumer"
unzip -q "$zip" -d "$BUILD_DIR/unpacked"
root=$(ls -d "$PWD/$BUILD_DIR"/unpacked/Tarquel-*)
cmake -S tests/windows/consumer -B "$BUILD_DIR/consumer" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
  -DTarquel_DIR="$root/lib/cmake/Tarquel" >/dev/null
cmake --build "$BUILD_DIR/consumer" -j2 >/dev/null
cp "$root/bin/libtarquel.dll" "$BUILD_DIR/consumer/"
for c in consumer_shared consumer_static; do
  if (cd "$BUILD_DIR/consumer" && "$WINE" "./$c.exe"); then
    passed=$((passed + 1))
  else
    echo "$c.exe FAILED under wine" >&2
    failed=$((failed + 1))
  fi
done

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
