#!/usr/bin/env bash
# The tarquel tool as a whole process against `openssl enc` on a 128 MiB
# file in the page cache, CBC with the same key and IV (the outputs are
# compared byte for byte), best of three runs each. Prints a Markdown table.
#   bash scripts/bench-tool.sh path/to/tarquel [MiB]
set -euo pipefail
source "$(dirname "$0")/lib/packages.sh"
need_packages openssl
TOOL=$1
MIB=${2:-128}
KEY=0123456789ABCDEFF0E1D2C3B4A59687
IV=FEDCBA9876543210
# In the page cache alone where /dev/shm is there.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then DIR=$(mktemp -d -p /dev/shm); else DIR=$(mktemp -d); fi
trap 'rm -rf "$DIR"' EXIT
head -c $((MIB << 20)) /dev/urandom >"$DIR/plain"
OSSL=(openssl enc -bf-cbc -provider legacy -provider default -K "$KEY" -iv "$IV")

# Milliseconds of the fastest of three runs of the command.
best_ms() {
  local best=0 s e
  for _ in 1 2 3; do
    s=$(date +%s%N)
    "$@"
    e=$(date +%s%N)
    if [ "$best" -eq 0 ] || [ $(((e - s) / 1000000)) -lt "$best" ]; then best=$(((e - s) / 1000000)); fi
  done
  echo "$best"
}

t_enc=$(best_ms "$TOOL" encrypt --key "$KEY" --iv "$IV" -i "$DIR/plain" -o "$DIR/t.enc" --quiet)
o_enc=$(best_ms "${OSSL[@]}" -in "$DIR/plain" -out "$DIR/o.enc")
cmp -s "$DIR/t.enc" "$DIR/o.enc" || { echo "the two encryptions differ" >&2; exit 1; }
t_dec=$(best_ms "$TOOL" decrypt --key "$KEY" --iv "$IV" -i "$DIR/t.enc" -o "$DIR/t.dec" --quiet)
o_dec=$(best_ms "${OSSL[@]}" -d -in "$DIR/o.enc" -out "$DIR/o.dec")
cmp -s "$DIR/t.dec" "$DIR/plain" && cmp -s "$DIR/o.dec" "$DIR/plain" || { echo "a decryption differs" >&2; exit 1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" -v g="$2" 'BEGIN { printf "≥ %.2f %s", g, (r >= g ? "yes" : "**no**") }'; }
echo
echo "### The tool against openssl enc ($MIB MiB file in $(dirname "$DIR"), CBC, same bytes, wall time)"
echo
echo "| operation | tarquel | openssl enc | ratio | goal |"
echo "|---|---:|---:|---:|---|"
r=$(ratio "$o_enc" "$t_enc")
echo "| CBC enc | $t_enc ms | $o_enc ms | $r | $(verdict "$r" 1.05) |"
r=$(ratio "$o_dec" "$t_dec")
echo "| CBC dec | $t_dec ms | $o_dec ms | $r | $(verdict "$r" 3) |"
