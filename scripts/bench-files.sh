#!/usr/bin/env bash
# The tarquel tool on whole files in the page cache against `dd bs=1M`
# copying the same file, timed in turns (tool, then dd, RUNS times), at
# each size given in MiB; ratio = the median of the paired runs' tool time
# over dd time. ECB both ways, CBC and CFB decryption. Prints a Markdown
# table.
#   bash scripts/bench-files.sh path/to/tarquel [RUNS] [MiB...]
set -euo pipefail
TOOL=$1
RUNS=${2:-5}
shift 2 || shift $#
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(16 256 1024)
KEY=0123456789ABCDEFF0E1D2C3B4A59687
IV=FEDCBA9876543210
if [ -d /dev/shm ] && [ -w /dev/shm ]; then DIR=$(mktemp -d -p /dev/shm); else DIR=$(mktemp -d); fi
trap 'rm -rf "$DIR"' EXIT

ms_of() {
  local s e
  s=$(date +%s%N)
  "$@" || return 1
  e=$(date +%s%N)
  echo $(((e - s) / 1000))
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

echo
echo "### The tool against dd bs=1M (files in $(dirname "$DIR"), $RUNS paired runs, wall time)"
echo
echo "| operation | size | tarquel (median) | dd (median) | ratio (median of pairs) | goal ≤ 1.5 |"
echo "|---|---:|---:|---:|---:|---|"
for MIB in "${SIZES[@]}"; do
  head -c $((MIB << 20)) /dev/urandom >"$DIR/plain"
  for OP in "ECB enc" "ECB dec" "CBC dec" "CFB dec"; do
    read -r MODE DIRN <<<"$OP"
    IN="$DIR/plain"
    KEYS=(--key "$KEY")
    [ "$MODE" = ECB ] || KEYS+=(--iv "$IV")
    if [ "$DIRN" = dec ]; then
      "$TOOL" encrypt -m "$MODE" "${KEYS[@]}" -i "$DIR/plain" -o "$DIR/cipher" --quiet
      IN="$DIR/cipher"
    fi
    CMD=encrypt
    [ "$DIRN" = dec ] && CMD=decrypt
    ratios=() tt=() dt=()
    for _ in $(seq "$RUNS"); do
      t=$(ms_of "$TOOL" "$CMD" -m "$MODE" "${KEYS[@]}" -i "$IN" -o "$DIR/out" --quiet)
      d=$(ms_of dd if="$IN" of="$DIR/copy" bs=1M status=none)
      tt+=("$t") dt+=("$d")
      ratios+=("$(awk -v a="$t" -v b="$d" 'BEGIN { printf "%.4f", a / b }')")
    done
    if [ "$DIRN" = dec ]; then cmp -s "$DIR/out" "$DIR/plain" || { echo "$OP: the decryption differs" >&2; exit 1; }; fi
    T=$(printf '%s\n' "${tt[@]}" | median)
    D=$(printf '%s\n' "${dt[@]}" | median)
    R=$(printf '%s\n' "${ratios[@]}" | median)
    V=$(awk -v r="$R" 'BEGIN { print (r <= 1.5 ? "yes" : "**no**") }')
    printf '| %s | %s MiB | %.0f ms | %.0f ms | %.2f | %s |\n' "$OP" "$MIB" "$(awk -v v="$T" 'BEGIN { print v / 1000 }')" "$(awk -v v="$D" 'BEGIN { print v / 1000 }')" "$R" "$V"
    rm -f "$DIR/out" "$DIR/copy" "$DIR/cipher"
  done
done
