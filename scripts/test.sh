#!/usr/bin/env bash
# Installs missing Debian packages (when run as root), configures, builds and
# runs every test of the default suite.
#   bash scripts/test.sh                   # build/ with RelWithDebInfo
#   BUILD_DIR=build-asan bash scripts/test.sh -DTARQUEL_SANITIZE=ON
# Extra arguments go to the CMake configure step.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/lib/packages.sh
need_packages "${TARQUEL_PACKAGES[@]}"

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$BUILD_DIR" -j2
# A test that hangs fails after ten minutes instead of stalling the run.
ctest --test-dir "$BUILD_DIR" --output-on-failure -j2 -LE slow --timeout 600
