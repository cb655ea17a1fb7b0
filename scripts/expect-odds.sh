#!/usr/bin/env bash
# How many wrong IVs the text check catches: realistic text values of 16 to
# 200 bytes (names, e-mail addresses, postal addresses, notes; ASCII and
# accented UTF-8), each encrypted with `tarquel encrypt-string`, then
# decrypted with a wrong IV through `tarquel decrypt-string`, with the strict
# padding check alone and with --expect utf8. In CBC a wrong IV garbles the
# first block by the IV's difference and leaves the padding valid; in CFB it
# garbles the first block at random. A random wrong IV and a one-character
# typo in an --iv-text are measured apart. Not a test: figures.
#   bash scripts/expect-odds.sh path/to/tarquel [TRIALS] [SEED]
set -euo pipefail
exec /usr/bin/python3 - "$@" <<'PY'
import random, string, subprocess, sys

tool = sys.argv[1]
trials = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 26)
key = rng.randbytes(16).hex()
iv_text = "Ab3$kq9Z"

first = ["Anna", "José", "Zoë", "Jürgen", "Françoise", "Li", "Mohammed", "Øystein", "Chloé", "John", "Łukasz"]
last = ["Müller", "García", "O'Brien", "Dupont", "Nowak", "Smith", "Şahin", "Andersson", "Rossi", "Kowalczyk"]
streets = ["Hauptstraße", "Rue de la Paix", "Main Street", "Calle Mayor", "ulica Długa", "Via Roma", "Storgatan"]
towns = ["Köln", "Paris", "Springfield", "Sevilla", "Gdańsk", "Milano", "Malmö", "Zürich"]
words = ("the order was delivered late please call back before noon invoice paid twice customer asked "
         "for a refund of 42 € next visit in März réunion prévue à 14 h").split()


def value():
    kind = rng.randrange(4)
    if kind == 0:
        v = "%s %s" % (rng.choice(first), rng.choice(last))
        v += ", born %02d.%02d.%d" % (rng.randint(1, 28), rng.randint(1, 12), rng.randint(1940, 2005))
    elif kind == 1:
        v = "%s.%s%d@%s.example.org" % (rng.choice(first).lower(), rng.choice(last).lower(), rng.randint(1, 99),
                                        rng.choice(["mail", "post", "web"]))
    elif kind == 2:
        v = "%s %d, %05d %s" % (rng.choice(streets), rng.randint(1, 200), rng.randint(1000, 99999),
                                rng.choice(towns))
    else:
        v = " ".join(rng.choice(words) for _ in range(rng.randint(3, 30))).capitalize() + "."
    data = v.encode()
    while len(data) < 16:
        data += b" " + rng.choice(words).encode()
    return data[:200].decode("utf-8", "ignore").encode()


def run(args, data=None):
    return subprocess.run([tool] + args, input=data, capture_output=True)


def typo(text):
    i = rng.randrange(len(text))
    return text[:i] + rng.choice([c for c in string.ascii_letters + string.digits if c != text[i]]) + text[i + 1:]


print("| mode | wrong IV | strict padding alone: caught | with --expect utf8: caught |")
print("|---|---|---|---|")
for mode in ["cbc", "cfb"]:
    for kind in ["random", "one-character typo"]:
        padding = text = 0
        for _ in range(trials):
            plain = value()
            token = run(["encrypt-string", "-m", mode, "--key", key, "--iv-text", iv_text], plain).stdout
            wrong = ["--iv", rng.randbytes(8).hex()] if kind == "random" else ["--iv-text", typo(iv_text)]
            base = ["decrypt-string", "-m", mode, "--key", key] + wrong
            padding += run(base, token).returncode != 0
            text += run(base + ["--expect", "utf8"], token).returncode != 0
        print("| %s | %d %s | %d of %d | %d of %d |" % (mode, trials, kind, padding, trials, text, trials))
PY
