#!/usr/bin/env bash
# What --csv costs: a CSV file of ROWS rows (default 1,000,000; four
# columns, quoted fields with commas among them) with one column encrypted,
# by the tool against a Python script doing the same work with the csv
# module and python3-cryptography's Blowfish (CBC, the IV afresh for every
# field, one key setup, base64 of each ciphertext). Wall time of one run each, and their
# ratio; not a test. The two outputs are checked to decrypt to the input.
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

now() { date +%s.%N; }
t0=$(now)
"$TOOL" encrypt-string --key "$KEY" --iv "$IV" --csv email -i "$DIR/in.csv" -o "$DIR/tool.csv"
t1=$(now)
"$PY" "$DIR/peer.py" "$KEY" "$IV" "$DIR/in.csv" "$DIR/peer.csv"
t2=$(now)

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

"$PY" - "$ROWS" "$t0" "$t1" "$t2" "$(stat -c %s "$DIR/in.csv")" <<'PY'
import sys
rows, t0, t1, t2, size = int(sys.argv[1]), *map(float, sys.argv[2:5]), int(sys.argv[5])
tool, peer = t1 - t0, t2 - t1
print("| rows | input | tarquel --csv | Python csv + cryptography | ratio |")
print("|---:|---:|---:|---:|---:|")
print("| %d | %.1f MB | %.2f s | %.2f s | %.1fx |" % (rows, size / 1e6, tool, peer, peer / tool))
PY
