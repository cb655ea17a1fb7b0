#!/usr/bin/env bash
# The Windows check: cross-builds the project with Debian's MinGW-w64 (the
# library as DLL, import library and static library, the tool tarquel.exe,
# the examples, the tests that run on Windows: tests/windows), runs them
# with ctest under wine64 (the tool's end-to-end suites from Linux against
# tarquel.exe among them), compares the byte-order transcript with the
# native Linux one, makes the ZIP package, runs its tarquel.exe, and builds
# and runs a consumer project against the unpacked ZIP with
# find_package(Tarquel).
#   bash scripts/check-windows.sh
# As root it installs the cross compiler, wine, googletest and CLI11 when
# they are missing, and fetches libcsv's source from Debian's archive (the
# tool's CSV parser, built as a DLL) through apt from the machine's own
# sources (scripts/lib/packages.sh: debian_source); when they cannot be had, it says so and
# exits with status 0 without checking anything (status 1 means the check
# failed).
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
#   - of the tool's end-to-end suites, the tests that need /dev/tty, POSIX
#     signals other than SIGINT, permission bits, another user, closed
#     descriptors or a file identity for wine's standard handles:
#     tests/windows/test_tool.py names each with the reason and prints the
#     list; it tests the console prompt and Ctrl-C (SIGINT, which wine turns
#     into Ctrl-C) in their place. The full-disk test (a 256 KiB tmpfs) runs
#     under wine when the check runs as root.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build-mingw}
PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 googletest libcli11-dev cmake g++ unzip
  python3 openssl)
TOOLCHAIN="$PWD/cmake/x86_64-w64-mingw32.cmake"

wine_program() {
  # Debian's wine64 package puts the loader under /usr/lib/wine.
  command -v wine64 || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; } || true
}
have_tools() {
  command -v x86_64-w64-mingw32-g++-posix >/dev/null && [ -n "$(wine_program)" ] &&
    [ -f /usr/src/googletest/CMakeLists.txt ] && [ -f /usr/include/CLI/CLI.hpp ] && command -v unzip >/dev/null
}
fetch_libcsv() {
  # Debian's source package, unpacked into $BUILD_DIR/libcsv once.
  local dir="$BUILD_DIR/libcsv" download="$BUILD_DIR/libcsv-source" tarball
  [ -f "$dir/libcsv.c" ] && return 0
  rm -rf "$download" && mkdir -p "$download"
  debian_source libcsv "$download" || return 1
  tarball=$(find "$download" -maxdepth 1 -name 'libcsv_*.orig.tar.*' | head -n1)
  [ -n "$tarball" ] || return 1
  rm -rf "$dir" && mkdir -p "$dir"
  tar -xf "$tarball" -C "$dir" --strip-components=1
}

source scripts/lib/packages.sh
if ! have_or_install have_tools "${PACKAGES[@]}"; then
  echo "SKIPPED: Windows check needs x86_64-w64-mingw32-g++-posix, wine64, unzip, CLI11 and /usr/src/googletest"
  exit 0
fi
if ! fetch_libcsv; then
  echo "SKIPPED: Windows check needs libcsv's Debian source package (apt-get source libcsv)"
  exit 0
fi
WINE=$(wine_program)

# A throwaway wine prefix, removed at the end.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tarquel-wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all
WINESERVER="${WINE%64}server"
command -v "$WINESERVER" >/dev/null || WINESERVER=wineserver
cleanup() {
  "$WINESERVER" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# Wine maps file names through the locale: UTF-8.
export LANG=C.UTF-8
# One wine server, kept running, and wine's own services started once with
# no pipe of ours open in them (a service that inherited a program's output
# pipe would hold it open after the program ended). ctest does the same for
# its tests, and stops the server at its end.
wine_up() {
  "$WINESERVER" -p </dev/null >/dev/null 2>&1
  "$WINE" wineboot </dev/null >/dev/null 2>&1 || true
}

echo "== cross build (MinGW-w64): the library, the tool, the tests"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
  -DLIBCSV_SOURCE_DIR="$PWD/$BUILD_DIR/libcsv" >/dev/null
cmake --build "$BUILD_DIR" -j2
for f in bin/libtarquel.dll libtarquel.dll.a libtarquel.a bin/tarquel.exe bin/libcsv.dll; do
  [ -f "$BUILD_DIR/$f" ] || { echo "the cross build gave no $f" >&2; exit 1; }
done
x86_64-w64-mingw32-objdump -f "$BUILD_DIR/bin/libtarquel.dll" | grep -q "pei-x86-64" || {
  echo "the cross build did not give a 64-bit Windows DLL" >&2
  exit 1
}

echo "== native transcript"
cmake -S tests/bigendian -B "$BUILD_DIR/host" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR/host" -j2 --target tarquel_byte_order_tests
TARQUEL_TRANSCRIPT="$PWD/$BUILD_DIR/host.transcript" \
  "$BUILD_DIR/host/tarquel_byte_order_tests" --gtest_brief=1 --gtest_filter='SameBytesOnEveryHost.*'

echo "== tests under wine64 (ctest): unit and file tests, the examples, the tool's suites"
passed=0
failed=0
rm -f "$BUILD_DIR/windows.transcript"
if ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 2400; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  echo "tests FAILED under wine" >&2
fi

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
wine_up
rm -f "$BUILD_DIR"/Tarquel-*-win64.zip
(cd "$BUILD_DIR" && cpack >/dev/null)
zip=$(ls "$BUILD_DIR"/Tarquel-*-win64.zip)
unzip -l "$zip" | awk '{print $4}' >"$BUILD_DIR/zip.list"
for f in bin/libtarquel.dll lib/libtarquel.dll.a lib/libtarquel.a include/tarquel-1/Tarquel/Tarquel.h \
  lib/cmake/Tarquel/TarquelConfig.cmake bin/tarquel.exe bin/libcsv.dll; do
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
  if (cd "$BUILD_DIR/consumer" && "$WINE" "./$c.exe" </dev/null); then
    passed=$((passed + 1))
  else
    echo "$c.exe FAILED under wine" >&2
    failed=$((failed + 1))
  fi
done

# The tool as the ZIP gives it: it starts with what lies beside it.
expected="$(grep -o '"Tarquel [^"]*"' Tarquel/Tarquel.cpp | head -1 | tr -d '"')"
expected="$expected ($(grep -o 'TARQUEL_VERSION_STRING "[^"]*"' Tarquel/Version.h | cut -d'"' -f2))"
if version=$(cd "$root/bin" && "$WINE" ./tarquel.exe version </dev/null 2>&1) && [ "$version" = "$expected" ]; then
  echo "tarquel.exe from the ZIP: $version"
  passed=$((passed + 1))
else
  echo "tarquel.exe from the ZIP FAILED: $version" >&2
  failed=$((failed + 1))
fi

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
