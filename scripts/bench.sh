#!/usr/bin/env bash
# Builds the benchmarks and runs them: every row five times, then the
# summary tables, then the tarquel tool against `openssl enc` on a 128 MiB
# file and against `dd bs=1M` at 16 MiB, 256 MiB and 1 GiB. The tables also
# go to build-bench/summary.md.
#   bash scripts/bench.sh                         # everything, files of 16 and 256 MiB
#   bash scripts/bench.sh --tarquel_file_mb=16,256,1024   # file rows at 1 GiB too
#   bash scripts/bench.sh --tarquel_file_mb=0     # without the file rows
#   bash scripts/bench.sh --benchmark_filter='CBC'
# Extra arguments go to the benchmark program. As root it installs the
# packages scripts/test.sh installs. The machine should be otherwise idle:
# the rows are compared with each other, and best-of-five takes out only
# some noise.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build-bench}
source scripts/lib/packages.sh
need_packages "${TARQUEL_PACKAGES[@]}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARQUEL_BUILD_BENCH=ON -DTARQUEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j2 --target tarquel_bench tarquel
"$BUILD_DIR/bench/tarquel_bench" --benchmark_repetitions=5 --benchmark_min_time=0.2 --benchmark_enable_random_interleaving=true \
  --tarquel_summary="$BUILD_DIR/summary.md" "$@"
bash scripts/bench-tool.sh "$BUILD_DIR/cli/tarquel" 128 | tee -a "$BUILD_DIR/summary.md"
bash scripts/bench-files.sh "$BUILD_DIR/cli/tarquel" 5 16 256 1024 | tee -a "$BUILD_DIR/summary.md"
