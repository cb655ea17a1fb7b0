#!/usr/bin/env bash
# What --csv costs: a CSV file of ROWS rows (default 1,000,000; four
# columns, quoted fields with commas among them) with one column encrypted,
# by the tool against a Python script doing the same work with the csv
# module and python3-cryptography's Blowfish (CBC, the IV afresh for every
# field, one key setup, base64 of each ciphertext). Wall and CPU time of one
# run each, and their ratios; not a test. The two outputs are checked to
# decrypt to the input.
#   bash scripts/bench-csv.sh path/to/tarquel [ROWS]
set -euo pipefail
TOOL=$(realpath "$1")
ROWS=${2:-1000000}
KEY=0123456789abcdeff0e1d2c3b4a59687
IV=fedcba9876543210
PY=/usr/bin/python3   # Debian's, with python3-cryptography
if [ -d /dev/shm ] && [ -w /dev/shm ]; then DIR=$(mktemp -d -p /dev/shm); else DIR=$(mktemp -d); fi
trap 'rm -rf "$DIR"' EXIT

"$PY" - "$DIR/in.csv" "$ROWS" <<'PY'
import csv, random, sys
rng = random.Random(18)
with open(sys.argv[1], "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["id", "name", "email", "note"])
    for i in range(int(sys.argv[2])):
        name = "user%d" % rng.randrange(10**6)
        w.writerow([i, name, name + "@example.org", "seen %d times, last on day %d" % (i % 97, i % 365)])
PY

cat >"$DIR/peer.py" <<'PY'
import base64, csv, sys, warnings
warnings.simplefilter("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
key, iv = bytes.fromhex(sys.argv[1]), bytes.fromhex(sys.argv[2])
# One key setup, as the tool has: a new CBC encryptor per field would set up
# the key for every field. CBC is chained here over one ECB encryptor.
ecb = Cipher(algorithms.Blowfish(key), modes.ECB()).encryptor()
iv_int = int.from_bytes(iv, "big")
column = 2
with open(sys.argv[3], newline="", encoding="utf-8") as src, open(sys.argv[4], "w", newline="", encoding="utf-8") as dst:
    reader, writer = csv.reader(src), csv.writer(dst, lineterminator="\n")
    writer.writerow(next(reader))
    for row in reader:
        data = row[column].encode()
        p = 8 - len(data) % 8
        data += bytes([p]) * p
        prev, out = iv_int, []
        for i in range(0, len(data), 8):
            block = ecb.update((int.from_bytes(data[i:i + 8], "big") ^ prev).to_bytes(8, "big"))
            prev = int.from_bytes(block, "big")
            out.append(block)
        row[column] = base64.b64encode(b"".join(out)).decode()
        writer.writerow(row)
PY

# "wall-seconds cpu-seconds" of one run (the CPU time, user and system, is
# what a busy machine changes least).
measure() {
  "$PY" - "$@" <<'PYM'
import os, sys, time
start = time.monotonic()
pid = os.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
_, status, usage = os.wait4(pid, 0)
if os.waitstatus_to_exitcode(status) != 0:
    sys.exit("failed: %s" % " ".join(sys.argv[1:]))
print("%.3f %.3f" % (time.monotonic() - start, usage.ru_utime + usage.ru_stime))
PYM
}
tool=$(measure "$TOOL" encrypt-string --key "$KEY" --iv "$IV" --csv email -i "$DIR/in.csv" -o "$DIR/tool.csv")
peer=$(measure "$PY" "$DIR/peer.py" "$KEY" "$IV" "$DIR/in.csv" "$DIR/peer.csv")

# Both outputs hold the input again once decrypted.
"$TOOL" decrypt-string --key "$KEY" --iv "$IV" --csv email -i "$DIR/tool.csv" | cmp - "$DIR/in.csv"
"$PY" - "$KEY" "$IV" "$DIR/peer.csv" "$DIR/in.csv" <<'PY'
import base64, csv, sys, warnings
warnings.simplefilter("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
key, iv = bytes.fromhex(sys.argv[1]), bytes.fromhex(sys.argv[2])
with open(sys.argv[3], newline="") as a, open(sys.argv[4], newline="") as b:
    for got, want in zip(csv.reader(a), csv.reader(b)):
        if got[0] == "id":
            continue
        dec = Cipher(algorithms.Blowfish(key), modes.CBC(iv)).decryptor()
        plain = dec.update(base64.b64decode(got[2])) + dec.finalize()
        assert plain[:-plain[-1]].decode() == want[2], (got, want)
PY

"$PY" - "$ROWS" $tool $peer "$(stat -c %s "$DIR/in.csv")" <<'PY'
import sys
rows, tw, tc, pw, pc, size = int(sys.argv[1]), *map(float, sys.argv[2:6]), int(sys.argv[6])
print("| rows | input | | tarquel --csv | Python csv + cryptography | ratio |")
print("|---:|---:|---|---:|---:|---:|")
print("| %d | %.1f MB | wall | %.2f s | %.2f s | %.1fx |" % (rows, size / 1e6, tw, pw, pw / tw))
print("| | | CPU | %.2f s | %.2f s | %.1fx |" % (tc, pc, pc / tc))
PY
