#!/usr/bin/env bash
# The tool's --lines and --csv against the batch loop on the same values: N
# records (default 1,000,000) of 32-byte values, CBC, one key and IV, each
# value from the IV. Contenders take turns within each of ROUNDS rounds
# (default 3); the best processor time (user and system) of each is kept.
# The loop (bench/ColumnLoop.cpp) works from memory; the tool reads and
# writes files in /dev/shm. Prints a Markdown table; not a test.
#   bash scripts/bench-records.sh BUILD-DIR [N] [ROUNDS] [EARLIER-TOOL]
# BUILD-DIR is a folder configured with -DTARQUEL_BUILD_BENCH=ON. An
# EARLIER-TOOL (the tarquel of another build) takes its turns beside them,
# for a before-and-after row.
set -euo pipefail
BUILD=$(realpath "$1")
N=${2:-1000000}
ROUNDS=${3:-3}
EARLIER=${4:-}
cmake --build "$BUILD" -j2 --target tarquel tarquel_column_loop >/dev/null
TOOL=$BUILD/cli/tarquel
LOOP=$BUILD/bench/tarquel_column_loop
KEY=0123456789abcdeff0e1d2c3b4a59687
IV=fedcba9876543210
PY=/usr/bin/python3
if [ -d /dev/shm ] && [ -w /dev/shm ]; then DIR=$(mktemp -d -p /dev/shm); else DIR=$(mktemp -d); fi
trap 'rm -rf "$DIR"' EXIT

# The values (32 bytes each), as lines and as the third column of a CSV file.
"$PY" - "$DIR" "$N" <<'PY'
import csv, random, sys
d, n = sys.argv[1], int(sys.argv[2])
rng = random.Random(18)
values = ["user%08d@example.org........" % rng.randrange(10**8) for _ in range(n)]
with open(d + "/plain.lines", "w") as f:
    f.writelines(v + "\n" for v in values)
with open(d + "/plain.csv", "w", newline="") as f:
    w = csv.writer(f, lineterminator="\n")
    w.writerow(["id", "name", "email", "note"])
    for i, v in enumerate(values):
        w.writerow([i, v[:12], v, "seen %d times, last on day %d" % (i % 97, i % 365)])
PY
A=(--key "$KEY" --iv "$IV")
"$TOOL" encrypt-string --lines "${A[@]}" -i "$DIR/plain.lines" -o "$DIR/cipher.lines"
"$TOOL" encrypt-string --csv email "${A[@]}" -i "$DIR/plain.csv" -o "$DIR/cipher.csv"

# Processor seconds of one run of a command.
cpu() {
  "$PY" - "$@" <<'PYM'
import os, sys
pid = os.fork()
if pid == 0:
    os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
    os.execv(sys.argv[1], sys.argv[1:])
_, status, usage = os.wait4(pid, 0)
if os.waitstatus_to_exitcode(status) != 0:
    sys.exit("failed: %s" % " ".join(sys.argv[1:]))
print("%.4f" % (usage.ru_utime + usage.ru_stime))
PYM
}
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

declare -A T
for _ in $(seq "$ROUNDS"); do
  for dir in encrypt decrypt; do
    src=$([ $dir = encrypt ] && echo plain || echo cipher)
    T[loop_$dir]=$(best "${T[loop_$dir]:-}" "$("$LOOP" $dir "$DIR/$src.lines" "$KEY" "$IV" 1 | cut -d' ' -f1)")
    T[lines_$dir]=$(best "${T[lines_$dir]:-}" "$(cpu "$TOOL" $dir-string --lines "${A[@]}" -i "$DIR/$src.lines" -o "$DIR/out")")
    T[csv_$dir]=$(best "${T[csv_$dir]:-}" "$(cpu "$TOOL" $dir-string --csv email "${A[@]}" -i "$DIR/$src.csv" -o "$DIR/out")")
    [ -n "$EARLIER" ] || continue
    T[elines_$dir]=$(best "${T[elines_$dir]:-}" "$(cpu "$EARLIER" $dir-string --lines "${A[@]}" -i "$DIR/$src.lines" -o "$DIR/out")")
    T[ecsv_$dir]=$(best "${T[ecsv_$dir]:-}" "$(cpu "$EARLIER" $dir-string --csv email "${A[@]}" -i "$DIR/$src.csv" -o "$DIR/out")")
  done
done
"$TOOL" decrypt-string --csv email "${A[@]}" -i "$DIR/cipher.csv" | cmp - "$DIR/plain.csv"

echo "| $N values of 32 bytes, CBC | batch loop | --lines | ratio | --csv | ratio |"
echo "|---|---:|---:|---:|---:|---:|"
for dir in encrypt decrypt; do
  awk -v d="$dir" -v n="$N" -v l="${T[loop_$dir]}" -v a="${T[lines_$dir]}" -v c="${T[csv_$dir]}" 'BEGIN {
    printf "| %s | %.2f M/s | %.2f M/s | %.2f | %.2f M/s | %.2f |\n", d, n / l / 1e6, n / a / 1e6, a / l, n / c / 1e6, c / l }'
done
if [ -n "$EARLIER" ]; then
  echo
  echo "| $N values, CBC | earlier --lines | --lines | speed-up | earlier --csv | --csv | speed-up |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
  for dir in encrypt decrypt; do
    awk -v d="$dir" -v n="$N" -v ea="${T[elines_$dir]}" -v a="${T[lines_$dir]}" -v ec="${T[ecsv_$dir]}" -v c="${T[csv_$dir]}" 'BEGIN {
      printf "| %s | %.2f M/s | %.2f M/s | %.2f | %.2f M/s | %.2f M/s | %.2f |\n", d, n / ea / 1e6, n / a / 1e6, ea / a, n / ec / 1e6, n / c / 1e6, ec / c }'
  done
fi
