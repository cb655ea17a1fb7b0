#!/usr/bin/env python3
"""identify: columns, lines and files written by python3-cryptography's
Blowfish in every mode, form and IV convention, with text and with random
binary plaintexts; the ranking, the verdict, the exit status and the
command it proposes, run as printed.

    test_cli_identify.py --tarquel PATH [--openssl PATH] [unittest options]
"""
import base64
import json
import os
import random
import subprocess
import sys
import unittest
import warnings

import test_cli
from test_cli import IV_HEX, KEY, KEY_HEX, Case

try:  # newer cryptography keeps Blowfish and its modes apart from the primitives
    from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish
    from cryptography.hazmat.decrepit.ciphers.modes import CFB, OFB
except ImportError:
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        from cryptography.hazmat.primitives.ciphers.algorithms import Blowfish
        from cryptography.hazmat.primitives.ciphers.modes import CFB, OFB
from cryptography.hazmat.primitives.ciphers import Cipher, modes

KEY_BYTES = bytes.fromhex(KEY_HEX)
# An IV text longer than a block: the component folds it onto 8 bytes.
IV_LONG = "legacy initialisation vector"
IV_FILE = bytes(range(200, 208))
MODES = ["ecb", "cbc", "cfb", "ofb"]
FORMS = ["printable", "hex", "base64"]
# IV conventions: how the old program loaded its IV, and how identify then
# names the candidate that matches (None in ECB).
IVS = {"zero": (bytes(8), "zero IV"), "hex": (bytes.fromhex(IV_HEX), "--iv #1"),
       "text": (IV_LONG.encode(), "--iv-text #1"), "file": (IV_FILE, "--iv-file #1")}
KINDS = ["names", "emails", "numbers", "json", "binary"]

_ALPHABET = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
_STANDARD = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def fold(iv):
    out = bytearray(8)
    for i, b in enumerate(iv):
        out[i % 8] ^= b
    return bytes(out)


def encrypt(mode, plain, iv, key=KEY_BYTES):
    """One value as the component encrypts a string: padded, its own IV."""
    p = 8 - len(plain) % 8
    chain = {"ecb": lambda: modes.ECB(), "cbc": lambda: modes.CBC(fold(iv)), "cfb": lambda: CFB(fold(iv)),
             "ofb": lambda: OFB(fold(iv))}[mode]()
    e = Cipher(Blowfish(key), chain).encryptor()
    return e.update(plain + bytes([p]) * p) + e.finalize()


def to_form(raw, form):
    if form == "hex":
        return raw.hex()
    b64 = base64.b64encode(raw).decode()
    if form == "base64":
        return b64
    return b64.rstrip("=").translate(str.maketrans(_STANDARD, _ALPHABET))


FIRST = ["Ada", "Grace", "Alan", "Katherine", "Edsger", "Barbara", "Donald", "Frances", "Niklaus", "Radia",
         "Émilie", "Søren", "Zoë", "John"]
LAST = ["Lovelace", "Hopper", "Turing", "Johnson", "Dijkstra", "Liskov", "Knuth", "Allen", "Wirth", "Perlman",
        "du Châtelet", "Kierkegaard", "O'Neil", "McCarthy"]


def plaintexts(kind, n, rng):
    out = []
    for _ in range(n):
        first, last = rng.choice(FIRST), rng.choice(LAST)
        if kind == "names":
            v = "%s %s" % (first, last)
        elif kind == "emails":
            v = "%s.%s%d@%s" % (first.lower(), last.lower().replace(" ", ""), rng.randrange(100),
                                rng.choice(["example.org", "mail.example.com", "uni.example.edu"]))
        elif kind == "numbers":
            v = rng.choice([str(rng.randrange(10 ** rng.randrange(1, 12))),
                            "%d.%02d" % (rng.randrange(100000), rng.randrange(100)),
                            "+44 20 %04d %04d" % (rng.randrange(10000), rng.randrange(10000))])
        elif kind == "json":
            v = json.dumps({"id": rng.randrange(10 ** 6), "name": "%s %s" % (first, last),
                            "active": rng.random() < 0.5}, ensure_ascii=False)
        else:
            out.append(bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40))))
            continue
        out.append(v.encode())
    return out


def candidate(result, mode, form, iv_label):
    for c in result["candidates"]:
        if (c["mode"], c["form"], c["iv"]) == (mode, form, iv_label):
            return c
    return None


class Identify(Case):
    def setUp(self):
        super().setUp()
        self.iv_file = self.path("iv.bin", IV_FILE + b"\n")
        self.ivs = ["--iv", IV_HEX, "--iv-text", IV_LONG, "--iv-file", self.iv_file]

    def check_no_secret(self, result):
        super().check_no_secret(result)
        for stream in (result.stdout, result.stderr):
            self.assertNotIn(IV_LONG.encode(), stream)
            self.assertNotIn(IV_FILE, stream)

    def identify(self, args, input=b"", status=None):
        r = subprocess.run([test_cli.TARQUEL, "identify", "--json"] + args, input=input, capture_output=True,
                           timeout=120, start_new_session=True)
        self.check_no_secret(r)
        result = json.loads(r.stdout)
        want = 0 if result["stands_out"] else 1
        self.assertEqual(r.returncode, want if status is None else status, r.stderr)
        return result

    def column(self, mode, form, iv, plains):
        return [to_form(encrypt(mode, p, iv), form) for p in plains]

    def judge(self, result, mode, form, label, binary):
        """True when identify named the combination that wrote the data (or
        one that decrypts every sample alike), or, for binary data, reports a
        tie that includes it."""
        best = result["candidates"][0]
        right = candidate(result, mode, form, None if mode == "ecb" else label)
        if right is None:
            return False
        alike = right["rank"] == 1 or right["same_as"] == 1
        if result["stands_out"]:
            return alike
        return binary and result["verdict"] == "tie" and right["fitting"] == best["fitting"]

    def test_every_mode_form_iv_and_plaintext(self):
        """The whole table: every case of text is found, binary ones are
        found or reported as a tie that includes the right one."""
        rng = random.Random(31)
        misses, total, binary_named, binary_ties = [], 0, 0, 0
        for mode in MODES:
            for form in FORMS:
                for convention, (iv, label) in IVS.items():
                    if mode == "ecb" and convention != "zero":
                        continue  # ECB uses no IV
                    for kind in KINDS:
                        total += 1
                        values = self.column(mode, form, iv, plaintexts(kind, 60, rng))
                        result = self.identify(KEY + self.ivs + ["--lines"], input="\n".join(values).encode())
                        if kind == "binary":
                            binary_named += result["stands_out"]
                            binary_ties += result["verdict"] == "tie"
                        if not self.judge(result, mode, form, label, kind == "binary"):
                            misses.append((mode, form, convention, kind, result["verdict"],
                                           result["candidates"][0]["mode"], result["candidates"][0]["iv"]))
        sys.stderr.write("\nidentify hit rate: %d of %d cases (binary: %d named, %d ties)\n"
                         % (total - len(misses), total, binary_named, binary_ties))
        self.assertEqual(misses, [])

    def test_another_key_fits_nothing(self):
        rng = random.Random(7)
        for mode in MODES:
            for kind in ["names", "binary"]:
                with self.subTest(mode=mode, kind=kind):
                    values = self.column(mode, "printable", IV_LONG.encode(), plaintexts(kind, 80, rng))
                    other = ["--key", "00112233445566778899aabbccddeeff"]
                    result = self.identify(other + self.ivs + ["--lines"], input="\n".join(values).encode(),
                                           status=1)
                    self.assertEqual(result["verdict"], "nothing fits")
                    self.assertIsNone(result["command"])
                    r = self.run_tool(["identify"] + other + self.ivs + ["--lines"],
                                      input="\n".join(values).encode(), status=1)
                    self.assertIn("Nothing fits: no combination of mode (ecb, cbc, cfb, ofb), form (printable, hex, "
                                  "base64) and IV (zero IV, --iv #1, --iv-text #1, --iv-file #1)", r.stdout.decode())

    def test_an_iv_not_given_is_named_as_such(self):
        rng = random.Random(8)
        for mode in ["cbc", "cfb"]:
            with self.subTest(mode=mode):
                values = self.column(mode, "hex", b"not among them", plaintexts("emails", 80, rng))
                result = self.identify(KEY + self.ivs + ["--lines"], input="\n".join(values).encode(), status=1)
                self.assertEqual(result["verdict"], "wrong iv")
                best = result["candidates"][0]
                self.assertEqual((best["mode"], best["form"], best["first_block_garbled"]), (mode, "hex", True))
                r = self.run_tool(["identify"] + KEY + self.ivs + ["--lines"], input="\n".join(values).encode(),
                                  status=1)
                self.assertIn("Right mode, wrong IV", r.stdout.decode())

    def run_command(self, command, env_extra):
        env = dict(os.environ, PATH=os.path.dirname(test_cli.TARQUEL) + os.pathsep + os.environ["PATH"],
                   **env_extra)
        r = subprocess.run(["bash", "-c", command], capture_output=True, cwd=self.dir, env=env, timeout=120)
        self.assertEqual(r.returncode, 0, (command, r.stderr))
        return r.stdout

    def test_proposed_command_decrypts_the_data(self):
        rng = random.Random(9)
        key_file = self.path("key", KEY_BYTES)
        for mode, form, convention, source in [("cbc", "printable", "text", "lines"), ("cfb", "hex", "file", "lines"),
                                               ("ofb", "base64", "hex", "lines"), ("cbc", "hex", "zero", "nul"),
                                               ("ecb", "printable", "zero", "csv"),
                                               ("cbc", "printable", "zero", "csv")]:
            with self.subTest(mode=mode, form=form, convention=convention, source=source):
                iv, _ = IVS[convention]
                plains = plaintexts("names", 50, rng)
                values = self.column(mode, form, iv, plains)
                if source == "lines":
                    data = self.path("column.txt", ("\n".join(values) + "\n").encode())
                    args = ["--lines", "-i", data]
                elif source == "nul":
                    data = self.path("column.z", "".join(v + "\0" for v in values).encode())
                    args = ["--lines", "-z", "-i", data]
                else:
                    rows = "".join("%d,%s\r\n" % (i, v) for i, v in enumerate(values))
                    data = self.path("table.csv", ("id,secret\r\n" + rows).encode())
                    args = ["--csv", "secret", "-i", data]
                result = self.identify(["--key-file", key_file] + self.ivs + args)
                command = result["command"]
                self.assertIn("-m " + mode, command)
                self.assertNotIn(IV_LONG, command)
                out = self.run_command(command, {"IV": IV_LONG if convention == "text" else IV_HEX})
                if source != "csv":
                    self.assertEqual(out.splitlines(), plains)
                else:
                    want = "id,secret\r\n" + "".join("%d,%s\r\n" % (i, p.decode()) for i, p in enumerate(plains))
                    self.assertEqual(out.decode(), want)

    def test_whole_files_in_raw_and_text_forms(self):
        rng = random.Random(10)
        for mode, form in [("cbc", "raw"), ("ofb", "raw"), ("cfb", "printable"), ("ecb", "base64")]:
            with self.subTest(mode=mode, form=form):
                files = []
                plains = []
                for i in range(4):
                    plain = ("\n".join(p.decode() for p in plaintexts("json", 20, rng)) + "\n").encode()
                    raw = encrypt(mode, plain, bytes.fromhex(IV_HEX))
                    body = raw if form == "raw" else (to_form(raw, form) + "\n").encode()
                    files.append(self.path("f%d.%s" % (i, mode), body))
                    plains.append(plain)
                result = self.identify(KEY + self.ivs + files)
                best = result["candidates"][0]
                self.assertEqual((best["mode"], best["form"]), (mode, form))
                self.assertTrue(result["stands_out"])
                out = self.run_command(result["command"].replace("-o " + files[0] + ".clear", "-o -"),
                                       {"KEY": KEY_HEX, "IV": IV_HEX})
                self.assertEqual(out, plains[0])

    def test_text_report(self):
        rng = random.Random(11)
        values = self.column("cbc", "printable", IV_LONG.encode(), plaintexts("names", 100, rng))
        r = self.run_tool(["identify"] + KEY + self.ivs + ["--lines"], input="\n".join(values).encode())
        text = r.stdout.decode()
        self.assertTrue(text.startswith("Samples: 100, looked at "), text)
        lines = text.splitlines()
        header = [i for i, line in enumerate(lines) if line.split()[:3] == ["#", "mode", "form"]]
        self.assertEqual(len(header), 1)
        self.assertEqual(lines[header[0] + 1].split()[:5], ["1", "cbc", "printable", "--iv-text", "#1"])
        self.assertIn("Stands out: cbc, printable form, --iv-text #1", text)
        self.assertIn('  tarquel decrypt-string -m cbc --key "$KEY" --iv-text "$IV" --lines\n', text)
        self.assertIn("where $KEY is the key given by --key and $IV is the IV given by --iv-text #1", text)

    def test_stops_early_and_looks_at_a_few_hundred_samples_at_most(self):
        rng = random.Random(12)
        # Of 20,000 lines only an even spread is kept while reading.
        plains = plaintexts("emails", 20000, rng)
        values = self.column("cfb", "printable", bytes(8), plains)
        result = self.identify(KEY + ["--lines"], input="\n".join(values).encode())
        self.assertEqual(result["samples"], 20000)
        self.assertTrue(result["stands_out"])
        self.assertLess(result["examined"], 100)
        # Binary values under three IVs do not settle early: still at most 256.
        values = self.column("cbc", "printable", bytes.fromhex(IV_HEX), plaintexts("binary", 1000, rng))
        result = self.identify(KEY + self.ivs + ["--lines"], input="\n".join(values).encode())
        self.assertLessEqual(result["examined"], 256)

    def test_empty_lines_and_nul_records(self):
        rng = random.Random(13)
        values = self.column("ecb", "hex", bytes(8), plaintexts("numbers", 40, rng))
        data = "\n\n".join(values).encode() + b"\n\n"
        self.assertEqual(self.identify(KEY + ["--lines"], input=data)["samples"], 40)
        self.assertEqual(self.identify(KEY + ["--lines", "-z"], input=b"\0".join(v.encode() for v in values))
                         ["samples"], 40)
        r = self.run_tool(["identify"] + KEY + ["--lines"], input=b"\n\n", status=1)
        self.assertIn("Nothing to try", r.stdout.decode())

    def test_failures(self):
        missing = self.path("missing")
        self.fails(["identify"] + KEY + [missing], test_cli.named(missing, "Tarquel: Input file not found",
                                                                   2))
        self.fails(["identify"] + KEY + ["--lines", "-i", missing],
                   test_cli.named(missing, "Tarquel: Input file not found", 2))
        self.fails(["identify", "--key-text", ""] + ["--lines"], "Tarquel: Key must be between 1 and 56 bytes")
        self.fails(["identify"] + KEY + ["--iv-file", missing, "--lines"],
                   "tarquel: --iv-file: cannot open %s: %s" % (missing, os.strerror(2)))
        csv = self.path("t.csv", b"a,b\n1,2\n")
        self.fails(["identify"] + KEY + ["--csv", "c", "-i", csv], "tarquel: --csv: no column named 'c' in the header")
        self.fails(["identify"] + KEY + ["--csv", "1", "-i", self.path("bad.csv", b'a,"b\n')],
                   "tarquel: %s: record 1: not valid CSV (error parsing data while strict checking enabled)"
                   % self.path("bad.csv"))

    def test_usage_errors(self):
        f = self.path("f", b"x")
        for args, fragment in [([], "a key is required"),
                               (KEY, "exactly one of --lines, --csv COLUMN or FILEs"),
                               (KEY + ["--lines", f], "exactly one of"),
                               (KEY + ["--lines", "--csv", "1"], "--lines"),
                               (KEY + ["--csv", "1,2"], "--csv: one column only"),
                               (KEY + ["--iv", "xyz", "--lines"], "--iv: expected hexadecimal digits"),
                               (KEY + ["-i", f, f], "FILEs and --input exclude each other"),
                               (KEY + ["-m", "cbc", "--lines"], "-m"),
                               (KEY + ["-z", f], "--null")]:
            with self.subTest(args=args):
                self.usage_error(["identify"] + args, "identify", fragment)


if __name__ == "__main__":
    test_cli.main()
