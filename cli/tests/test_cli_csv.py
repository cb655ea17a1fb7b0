#!/usr/bin/env python3
"""encrypt-string and decrypt-string --csv: the chosen columns converted
field by field, every other field's value unchanged, as Python's csv module
reads the input and the output.

Every field is written with its exact bytes, quoted only where it must be;
these tests prove that against csv.writer (QUOTE_MINIMAL), which quotes by
the same rule, byte for byte.

    test_cli_csv.py --tarquel PATH [--openssl PATH] [unittest options]
"""
import csv
import io
import os
import unittest

import test_cli
from test_cli import IV, IV_HEX, KEY, KEY_HEX, Case, openssl

# Bytes through str unchanged: csv works on text.
ENC = "latin-1"
csv.field_size_limit(1 << 30)


def rows(data, delimiter=","):
    return list(csv.reader(io.StringIO(data.decode(ENC), newline=""), delimiter=delimiter))


def write(table, terminator="\n", delimiter=","):
    out = io.StringIO(newline="")
    csv.writer(out, lineterminator=terminator, delimiter=delimiter).writerows(table)
    return out.getvalue().encode(ENC)


# Quotes, delimiters and line breaks inside fields, empty fields, spaces
# kept, non-ASCII bytes (UTF-8 and lone high bytes), NUL-free binary.
TABLE = [
    ["id", "name", "note", "secret"],
    ["1", "Ann", 'says "hi", twice', "s1"],
    ["2", "", "two\nlines", ""],
    ["3", " padded ", "cr\r\nlf", "naïve café"],
    ["4", "\xe9\xff\x80", "", "a,b"],
    ["5", 'q"', "tab\there", 'with "quotes"\nand a break'],
]


class CsvColumns(Case):
    def single(self, plain, decrypt=False):
        """The library's result for one string: encrypt-string on it alone."""
        cmd = "decrypt-string" if decrypt else "encrypt-string"
        out = self.run_tool([cmd] + KEY + IV, input=plain.encode(ENC)).stdout
        return (out.rstrip(b"\n") if not decrypt else out).decode(ENC)

    def convert(self, table, columns, header=True):
        """`table` with the fields of `columns` (0-based) encrypted singly."""
        out = [list(r) for r in table]
        for r in out[1 if header else 0:]:
            for c in columns:
                r[c] = self.single(r[c])
        return out

    def test_values_and_bytes_against_python_csv(self):
        expected = self.convert(TABLE, [2, 3])
        for terminator in ["\n", "\r\n"]:
            for columns in ["note,secret", "3,4", "secret,3"]:
                with self.subTest(terminator=terminator, columns=columns):
                    data = write(TABLE, terminator)
                    r = self.run_tool(["encrypt-string", "--csv", columns] + KEY + IV, input=data)
                    self.assertEqual(rows(r.stdout), expected)
                    # Quoted only where needed, records ending as in the input.
                    self.assertEqual(r.stdout, write(expected, terminator))
                    back = self.run_tool(["decrypt-string", "--csv", columns] + KEY + IV, input=r.stdout)
                    self.assertEqual(back.stdout, data)

    def test_ciphertext_is_openssl_cbc_of_the_field(self):
        data = write(TABLE)
        r = self.run_tool(["encrypt-string", "--csv", "secret"] + KEY + IV, input=data)
        for plain, row in zip(TABLE[1:], rows(r.stdout)[1:]):
            raw = self.run_tool(["decode", row[3]]).stdout
            # The component encrypts the empty string to the empty string.
            self.assertEqual(raw, openssl("cbc", plain[3].encode(ENC)) if plain[3] else b"")

    def test_fields_quoted_without_need_lose_their_quotes_only(self):
        data = b'"a","b"\r\n"1","x"\r\nlast,"y"'
        r = self.run_tool(["encrypt-string", "--csv", "2"] + KEY + IV, input=data)
        x, y = self.single("x"), self.single("y")
        self.assertEqual(r.stdout, b"a,b\r\n1," + x.encode() + b"\r\nlast," + y.encode())
        self.assertEqual(rows(r.stdout), [["a", "b"], ["1", x], ["last", y]])
        # Blank lines stay where they were, "\n" or "\r\n", and count as records.
        data = b"\r\na,b\n\n1,x\r\n\r\n2,y\n"
        r = self.run_tool(["encrypt-string", "--csv", "b"] + KEY + IV, input=data)
        self.assertEqual(r.stdout, b"\r\na,b\n\n1,%s\r\n\r\n2,%s\n" % (x.encode(), y.encode()))
        r = self.run_tool(["decrypt-string", "--csv", "b"] + KEY + IV, input=b"a,b\n\n1,MK7X\n", status=1)
        self.assertEqual(r.stderr.decode().splitlines()[0], "record 3, column b: Tarquel: Input not valid - too short")

    def test_no_header_delimiter_and_single_empty_field(self):
        table = [["k;1", "v"], ["", "w"], ["z", ""]]
        data = write(table, delimiter=";")
        r = self.run_tool(["encrypt-string", "--csv", "2", "--no-header", "--delimiter", ";"] + KEY + IV,
                          input=data)
        expected = [[a, self.single(b)] for a, b in table]
        self.assertEqual(r.stdout, write(expected, delimiter=";"))
        # A record of one empty field stays a record, not an empty line.
        data = b'""\nx\n'
        r = self.run_tool(["encrypt-string", "--csv", "1", "--no-header"] + KEY + IV, input=data)
        self.assertEqual(rows(r.stdout), [[self.single("")], [self.single("x")]])
        r = self.run_tool(["encrypt-string", "--csv", "1"] + KEY + IV, input=b'""\nx\n')
        self.assertEqual(r.stdout, b'""\n' + self.single("x").encode() + b"\n")

    def test_errors_name_record_and_column(self):
        good = self.single("ok")
        data = ("name,c\nA,%s\nB,MK7X\nC,a=b\nD\nE,%s\n" % (good, good)).encode()
        self.fails(["decrypt-string", "--csv", "c"] + KEY + IV,
                   "record 3, column c: Tarquel: Input not valid - too short", input=data)
        r = self.run_tool(["decrypt-string", "--csv", "c", "--keep-going"] + KEY + IV, input=data, status=1)
        self.assertEqual(r.stdout, b"name,c\nA,ok\nB,\nC,\nD\nE,ok\n")
        self.assertEqual(r.stderr.decode().splitlines(),
                         ["record 3, column c: Tarquel: Input not valid - too short",
                          "record 4, column c: Tarquel: Error converting from Base64 - invalid character",
                          "record 5, column c: the record has 1 fields"])
        # Without --keep-going the records before the bad one are written.
        r = self.run_tool(["decrypt-string", "--csv", "2"] + KEY + IV, input=data, status=1)
        self.assertEqual(r.stdout, b"name,c\nA,ok\n")

    def test_bad_input_and_options(self):
        cases = [
            (["--csv", "nosuch"], b"a,b\n1,2\n", "tarquel: --csv: no column named 'nosuch' in the header"),
            (["--csv", "0"], b"a\n", "tarquel: --csv: columns are numbered from 1"),
            (["--csv", "a", "--no-header"], b"a\n",
             "tarquel: --csv: column 'a' is not a number, and --no-header has no names"),
            (["--csv", "a"], b'a\n"open\n', "tarquel: standard input: record 2: not valid CSV"),
            (["--csv", "a"], b'a\nb"c\n', "tarquel: standard input: record 2: not valid CSV"),
        ]
        for extra, data, message in cases:
            with self.subTest(extra=extra, data=data):
                r = self.run_tool(["encrypt-string"] + extra + KEY + IV, input=data, status=1)
                self.assertTrue(r.stderr.decode().startswith(message), r.stderr)
        for extra in (["--csv", "1", "--lines"], ["--csv", "1", "--raw"], ["--no-header"],
                      ["--csv", "1", "--delimiter", '"'], ["--csv", "1", "--delimiter", "ab"]):
            with self.subTest(extra=extra):
                self.run_tool(["encrypt-string"] + extra + KEY + IV, status=2)

    def test_files_in_and_out_replaced_atomically(self):
        src = self.path("in.csv", write(TABLE))
        out = self.path("out.csv", b"old")
        self.run_tool(["encrypt-string", "--csv", "secret", "--input", src, "--output", out] + KEY + IV)
        self.assertEqual(rows(self.read(out)), self.convert(TABLE, [3]))
        # A failed run leaves the old output as it was, and no temporary file.
        self.path("bad.csv", b"a\nMK7X\n")
        self.fails(["decrypt-string", "--csv", "a", "-i", self.path("bad.csv"), "-o", out] + KEY + IV,
                   "record 2, column a: Tarquel: Input not valid - too short")
        self.assertEqual(rows(self.read(out)), self.convert(TABLE, [3]))
        self.assertEqual(sorted(os.listdir(self.dir)), ["bad.csv", "in.csv", "out.csv"])

    def test_long_records_stream(self):
        # Records and fields far above the read size, in one file.
        big = "x" * 200000
        table = [["a", "b"]] + [[str(i), big + str(i)] for i in range(5)]
        r = self.run_tool(["encrypt-string", "--csv", "b"] + KEY + IV, input=write(table))
        back = self.run_tool(["decrypt-string", "--csv", "b"] + KEY + IV, input=r.stdout)
        self.assertEqual(rows(back.stdout), table)


def oracle_field(plain):
    """A field's printable ciphertext by python3-cryptography (CBC, padded,
    from the IV); an empty field stays empty."""
    from test_cli_identify import encrypt, to_form
    return to_form(encrypt("cbc", plain.encode(ENC), bytes.fromhex(IV_HEX)), "printable") if plain else ""


class Groups(Case):
    """Records are converted in groups (1024 records, or 1 MiB of chosen
    fields): results and failures at both sides of every edge, blank lines
    and short records among them, failures in record order and, within a
    record, in the order the columns are asked for."""

    BAD = {"MK7X": "Tarquel: Input not valid - too short",
           "a=b": "Tarquel: Error converting from Base64 - invalid character"}

    def test_bad_fields_at_every_edge(self):
        n = 1024 * 2 + 5
        header = ["id", "secret", "note", "other"]
        plain = [[str(i), "s%d" % i if i % 50 else "", "note, %d \"q\"" % i, "o"] for i in range(n)]
        edges = [0, 1022, 1023, 1024, 1025, 2047, 2048, n - 1]
        cipher = [[r[0], oracle_field(r[1]), oracle_field(r[2]), r[3]] for r in plain]
        want = [header] + [list(r) for r in plain]
        errors = []
        blank_after = 700  # data record index after which a blank line stands
        for k, i in enumerate(edges):
            number = i + 2 + (1 if i > blank_after else 0)
            if k % 3 == 2:
                cipher[i] = [str(i)]  # a short record
                want[i + 1] = [str(i)]
                errors += ["record %d, column note: the record has 1 fields" % number,
                           "record %d, column secret: the record has 1 fields" % number]
                continue
            bad = list(self.BAD)[k % 2]
            cipher[i][2] = bad
            want[i + 1][2] = ""
            errors.append("record %d, column note: %s" % (number, self.BAD[bad]))
            if k % 3 == 1:
                cipher[i][1] = bad
                want[i + 1][1] = ""
                errors.append("record %d, column secret: %s" % (number, self.BAD[bad]))
        lines = write([header] + cipher).split(b"\n")
        data = b"\n".join(lines[:blank_after + 2] + [b""] + lines[blank_after + 2:])
        want = want[:blank_after + 2] + [[]] + want[blank_after + 2:]
        args = ["decrypt-string", "--csv", "note,secret"] + KEY + IV
        r = self.run_tool(args + ["--keep-going"], input=data, status=1)
        self.assertEqual(rows(r.stdout), want)
        self.assertEqual(r.stderr.decode().splitlines(), errors)
        # records ending in "\r\n" keep them, in groups all the same
        crlf = self.run_tool(args + ["--keep-going"], input=data.replace(b"\n", b"\r\n"), status=1)
        self.assertEqual(crlf.stdout, r.stdout.replace(b"\n", b"\r\n"))
        self.assertEqual(crlf.stderr, r.stderr)
        # without --keep-going: the records before the first bad one
        r = self.fails(args, errors[0], input=data)
        self.assertEqual(r.stdout, write([header]))

    def test_long_fields_split_by_size(self):
        rng = __import__("random").Random(5)
        table = [["a", "b"]] + [["".join(chr(rng.randrange(97, 123)) for _ in range(rng.randrange(1500, 3500))),
                                 str(i)] for i in range(800)]
        r = self.run_tool(["encrypt-string", "--csv", "a,b"] + KEY + IV, input=write(table))
        self.assertEqual(rows(r.stdout), [table[0]] + [[oracle_field(a), oracle_field(b)] for a, b in table[1:]])
        back = self.run_tool(["decrypt-string", "--csv", "a,b"] + KEY + IV, input=r.stdout)
        self.assertEqual(rows(back.stdout), table)


if __name__ == "__main__":
    test_cli.main()
