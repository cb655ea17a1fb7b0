#!/usr/bin/env python3
"""encrypt-string and decrypt-string --lines: one record in, one record
out, whatever the plaintexts hold and however the lines end; key and IV
files ending in "\\r\\n".

    test_cli_lines.py --tarquel PATH [--openssl PATH] [unittest options]
"""
import os
import random
import unittest

import test_cli
from test_cli import IV, IV_HEX, KEY, KEY_HEX, KEY_TEXT, Case, sample

LINE_BREAK = "the plaintext holds a line break"


class Lines(Case):
    def encrypt(self, plain, extra=()):
        """The printable ciphertext of one string, as encrypt-string writes it."""
        return self.run_tool(["encrypt-string"] + list(extra) + KEY + IV, input=plain).stdout.rstrip(b"\n")

    def test_plaintext_holding_a_line_break_is_a_bad_record(self):
        good = self.encrypt(b"first")
        third = self.encrypt(b"third")
        for plain in [b"two\nlines", b"carriage\rreturn", b"ends in\n", b"\r"]:
            with self.subTest(plain=plain):
                data = b"\n".join([good, self.encrypt(plain), third]) + b"\n"
                r = self.fails(["decrypt-string", "--lines"] + KEY + IV, "line 2: " + LINE_BREAK, input=data)
                self.assertEqual(r.stdout, b"first\n")
                r = self.run_tool(["decrypt-string", "--lines", "--keep-going"] + KEY + IV, input=data, status=1)
                self.assertEqual(r.stdout, b"first\n\nthird\n")
                self.assertEqual(r.stderr.decode(), "line 2: %s\n" % LINE_BREAK)

    def test_keep_going_names_every_bad_line(self):
        good = self.encrypt(b"ok")
        data = b"\n".join([b"MK7X", good, b"a=b", good, self.encrypt(b"x\ny")]) + b"\n"
        r = self.run_tool(["decrypt-string", "--lines", "--keep-going"] + KEY + IV, input=data, status=1)
        self.assertEqual(r.stdout, b"\nok\n\nok\n\n")
        self.assertEqual(r.stderr.decode().splitlines(),
                         ["line 1: Tarquel: Input not valid - too short",
                          "line 3: Tarquel: Error converting from Base64 - invalid character",
                          "line 5: " + LINE_BREAK])
        # All good: status 0.
        r = self.run_tool(["decrypt-string", "--lines", "--keep-going"] + KEY + IV, input=good + b"\n" + good)
        self.assertEqual((r.stdout, r.stderr), (b"ok\nok\n", b""))

    def test_wrong_key_gives_one_line_per_line(self):
        rng = random.Random(14)
        plains = [bytes(rng.randrange(32, 127) for _ in range(rng.randrange(0, 40))) for _ in range(1000)]
        cipher = self.run_tool(["encrypt-string", "--lines"] + KEY + IV, input=b"\n".join(plains) + b"\n").stdout
        self.assertEqual(cipher.count(b"\n"), 1000)
        r = self.run_tool(["decrypt-string", "--lines", "--keep-going", "--key", "00" * 16] + IV, input=cipher,
                          status=1)
        out = r.stdout.split(b"\n")
        self.assertEqual(len(out), 1001)
        bad = r.stderr.decode().splitlines()
        # Strict padding lets about 1 in 256 wrong plaintexts through; every
        # other line is named.
        self.assertGreater(len(bad), 950)
        for line in bad:
            number = int(line.split(":")[0].split()[1])
            self.assertEqual(out[number - 1], b"")
        # With the component's own padding rule the wrong key passes far
        # more often, yet the records stay one per line.
        r = self.run_tool(["decrypt-string", "--lines", "--keep-going", "--lax-padding", "--key", "00" * 16] + IV,
                          input=cipher, status=1)
        self.assertEqual(r.stdout.count(b"\n"), 1000)

    def test_null_separated_records(self):
        records = [b"two\nlines", b"", b"crlf\r\n", b"tab\tand \xff bytes", sample(300).replace(b"\0", b"")]
        data = b"\0".join(records) + b"\0"
        for flag in ["-z", "--null"]:
            with self.subTest(flag=flag):
                out = self.run_tool(["encrypt-string", "--lines", flag] + KEY + IV, input=data).stdout
                texts = out.split(b"\0")
                self.assertEqual(texts[-1], b"")
                self.assertEqual(texts[:-1], [self.encrypt(r) for r in records])
                back = self.run_tool(["decrypt-string", "--lines", flag] + KEY + IV, input=out).stdout
                self.assertEqual(back, data)
        # A plaintext holding a NUL byte would split into two records.
        out = b"\0".join([self.encrypt(b"a"), self.encrypt(b"nul\0inside"), self.encrypt(b"c")])
        self.fails(["decrypt-string", "--lines", "-z"] + KEY + IV, "record 2: the plaintext holds a NUL byte",
                   input=out)
        r = self.run_tool(["decrypt-string", "--lines", "-z", "--keep-going"] + KEY + IV, input=out, status=1)
        self.assertEqual(r.stdout, b"a\0\0c\0")

    def test_crlf_lines_alike_both_ways(self):
        lines = [b"alpha", b"", b"gamma"]
        lf = self.run_tool(["encrypt-string", "--lines"] + KEY + IV, input=b"\n".join(lines) + b"\n").stdout
        crlf = self.run_tool(["encrypt-string", "--lines"] + KEY + IV, input=b"\r\n".join(lines) + b"\r\n").stdout
        # "\r\n" is a line break; a "\r" before it would be data that no
        # line can carry back, and is refused.
        self.assertEqual(lf.split(b"\n")[:3], [self.encrypt(b"alpha"), self.encrypt(b""), self.encrypt(b"gamma")])
        self.assertEqual(crlf, lf)
        self.fails(["encrypt-string", "--lines"] + KEY + IV, "line 3: the line holds a carriage return",
                   input=b"alpha\r\n\r\ngamma\r\r\n")
        cipher = [self.encrypt(b"one"), self.encrypt(b"two")]
        for sep in [b"\n", b"\r\n"]:
            with self.subTest(sep=sep):
                out = self.run_tool(["decrypt-string", "--lines"] + KEY + IV, input=sep.join(cipher) + sep).stdout
                self.assertEqual(out, b"one\ntwo\n")

    def test_max_line(self):
        short, long_ = b"s" * 10, b"L" * 100
        data = b"\n".join([short, long_, short]) + b"\n"
        message = "line 2: longer than --max-line (50 bytes)"
        for command, input_ in [("encrypt-string", data),
                                ("decrypt-string", b"\n".join([self.encrypt(short), long_, self.encrypt(short)]))]:
            with self.subTest(command=command):
                r = self.fails([command, "--lines", "--max-line", "50"] + KEY + IV, message, input=input_)
                first = self.encrypt(short) if command == "encrypt-string" else short
                self.assertEqual(r.stdout, first + b"\n")
                r = self.run_tool([command, "--lines", "--max-line", "50", "--keep-going"] + KEY + IV, input=input_,
                                  status=1)
                self.assertEqual(r.stdout, first + b"\n\n" + first + b"\n")
                self.assertEqual(r.stderr.decode(), message + "\n")
        # A line far longer than the limit, across many reads, is skipped
        # to its end; the lines around it come through.
        huge = b"h" * 300000
        r = self.run_tool(["encrypt-string", "--lines", "--max-line", "1K", "--keep-going"] + KEY + IV,
                          input=b"a\n" + huge + b"\nb", status=1)
        self.assertEqual(r.stdout, b"\n".join([self.encrypt(b"a"), b"", self.encrypt(b"b")]) + b"\n")
        self.assertEqual(r.stderr.decode(), "line 2: longer than --max-line (1024 bytes)\n")
        # Exactly the limit passes.
        r = self.run_tool(["encrypt-string", "--lines", "--max-line", "100"] + KEY + IV, input=long_ + b"\r\n")
        self.assertEqual(r.stdout, self.encrypt(long_) + b"\n")
        for bad in ["0", "1X", "K", "-5", "99999999999999999999"]:
            with self.subTest(max_line=bad):
                self.usage_error(["encrypt-string", "--lines", "--max-line", bad] + KEY + IV, "encrypt-string",
                                 "--max-line")
        self.usage_error(["encrypt-string", "--keep-going"] + KEY + IV, "encrypt-string", "--lines")

    def test_long_line_round_trip(self):
        # Lines far longer than one read of the input.
        lines = [sample(700000).replace(b"\n", b"").replace(b"\r", b""), b"short", b"x" * 65535, b"y" * 65536]
        data = b"\n".join(lines) + b"\n"
        out = self.run_tool(["encrypt-string", "--lines"] + KEY + IV, input=data).stdout
        self.assertEqual(out.split(b"\n")[1], self.encrypt(b"short"))
        self.assertEqual(self.run_tool(["decrypt-string", "--lines"] + KEY + IV, input=out).stdout, data)

    def test_strict_padding_of_single_strings(self):
        # ECB, "1234567" and a last byte 2 whose neighbour is not 2.
        raw = bytes.fromhex(test_cli.openssl("ecb", b"1234567\x02").hex())[:8]
        args = ["decrypt-string", "-m", "ecb", "--raw"] + KEY
        self.fails(args, "Tarquel: Input not valid - bad padding", input=raw)
        self.assertEqual(self.run_tool(args + ["--lax-padding"], input=raw).stdout, b"123456")

    def test_wrong_key_iv_or_mode_of_a_single_string(self):
        bad = "Tarquel: Input not valid - bad padding"
        text = self.encrypt(b"a single block")
        short = self.encrypt(b"1 block")  # a wrong IV garbles the first block only
        for what, args, data in [("key", ["--key", "00" * 16] + IV, text),
                                 ("iv", KEY + ["--iv", "00" * 8], short),
                                 ("mode", ["-m", "ofb"] + KEY + IV, text)]:
            with self.subTest(wrong=what):
                self.fails(["decrypt-string"] + args, bad, input=data)
                r = self.run_tool(["decrypt-string", "--lax-padding"] + args, input=data)
                self.assertNotIn(r.stdout, [b"a single block", b"1 block"])


def oracle_line(mode, plain):
    """A record's printable ciphertext by python3-cryptography: padded, from
    the IV; an empty plaintext gives an empty record."""
    from test_cli_identify import encrypt, to_form
    return to_form(encrypt(mode, plain, bytes.fromhex(IV_HEX)), "printable").encode() if plain else b""


class Groups(Case):
    """Records go through the library in groups (4096 records, or 1 MiB):
    results, failures and their messages at both sides of every edge, in
    record order."""

    BAD = {  # a bad ciphertext record and its message
        b"MK7X": "Tarquel: Input not valid - too short",
        b"a=b": "Tarquel: Error converting from Base64 - invalid character",
        b"MK7XMK7XMK7X": "Tarquel: Input not valid - length not a multiple of 8",
    }

    def check_decrypt(self, mode, plains, bad_at, extra=()):
        kinds = list(self.BAD)
        cipher, want_out, want_err = [], [], []
        for i, p in enumerate(plains):
            if i in bad_at:
                kind = kinds[i % len(kinds)]
                cipher.append(kind)
                want_out.append(b"")
                want_err.append("line %d: %s" % (i + 1, self.BAD[kind]))
            else:
                cipher.append(oracle_line(mode, p))
                want_out.append(p)
        data = b"\n".join(cipher) + b"\n"
        args = ["decrypt-string", "--lines", "-m", mode] + list(extra) + KEY + IV
        r = self.run_tool(args + ["--keep-going"], input=data, status=1 if bad_at else 0)
        self.assertEqual(r.stdout.split(b"\n")[:-1], want_out)
        self.assertEqual(r.stderr.decode().splitlines(), want_err)
        if bad_at:
            first = min(bad_at)
            r = self.fails(args, want_err[0], input=data)
            self.assertEqual(r.stdout, b"".join(p + b"\n" for p in plains[:first]))
        # and the other way, the records as the oracle has them
        plain_data = b"\n".join(plains) + b"\n"
        r = self.run_tool(["encrypt-string", "--lines", "-m", mode] + list(extra) + KEY + IV, input=plain_data)
        self.assertEqual(r.stdout, b"".join(oracle_line(mode, p) + b"\n" for p in plains))

    def test_short_records_bad_at_every_edge(self):
        rng = random.Random(21)
        n = 4096 * 2 + 3
        plains = [b"" if i % 101 == 7 else b"v%d-" % i + bytes(rng.randrange(97, 123) for _ in range(rng.randrange(20)))
                  for i in range(n)]
        edges = {0, 4094, 4095, 4096, 4097, 8190, 8191, 8192, n - 1}
        for mode in ["cbc", "ecb"]:
            with self.subTest(mode=mode):
                self.check_decrypt(mode, plains, edges)
        self.check_decrypt("ofb", plains, set())

    def test_long_records_split_by_size(self):
        rng = random.Random(22)
        plains = [bytes(rng.randrange(97, 123) for _ in range(rng.randrange(2000, 4000))) for _ in range(900)]
        self.check_decrypt("cfb", plains, set(range(0, 900, 37)) | {899})

    def test_refused_records_at_every_edge(self):
        # carriage returns and records over --max-line, refused before the
        # batch, keep their places
        n = 4096 + 4
        plains = [b"r%d" % i for i in range(n)]
        edges = {0, 4095, 4096, n - 1}
        for i in edges:
            plains[i] = b"has\rreturn" if i % 2 else b"x" * 70
        r = self.run_tool(["encrypt-string", "--lines", "--max-line", "64", "--keep-going"] + KEY + IV,
                          input=b"\n".join(plains) + b"\n", status=1)
        want = [b"" if i in edges else oracle_line("cbc", p) for i, p in enumerate(plains)]
        self.assertEqual(r.stdout.split(b"\n")[:-1], want)
        self.assertEqual(r.stderr.decode().splitlines(), [
            "line %d: %s" % (i + 1, "the line holds a carriage return" if i % 2 else
                             "longer than --max-line (64 bytes)") for i in sorted(edges)])


class KeyFiles(Case):
    def test_trailing_line_break_of_key_and_iv_files(self):
        want = self.run_tool(["encrypt-string", "--key-text", KEY_TEXT] + IV + ["data"]).stdout
        for ending in [b"", b"\n", b"\r\n"]:
            with self.subTest(ending=ending):
                key = self.path("key", KEY_TEXT.encode() + ending)
                iv = self.path("iv", bytes.fromhex(IV_HEX) + ending)
                got = self.run_tool(["encrypt-string", "--key-file", key, "--iv-file", iv, "data"]).stdout
                self.assertEqual(got, want)
        # Only one line break goes: a second one, or a lone "\r", is key.
        for ending in [b"\n\n", b"\r\n\r\n", b"\r", b"\n\r"]:
            with self.subTest(ending=ending):
                key = self.path("key", KEY_TEXT.encode() + ending)
                got = self.run_tool(["encrypt-string", "--key-file", key] + IV + ["data"]).stdout
                self.assertNotEqual(got, want)


if __name__ == "__main__":
    test_cli.main()
