#!/usr/bin/env python3
"""What the tool takes an argument, a column, a line or an IV to mean:
never a guess that could write a file, leave a secret in clear or return
garbled text with exit status 0.

    test_cli_meaning.py --tarquel PATH [--openssl PATH] [unittest options]
"""
import os
import random
import string
import subprocess

import test_cli
from test_cli import IV, IV_HEX, KEY, KEY_HEX, USAGE, Case, openssl

ALPHABET = "+-" + string.digits + string.ascii_uppercase + string.ascii_lowercase
NOT_UTF8 = "Tarquel: Output not valid - not UTF-8 text"


def wrong_iv(seed):
    """A random IV other than the right one (a near miss, one bit or one
    typed character off, garbles CBC's first block just as little)."""
    iv = "%016x" % random.Random(seed).getrandbits(64)
    assert iv != IV_HEX
    return ["--iv", iv]


class Case(Case):
    def status_of(self, args, cwd=None):
        """Runs the tool without asserting its exit status."""
        r = subprocess.run([test_cli.TARQUEL] + args, input=b"", capture_output=True, timeout=120, cwd=cwd,
                           start_new_session=True)
        self.check_no_secret(r)
        return r


class LiteralText(Case):
    def ciphertexts_by_first_character(self):
        """One (plaintext, ciphertext) pair for every first character of the
        alphabet, from one --lines run (the IV is loaded before each line)."""
        rng = random.Random(7)
        plains = ["".join(rng.choice(string.ascii_letters) for _ in range(rng.randint(1, 20))) for _ in range(3000)]
        out = self.run_tool(["encrypt-string", "--lines"] + KEY + IV, input="\n".join(plains).encode())
        found = {}
        for plain, text in zip(plains, out.stdout.decode().splitlines()):
            found.setdefault(text[0], (plain, text))
        self.assertEqual(sorted(found), sorted(ALPHABET))
        return found

    def test_every_first_character_is_text(self):
        for first, (plain, text) in sorted(self.ciphertexts_by_first_character().items()):
            with self.subTest(first=first):
                r = self.status_of(["decrypt-string"] + KEY + IV + [text], cwd=self.dir)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, plain.encode())
                # "-o...", "-i..." and the like open no file.
                self.assertEqual(os.listdir(self.dir), [])
                # The same after options that take values, and after "--".
                out = self.path("out")
                self.run_tool(["decrypt-string", "-o", out] + KEY + IV + [text])
                self.assertEqual(self.read(out), plain.encode())
                self.assertEqual(self.run_tool(["decrypt-string"] + KEY + IV + ["--", text]).stdout, plain.encode())
                os.remove(out)

    def test_encode_and_decode_take_any_first_character(self):
        for first in ALPHABET:
            with self.subTest(first=first):
                text = first + "K7XN+"
                decoded = self.run_tool(["decode"], input=text.encode()).stdout
                self.assertEqual(self.run_tool(["decode", text]).stdout, decoded)
                plain = first + "abc"
                self.assertEqual(self.run_tool(["encode", plain]).stdout,
                                 self.run_tool(["encode"], input=plain.encode()).stdout)
                self.assertEqual(self.run_tool(["encrypt-string"] + KEY + IV + [plain]).stdout,
                                 self.run_tool(["encrypt-string"] + KEY + IV, input=plain.encode()).stdout)

    def test_options_stay_options(self):
        # A last word that is exactly an option, or an option's value, is not TEXT.
        self.assertIn(b"Usage:", self.run_tool(["decrypt-string"] + KEY + IV + ["-h"]).stdout)
        out = self.path("out")
        self.run_tool(["encrypt-string"] + KEY + IV + ["-o", out], input=b"x")
        self.assertEqual(self.read(out), self.run_tool(["encrypt-string"] + KEY + IV + ["x"]).stdout)
        # A mistyped long option after a plaintext command stays a mistake.
        self.usage_error(["encrypt-string"] + KEY + IV + ["--rwa"], "encrypt-string", "--rwa")
        # A word that is no printable text is no ciphertext either.
        self.usage_error(["decrypt-string"] + KEY + IV + ["--lax_padding"], "decrypt-string", "--lax_padding")

    def test_help_says_so(self):
        for command in ["encrypt-string", "decrypt-string", "encode", "decode"]:
            with self.subTest(command=command):
                text = " ".join(self.run_tool([command, "--help"]).stdout.decode().split())
                self.assertIn("TEXT is the last argument", text)


class CsvColumns(Case):
    def csv(self, args, data, status=0, decrypt=False):
        cmd = "decrypt-string" if decrypt else "encrypt-string"
        return self.run_tool([cmd, "--csv"] + args + KEY + IV, input=data, status=status)

    def single(self, plain):
        return self.run_tool(["encrypt-string"] + KEY + IV + ["--", plain]).stdout.rstrip(b"\n")

    def test_ambiguous_columns_are_usage_errors(self):
        cases = [
            ("duplicate header name", ["email"], b"id,email,email\n1,a,SECRET\n", "'email'"),
            ("number that is a header name", ["2"], b"name,1,2\nx,y,SECRET\n", "'#2'"),
            ("name and number of one column", ["email,2"], b"id,email\n1,SECRET\n", "asked for twice"),
            ("one name twice", ["email,email"], b"id,email\n1,SECRET\n", "asked for twice"),
            ("one position twice", ["1,#1", "--no-header"], b"SECRET\n", "asked for twice"),
        ]
        for what, args, data, fragment in cases:
            with self.subTest(what):
                r = self.csv(args, data, status=2)
                self.assertEqual(r.stdout, b"")
                self.assertIn(fragment, r.stderr.decode().splitlines()[0])
                self.assertIn("usage: " + USAGE["encrypt-string"], r.stderr.decode())

    def test_text_with_csv_is_a_usage_error(self):
        self.usage_error(["encrypt-string", "--csv", "1", "--no-header"] + KEY + IV + ["a,b"], "encrypt-string",
                         "TEXT and --csv")

    def test_positions_and_names_say_which(self):
        data = b"name,1,2\nx,y,SECRET\n"
        r = self.csv(["#3"], data)
        self.assertEqual(r.stdout, b"name,1,2\nx,y," + self.single("SECRET") + b"\n")
        # A duplicated header name chosen by position.
        r = self.csv(["#3"], b"id,email,email\n1,a,SECRET\n")
        self.assertEqual(r.stdout, b"id,email,email\n1,a," + self.single("SECRET") + b"\n")

    def test_header_row_reported_when_columns_are_positions(self):
        data = b"id,email\n1,a\n"
        for args, reported in [(["2"], True), (["#2"], True), (["email"], False), (["2", "--no-header"], False)]:
            with self.subTest(args=args):
                err = self.csv(args, data).stderr.decode()
                self.assertEqual("id,email" in err, reported, err)
                self.assertLessEqual(len(err.splitlines()), 1)

    def test_byte_order_mark_kept(self):
        bom = b"\xef\xbb\xbf"
        r = self.csv(["email"], bom + b"id,email\n1,a\n")
        self.assertEqual(r.stdout, bom + b"id,email\n1," + self.single("a") + b"\n")
        self.assertEqual(self.csv(["email"], r.stdout, decrypt=True).stdout, bom + b"id,email\n1,a\n")
        # Without a header the mark is not part of the first field either.
        r = self.csv(["1", "--no-header"], bom + b"a,b\n")
        self.assertEqual(r.stdout, bom + self.single("a") + b",b\n")

    def test_line_ends_come_back_as_they_went_in(self):
        for ends in [(b"\n", b"\n", b"\n"), (b"\r\n", b"\r\n", b""), (b"\r", b"\r", b"\r"), (b"\r", b"\n", b"\r\n"),
                     (b"\r", b"\r\n", b"\r")]:
            with self.subTest(ends=ends):
                data = b"id,email" + ends[0] + b"1,a" + ends[1] + ends[1] + b"2,b" + ends[2]
                r = self.csv(["email"], data)
                expected = data.replace(b"1,a", b"1," + self.single("a")).replace(b"2,b", b"2," + self.single("b"))
                self.assertEqual(r.stdout, expected)
                self.assertEqual(self.csv(["email"], r.stdout, decrypt=True).stdout, data)

    def test_tab_delimiter_by_name(self):
        data = b"id\temail\n1\ta,b\n"
        literal = self.run_tool(["encrypt-string", "--csv", "email", "--delimiter", "\t"] + KEY + IV, input=data)
        for name in ["\\t", "tab"]:
            with self.subTest(name=name):
                r = self.run_tool(["encrypt-string", "--csv", "email", "--delimiter", name] + KEY + IV, input=data)
                self.assertEqual(r.stdout, literal.stdout)
        self.assertEqual(literal.stdout, b"id\temail\n1\t" + self.single("a,b") + b"\n")

    def test_huge_field(self):
        # libcsv's field buffer grows with the field: 4 MiB in one field.
        big = b"y" * (4 << 20)
        r = self.csv(["1", "--no-header"], big + b",z\n")
        back = self.csv(["1", "--no-header"], r.stdout, decrypt=True)
        self.assertEqual(back.stdout, big + b",z\n")


class Lines(Case):
    def test_bare_carriage_return_refused_both_ways(self):
        r = self.fails(["encrypt-string", "--lines"] + KEY + IV, "line 2: the line holds a carriage return",
                       input=b"a\nb\rc\nd\n")
        self.assertEqual(r.stdout.count(b"\n"), 1)
        r = self.run_tool(["encrypt-string", "--lines", "--keep-going"] + KEY + IV, input=b"a\nb\rc\nd\r\r\n",
                          status=1)
        self.assertEqual(r.stdout.split(b"\n")[1:3], [b"", b""])
        back = self.run_tool(["decrypt-string", "--lines"] + KEY + IV, input=r.stdout)
        self.assertEqual(back.stdout, b"a\n\n\n")
        # "\r\n" is a line break, and with -z a carriage return is data.
        self.assertEqual(self.run_tool(["encrypt-string", "--lines"] + KEY + IV, input=b"a\r\nb\n").stdout,
                         self.run_tool(["encrypt-string", "--lines"] + KEY + IV, input=b"a\nb\n").stdout)
        z = self.run_tool(["encrypt-string", "--lines", "-z"] + KEY + IV, input=b"b\rc\0").stdout
        self.assertEqual(self.run_tool(["decrypt-string", "--lines", "-z"] + KEY + IV, input=z).stdout, b"b\rc\0")


class EmptyIV(Case):
    MESSAGE = ("tarquel: the IV is empty (an unset variable or an empty file?); an all-zero IV is given as "
               "--iv 0000000000000000")

    def test_empty_iv_refused_outside_ecb(self):
        empty = self.path("empty", b"")
        for iv in [["--iv-text", ""], ["--iv", ""], ["--iv-file", empty]]:
            for command, extra in [("encrypt", []), ("decrypt", []), ("encrypt-string", ["x"]),
                                   ("decrypt-string", ["x"]), ("mac", [])]:
                modes = ["cbc"] if command == "mac" else ["cbc", "cfb", "ofb"]
                for mode in modes:
                    with self.subTest(iv=iv[0], command=command, mode=mode):
                        args = [command] + ([] if command == "mac" else ["-m", mode]) + KEY + iv + extra
                        r = self.fails(args, self.MESSAGE, input=b"data")
                        self.assertEqual(r.stdout, b"")
        # In ECB an IV plays no part; a zero IV given on purpose works.
        self.run_tool(["encrypt-string", "-m", "ecb"] + KEY + ["--iv-text", "", "x"])
        r = self.run_tool(["encrypt", "--iv", "0000000000000000"] + KEY, input=b"data")
        self.assertEqual(r.stdout, openssl("cbc", b"data", iv="0000000000000000"))


class ExpectUtf8(Case):
    TEXTS = ["Grüße aus Köln, Straße 12", "alice@example.org", "The quick brown fox jumps over the lazy dog " * 3]

    def test_wrong_iv_caught_in_strings_lines_and_csv(self):
        for mode in ["cbc", "cfb"]:
            for text in self.TEXTS:
                with self.subTest(mode=mode, text=text[:10]):
                    c = self.run_tool(["encrypt-string", "-m", mode] + KEY + IV + ["--", text]).stdout.strip()
                    good = self.run_tool(["decrypt-string", "-m", mode, "--expect", "utf8"] + KEY + IV +
                                         ["--", c.decode()])
                    self.assertEqual(good.stdout, text.encode())
                    # Without the check a wrong IV passes the padding, garbled.
                    bad = self.run_tool(["decrypt-string", "-m", mode] + KEY + wrong_iv(0) + ["--", c.decode()])
                    self.assertNotEqual(bad.stdout, text.encode())
                    self.assertEqual(bad.stdout[8:], text.encode()[8:])
                    caught = sum(
                        self.status_of(["decrypt-string", "-m", mode, "--expect", "utf8"] + KEY + wrong_iv(i) +
                                       ["--", c.decode()]).returncode == 1 for i in range(10))
                    self.assertGreaterEqual(caught, 7)
        r = self.fails(["decrypt-string", "--expect", "utf8", "--raw"] + KEY + IV, NOT_UTF8,
                       input=self.run_tool(["encrypt-string", "--raw"] + KEY + IV, input=b"\xff\xfe").stdout)
        self.assertEqual(r.stdout, b"")

    def test_lines_and_csv_name_the_record(self):
        lines = self.run_tool(["encrypt-string", "--lines"] + KEY + IV, input=b"ok\n\xff\xfe\nfine\n").stdout
        r = self.run_tool(["decrypt-string", "--lines", "--keep-going", "--expect", "utf8"] + KEY + IV, input=lines,
                          status=1)
        self.assertEqual(r.stdout, b"ok\n\nfine\n")
        self.assertIn("line 2: " + NOT_UTF8, r.stderr.decode())
        data = self.run_tool(["encrypt-string", "--csv", "v"] + KEY + IV, input=b"v\nok\n\xe9t\xe9\n").stdout
        self.fails(["decrypt-string", "--csv", "v", "--expect", "utf8"] + KEY + IV,
                   "record 3, column v: " + NOT_UTF8, input=data)

    def test_decrypt_file(self):
        plain = self.path("plain", "Grüße\n".encode() * 10000)
        enc, out = self.path("enc"), self.path("out", b"old")
        self.run_tool(["encrypt", "-i", plain, "-o", enc] + KEY + IV)
        self.run_tool(["decrypt", "--expect", "utf8", "-i", enc, "-o", out] + KEY + IV)
        self.assertEqual(self.read(out), self.read(plain))
        self.path("out", b"old")
        self.fails(["decrypt", "--expect", "utf8", "-i", enc, "-o", out] + KEY + wrong_iv(3),
                   "tarquel: %s: %s" % (enc, NOT_UTF8))
        self.assertEqual(self.read(out), b"old")
        # Not into a pipe: a check at the end could not take back what was written.
        self.usage_error(["decrypt", "--expect", "utf8", "-i", enc] + KEY + IV, "decrypt", "--expect")
        self.usage_error(["decrypt-string", "--expect", "latin1"] + KEY + IV + ["x"], "decrypt-string", "--expect")


class SecretFiles(Case):
    def test_byte_order_mark_dropped_with_a_note(self):
        plain = self.run_tool(["encrypt-string", "--key-text", "k", "--iv-text", "8 bytes!", "x"]).stdout
        key = self.path("key", b"\xef\xbb\xbfk\r\n")
        iv = self.path("iv", b"\xef\xbb\xbf8 bytes!")
        r = self.run_tool(["encrypt-string", "--key-file", key, "--iv-file", iv, "x"])
        self.assertEqual(r.stdout, plain)
        err = r.stderr.decode()
        self.assertIn("--key-file: %s starts with a UTF-8 byte-order mark" % key, err)
        self.assertIn("--iv-file: %s starts with a UTF-8 byte-order mark" % iv, err)


if __name__ == "__main__":
    test_cli.main()
