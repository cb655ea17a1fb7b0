#!/usr/bin/env bash
# How often a wrong key or a ciphertext cut short still decrypts with exit
# status 0: 1,000 random wrong keys and 1,000 random cuts (at multiples of 8)
# of one CBC ciphertext of 256 KiB of random bytes, each through `tarquel decrypt` from
# a pipe, with the strict padding check and with --lax-padding. With strict
# padding a random last block passes with odds of about 1 in 256 (the sum
# of 256^-p for p = 1..8). Not a test: figures.
#   bash scripts/padding-odds.sh path/to/tarquel [TRIALS] [SEED]
set -euo pipefail
exec /usr/bin/python3 - "$@" <<'PY'
import random, subprocess, sys

tool = sys.argv[1]
trials = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 14)
key, iv = rng.randbytes(16).hex(), rng.randbytes(8).hex()
# Long enough that the cuts seldom fall on the same block twice.
plain = rng.randbytes(256 << 10)
cipher = subprocess.run([tool, "encrypt", "--key", key, "--iv", iv], input=plain, capture_output=True,
                        check=True).stdout


def passes(key, data, lax):
    args = [tool, "decrypt", "--key", key, "--iv", iv] + (["--lax-padding"] if lax else [])
    return subprocess.run(args, input=data, capture_output=True).returncode == 0


wrong_keys = [rng.randbytes(16).hex() for _ in range(trials)]
cuts = [8 * rng.randrange(1, len(cipher) // 8) for _ in range(trials)]
print("| case | strict padding: passed | --lax-padding: passed |")
print("|---|---|---|")
for name, runs in [("%d random wrong keys" % trials, [(k, cipher) for k in wrong_keys]),
                   ("%d random cuts at multiples of 8" % trials, [(key, cipher[:n]) for n in cuts])]:
    strict = sum(passes(k, d, False) for k, d in runs)
    lax = sum(passes(k, d, True) for k, d in runs)
    print("| %s | %d of %d | %d of %d |" % (name, strict, trials, lax, trials))
print("\nexpected with strict padding: about %.1f of %d" % (trials * sum(256.0 ** -p for p in range(1, 9)), trials))
PY
