#!/usr/bin/env bash
# The tarquel tool on the sample in examples/: builds the tool, encrypts the
# sample in CBC mode, shows a string in printable form and the CBC-MAC,
# decrypts the file again and checks that the round trip is exact.
#   bash scripts/demo.sh                 # builds in build-demo/
#   BUILD_DIR=build bash scripts/demo.sh # or in an existing build folder
#   TARQUEL=path/to/tarquel bash scripts/demo.sh   # with a tool already built
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -n "${TARQUEL:-}" ]; then
  tarquel=$TARQUEL
else
  # The tool alone needs no more than these.
  PACKAGES=(cmake g++ make libcli11-dev libcsv-dev)
  need_packages "${PACKAGES[@]}"

  BUILD_DIR=${BUILD_DIR:-build-demo}
  echo "== building the tarquel tool in $BUILD_DIR/"
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTARQUEL_BUILD_TESTS=OFF -DTARQUEL_BUILD_EXAMPLES=OFF >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
  fi
  cmake --build "$BUILD_DIR" --target tarquel -j2 >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
  tarquel=$BUILD_DIR/cli/tarquel
fi

# The key comes from the environment and the IV from a file, as they should
# outside a demo too: a key on the command line is visible to every user of
# the machine.
export TARQUEL_DEMO_KEY="demo key - pick your own"
printf 'demo-iv1' >"$work/iv"
keys=(--key-env TARQUEL_DEMO_KEY --iv-file "$work/iv")
sample=examples/sample.txt

# Shows a command, quoted as it would be typed, then runs it. The command
# goes to standard error, so that redirecting or capturing the output of
# run leaves it out.
show() {
  printf ' %q' "$@" >&2
}
run() {
  printf '$' >&2; show "$@"; printf '\n' >&2
  "$@"
}

echo
echo "== 1. encrypt $sample in CBC mode"
run "$tarquel" encrypt -m cbc "${keys[@]}" -i "$sample" -o "$work/sample.bf"
echo "   $(wc -c <"$sample") bytes in, $(wc -c <"$work/sample.bf") bytes out (padded to whole 8-byte blocks)"

echo
echo "== 2. a string in printable form, and back"
text=$(run "$tarquel" encrypt-string "${keys[@]}" "Meet at the north logger at nine.")
echo "$text"
run "$tarquel" decrypt-string "${keys[@]}" "$text"
echo

echo
echo "== 3. the CBC-MAC of the sample"
run "$tarquel" mac "${keys[@]}" -i "$sample"

echo
echo "== 4. decrypt, through a pipe this time, and compare"
printf '$ cat' >&2; show "$work/sample.bf"; printf ' |' >&2
show "$tarquel" decrypt -m cbc "${keys[@]}"; printf ' >' >&2; show "$work/sample.out"; printf '\n' >&2
cat "$work/sample.bf" | "$tarquel" decrypt -m cbc "${keys[@]}" >"$work/sample.out"
if cmp -s "$sample" "$work/sample.out"; then
  echo "round trip exact: $(wc -c <"$work/sample.out") bytes, identical to $sample"
else
  echo "round trip FAILED: the decrypted file differs from $sample" >&2
  exit 1
fi
