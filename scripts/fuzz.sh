#!/usr/bin/env bash
# Builds the fuzz targets with clang 14 and libFuzzer, under AddressSanitizer
# and UndefinedBehaviorSanitizer, in build-fuzz/, then runs each target in
# turn for a set time in one process.
#   bash scripts/fuzz.sh                    # every target, 600 s each
#   bash scripts/fuzz.sh 60 decode_string   # one target, 60 s
# New inputs are kept in fuzz/findings/<target>/ and crashing inputs are
# saved as fuzz/findings/<target>-crash-*; both stay out of git. Replay one
# with build-fuzz/fuzz/fuzz_<target> <file>. The exit status is non-zero when
# any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET=${1:-600}
shift || true
BUILD_DIR=${BUILD_DIR:-build-fuzz}
source scripts/lib/packages.sh
need_packages cmake make clang-14 libclang-rt-14-dev libssl-dev

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DTARQUEL_BUILD_FUZZ=ON -DTARQUEL_SANITIZE=ON \
  -DTARQUEL_BUILD_TESTS=OFF -DTARQUEL_BUILD_CLI=OFF -DTARQUEL_BUILD_EXAMPLES=OFF -DTARQUEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j2

if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in fuzz/fuzz_*.cpp; do
    n=${f#fuzz/fuzz_}
    targets+=("${n%.cpp}")
  done
fi

# The file round trips work in a scratch directory: keep it in memory.
[ -d /dev/shm ] && export TMPDIR=${TMPDIR:-/dev/shm}

status=0
for t in "${targets[@]}"; do
  mkdir -p "fuzz/findings/$t"
  echo "== fuzz_$t for ${SECONDS_PER_TARGET}s"
  if ! "$BUILD_DIR/fuzz/fuzz_$t" "fuzz/findings/$t" "fuzz/corpus/$t" \
      -max_total_time="$SECONDS_PER_TARGET" -timeout=30 -rss_limit_mb=2048 -max_len=16384 \
      -artifact_prefix="fuzz/findings/$t-" -print_final_stats=1; then
    echo "fuzz_$t FAILED: see fuzz/findings/$t-*" >&2
    status=1
  fi
done
exit $status
