#!/usr/bin/env bash
# What --lines costs on long lines: encrypt-string and decrypt-string of one
# line of 1, 100 and 200 MB with --lines against the same data without it.
# Wall time and peak resident memory of the tool, one run each (not a
# test). --max-line is raised to 1 GiB for these lines. Prints a Markdown table.
#   bash scripts/bench-lines.sh path/to/tarquel [MB ...]
set -euo pipefail
TOOL=$1
shift
SIZES=("$@")
[ "$#" -eq 0 ] && SIZES=(1 100 200)
KEY=0123456789ABCDEFF0E1D2C3B4A59687
IV=FEDCBA9876543210
if [ -d /dev/shm ] && [ -w /dev/shm ]; then DIR=$(mktemp -d -p /dev/shm); else DIR=$(mktemp -d); fi
trap 'rm -rf "$DIR"' EXIT

# "seconds peak-KiB" of one run: command, input file, output file.
measure() {
  /usr/bin/python3 - "$@" <<'PY'
import os, sys, time
cmd, src, dst = sys.argv[1:-2], sys.argv[-2], sys.argv[-1]
start = time.monotonic()
pid = os.fork()
if pid == 0:
    os.dup2(os.open(src, os.O_RDONLY), 0)
    os.dup2(os.open(dst, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), 1)
    os.execv(cmd[0], cmd)
_, status, usage = os.wait4(pid, 0)
elapsed = time.monotonic() - start
if os.waitstatus_to_exitcode(status) != 0:
    sys.exit("failed: %s" % " ".join(cmd[1:]))
print("%.2f %d" % (elapsed, usage.ru_maxrss))
PY
}

row() { # label, size, then "s KiB" with and without --lines
  local label=$1 mb=$2
  read -r ts tk <<<"$3"
  read -r ws wk <<<"$4"
  awk -v l="$label" -v mb="$mb" -v ts="$ts" -v tk="$tk" -v ws="$ws" -v wk="$wk" 'BEGIN {
    printf "| %s | %d MB | %.2f s | %.0f MiB | %.2f s | %.0f MiB | %.2f | %.2f |\n",
      l, mb, ts, tk / 1024, ws, wk / 1024, (ws > 0 ? ts / ws : 0), (wk > 0 ? tk / wk : 0) }'
}

echo "| command | line | --lines time | --lines peak | without time | without peak | time ratio | memory ratio |"
echo "|---|---|---|---|---|---|---|---|"
for MB in "${SIZES[@]}"; do
  # One line of printable bytes (no line break inside), then its line break.
  head -c $((MB * 1000000 * 3 / 4)) /dev/urandom | base64 -w0 >"$DIR/plain"
  cp "$DIR/plain" "$DIR/plain.line"
  echo >>"$DIR/plain.line"
  A=(--key "$KEY" --iv "$IV")
  with=$(measure "$TOOL" encrypt-string --lines --max-line 1G "${A[@]}" "$DIR/plain.line" "$DIR/cipher.line")
  without=$(measure "$TOOL" encrypt-string "${A[@]}" "$DIR/plain" "$DIR/cipher")
  row encrypt-string "$MB" "$with" "$without"
  cmp -s "$DIR/cipher" "$DIR/cipher.line" || { echo "outputs differ" >&2; exit 1; }
  with=$(measure "$TOOL" decrypt-string --lines --max-line 1G "${A[@]}" "$DIR/cipher.line" "$DIR/back.line")
  without=$(measure "$TOOL" decrypt-string "${A[@]}" "$DIR/cipher" "$DIR/back")
  row decrypt-string "$MB" "$with" "$without"
  cmp -s "$DIR/back" "$DIR/plain" && cmp -s "$DIR/back.line" "$DIR/plain.line" || { echo "round trip failed" >&2; exit 1; }
  rm -f "$DIR"/*
done
