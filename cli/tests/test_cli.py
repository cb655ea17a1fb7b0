#!/usr/bin/env python3
"""End-to-end tests of the tarquel tool: every command runs the built binary.

    test_cli.py --tarquel PATH [--openssl PATH] [unittest options]

OpenSSL's Blowfish is the oracle for the bytes of encrypt, encrypt-string
--raw and mac. Every run checks that no key or IV shows in its output.
"""
import argparse
import errno
import os
import pty
import select
import subprocess
import sys
import tempfile
import threading
import unittest

TARQUEL = None
OPENSSL = "openssl"

KEY_HEX = "0123456789abcdeff0e1d2c3b4a59687"  # 16 bytes, as openssl enc -K takes them
IV_HEX = "fedcba9876543210"
KEY_TEXT = "correct horse battery staple"
IV_TEXT = "Q7nitial"
MODES = ["ecb", "cbc", "cfb", "ofb"]
SECRETS = [KEY_HEX, KEY_HEX.upper(), IV_HEX, IV_HEX.upper(), KEY_TEXT, IV_TEXT]
RAW_SECRETS = [bytes.fromhex(KEY_HEX), bytes.fromhex(IV_HEX)]
KEY = ["--key", KEY_HEX]
IV = ["--iv", IV_HEX]

USAGE = {
    "encrypt": "tarquel encrypt [-m MODE] KEY [IV] [-i IN] [-o OUT] [--progress | --quiet] [--force]",
    "decrypt": "tarquel decrypt [-m MODE] KEY [IV] [-i IN] [-o OUT] [--progress | --quiet] [--lax-padding]",
    "encrypt-string": "tarquel encrypt-string [-m MODE] KEY [IV] [-i IN] [-o OUT] [--raw [--force] | --lines [--chain]"
                      " [-z] [--keep-going] [--max-line SIZE] | --csv COLUMNS [--no-header] [--delimiter C]"
                      " [--keep-going]] [TEXT]",
    "decrypt-string": "tarquel decrypt-string [-m MODE] KEY [IV] [-i IN] [-o OUT] [--lax-padding] [--raw | --lines"
                      " [--chain] [-z] [--keep-going] [--max-line SIZE] | --csv COLUMNS [--no-header]"
                      " [--delimiter C] [--keep-going]] [TEXT]",
    "mac": "tarquel mac KEY IV [-i IN]",
    "identify": "tarquel identify KEY [IV]... [-i IN] (--lines [-z] [--max-line SIZE] | --csv COLUMN [--no-header]"
                " [--delimiter C] | FILE...) [--json]",
    "encode": "tarquel encode [TEXT]",
    "decode": "tarquel decode [TEXT]",
    "version": "tarquel version",
}


def named(name, message, reason=None):
    """The tool's report of the component's `message` about `name`, with the
    system's `reason` (an errno value) where there is one."""
    return "tarquel: %s: %s" % (name, message) + (" (%s)" % os.strerror(reason) if reason else "")


def take_terminal():
    """In a child started after setsid(): standard input, a terminal,
    becomes its controlling terminal."""
    import fcntl
    import termios
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def pad(data):
    p = 8 - len(data) % 8
    return data + bytes([p]) * p


def sample(n):
    """Deterministic bytes of every value, NUL and 0x80-0xFF included."""
    return bytes((i * 151 + i // 256 * 7) % 256 for i in range(n))


def openssl(mode, data, decrypt=False, key=KEY_HEX, iv=IV_HEX):
    """OpenSSL's Blowfish; CFB and OFB (full-block feedback there too) get
    the padded data, since openssl enc does not pad in those modes."""
    args = [OPENSSL, "enc", "-bf-" + mode, "-K", key, "-provider", "legacy", "-provider", "default"]
    if mode != "ecb":
        args += ["-iv", iv]
    if decrypt:
        args.append("-d")
    if mode in ("cfb", "ofb"):
        args.append("-nopad")
        if not decrypt:
            data = pad(data)
    return subprocess.run(args, input=data, capture_output=True, check=True).stdout


def expected_ciphertext(mode, data):
    return openssl(mode, data)


class Case(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name, content=None):
        p = os.path.join(self.dir, name)
        if content is not None:
            with open(p, "wb") as f:
                f.write(content)
        return p

    def read(self, p):
        with open(p, "rb") as f:
            return f.read()

    def check_no_secret(self, result):
        for stream in (result.stdout, result.stderr):
            for s in SECRETS:
                self.assertNotIn(s.encode(), stream, "a key or IV was printed")
            for s in RAW_SECRETS:
                self.assertNotIn(s, stream, "a key or IV was printed")

    def run_tool(self, args, input=b"", stdin=None, env=None, status=0):
        """Runs tarquel; standard input is never a terminal unless given, and
        there is no /dev/tty."""
        if stdin is not None:
            input = None
        # After setsid() there is no controlling terminal, so no key question.
        r = subprocess.run([TARQUEL] + args, input=input, stdin=stdin, capture_output=True, env=env, timeout=120,
                           start_new_session=True)
        self.check_no_secret(r)
        self.assertEqual(r.returncode, status, "%s: stderr %r" % (args, r.stderr))
        return r

    def fails(self, args, message, status=1, **kw):
        r = self.run_tool(args, status=status, **kw)
        self.assertEqual(r.stderr.decode(errors="replace").splitlines()[0], message, args)
        return r

    def usage_error(self, args, command, fragment=""):
        r = self.run_tool(args, status=2)
        err = r.stderr.decode()
        self.assertTrue(err.startswith("tarquel: "), err)
        self.assertIn(fragment, err.splitlines()[0])
        self.assertIn("usage: " + USAGE[command], err)
        self.assertEqual(r.stdout, b"")


class SimpleCommands(Case):
    def test_version(self):
        self.assertEqual(self.run_tool(["version"]).stdout, b"Tarquel 1.14b (1.14.2.4)\n")

    def test_encode_decode(self):
        for plain, text in [(b"abc", b"MK7X"), (b"ab", b"MK6"), (b"a", b"ME"), (b"abcd", b"MK7XN+"),
                            (b"\0\0\0", b"++++"), (b"\xff\xff\xff", b"zzzz"), (b"", b"")]:
            with self.subTest(plain=plain):
                self.assertEqual(self.run_tool(["encode"], input=plain).stdout, text + b"\n")
                self.assertEqual(self.run_tool(["decode"], input=text + b"\n").stdout, plain)
                self.assertEqual(self.run_tool(["decode", text.decode()]).stdout, plain)
        self.assertEqual(self.run_tool(["encode", "abc"]).stdout, b"MK7X\n")
        self.assertEqual(self.run_tool(["decode"], input=b"MK7X\r\n").stdout, b"abc")
        # Standard input is taken exactly: its line break is data.
        self.assertEqual(self.run_tool(["encode"], input=b"abc\n").stdout, b"MK7X0U\n")
        data = sample(1000)
        text = self.run_tool(["encode"], input=data).stdout
        self.assertEqual(self.run_tool(["decode"], input=text).stdout, data)

    def test_decode_errors(self):
        msg = "Tarquel: Error converting from Base64 - invalid character"
        for text in [b"MK7X==", b"MK 7X", b"MK7X\n\n", b"MK/X"]:
            with self.subTest(text=text):
                r = self.fails(["decode"], msg, input=text)
                self.assertEqual(r.stdout, b"")

    def test_help(self):
        top = self.run_tool(["--help"]).stdout.decode()
        for command, usage in USAGE.items():
            with self.subTest(command=command):
                self.assertIn(command, top)
                self.assertIn(usage, self.run_tool([command, "--help"]).stdout.decode())


class Usage(Case):
    def test_usage_errors(self):
        key_file = self.path("key", b"k\n")
        cases = [
            (["encrypt"], "encrypt", "a key is required"),
            (["encrypt", "--key", "0011", "--key-text", "x"], "encrypt", "--key"),
            (["encrypt", "--key-file", key_file, "--key-env", "HOME"], "encrypt", "--key"),
            (["decrypt", "--key", "0011", "--key", "2233"], "decrypt", "--key"),
            (["encrypt", "--key", "0g11"], "encrypt", "--key: expected hexadecimal digits"),
            (["encrypt", "--key", "001"], "encrypt", "--key: expected hexadecimal digits"),
            (["encrypt", "--key", "00", "--iv", "xyz"], "encrypt", "--iv: expected hexadecimal digits"),
            (["encrypt", "--key", "00", "--iv", "00", "--iv-text", "a"], "encrypt", "--iv"),
            (["encrypt", "-m", "ctr", "--key", "00"], "encrypt", "ctr"),
            (["encrypt", "--key", "00", "--progress", "--quiet"], "encrypt", "--progress"),
            (["encrypt", "--key", "00", "--bogus"], "encrypt", "--bogus"),
            (["encrypt-string", "--key", "00", "--raw", "--lines"], "encrypt-string", "--raw"),
            (["decrypt-string", "--key", "00", "--chain"], "decrypt-string", "--chain"),
            (["encrypt-string", "--key", "00", "one", "two"], "encrypt-string", "unexpected argument"),
            (["mac", "--iv", "00"], "mac", "a key is required"),
            (["mac", "-m", "ecb", "--key", "00", "--iv", "00"], "mac", "-m"),
            (["encode", "--key", "00", "x"], "encode", "--key"),
            (["version", "extra"], "version", "unexpected argument"),
        ]
        for args, command, fragment in cases:
            with self.subTest(args=args):
                self.usage_error(args, command, fragment)

    def test_no_command(self):
        for args in [[], ["frobnicate"]]:
            with self.subTest(args=args):
                r = self.run_tool(args, status=2)
                for usage in USAGE.values():
                    self.assertIn(usage.split(" ", 2)[1], r.stderr.decode())

    def test_misplaced_secrets_are_not_echoed(self):
        # A key typed without its option, or given to a command without
        # keys, must not come back in the message.
        for args in [["encrypt", KEY_HEX], ["encrypt", "--key-text", KEY_TEXT, KEY_TEXT],
                     ["encode", "--key=" + KEY_HEX, "x"], ["version", "--iv-text", IV_TEXT]]:
            with self.subTest(args=args):
                self.run_tool(args, status=2)  # run_tool checks the outputs

    def test_mode_any_case(self):
        ref = self.run_tool(["encrypt", "-m", "ofb"] + KEY + IV, input=b"data").stdout
        for spelling in ["OFB", "Ofb"]:
            self.assertEqual(self.run_tool(["encrypt", "--mode", spelling] + KEY + IV, input=b"data").stdout, ref)
        # The default mode is CBC.
        self.assertEqual(self.run_tool(["encrypt"] + KEY + IV, input=b"data").stdout, openssl("cbc", b"data"))


class KeysAndIVs(Case):
    def test_key_sources_agree(self):
        key_bytes = KEY_TEXT.encode()
        ref = openssl("cbc", b"secret data", key=key_bytes.hex()[:32])  # first 16 bytes as -K
        ref16 = self.run_tool(["encrypt", "--key", key_bytes[:16].hex()] + IV, input=b"secret data").stdout
        self.assertEqual(ref16, ref)
        full = self.run_tool(["encrypt", "--key", key_bytes.hex()] + IV, input=b"secret data").stdout
        env = dict(os.environ, TARQUEL_TEST_KEY=KEY_TEXT)
        sources = [
            ["--key-text", KEY_TEXT],
            ["--key-file", self.path("key.echo", key_bytes + b"\n")],  # as written by echo
            ["--key-file", self.path("key.raw", key_bytes)],
            ["--key-env", "TARQUEL_TEST_KEY"],
        ]
        for source in sources:
            with self.subTest(source=source[0]):
                r = self.run_tool(["encrypt"] + source + IV, input=b"secret data", env=env)
                self.assertEqual(r.stdout, full)
        # Only one line break is dropped from a key file.
        two = self.run_tool(["encrypt", "--key-file", self.path("key.2", key_bytes + b"\n\n")] + IV, input=b"x").stdout
        self.assertEqual(two, self.run_tool(["encrypt", "--key", (key_bytes + b"\n").hex()] + IV, input=b"x").stdout)

    def test_iv_sources_agree_and_fold(self):
        iv16 = IV_TEXT.encode() + b"8 more!!"
        folded = bytes(a ^ b for a, b in zip(iv16[:8], iv16[8:]))
        ref = self.run_tool(["encrypt"] + KEY + ["--iv", folded.hex()], input=b"data").stdout
        self.assertEqual(ref, openssl("cbc", b"data", iv=folded.hex()))
        for source in [["--iv", iv16.hex()], ["--iv-text", iv16.decode()],
                       ["--iv-file", self.path("iv", iv16 + b"\n")]]:
            with self.subTest(source=source[0]):
                self.assertEqual(self.run_tool(["encrypt"] + KEY + source, input=b"data").stdout, ref)

    def test_key_errors(self):
        length = "Tarquel: Key must be between 1 and 56 bytes"
        self.fails(["encrypt", "--key", ""], length)
        self.fails(["encrypt", "--key", "ab" * 57] + IV, length)
        self.fails(["encrypt-string", "--key-file", self.path("empty", b"\n")] + IV + ["x"], length)
        self.run_tool(["encrypt", "--key", "ab" * 56] + IV)
        self.run_tool(["encrypt", "--key", "ab"] + IV)
        r = self.run_tool(["encrypt", "--key-file", self.path("missing-dir/k")] + IV, status=1)
        self.assertIn("--key-file", r.stderr.decode())
        r = self.run_tool(["encrypt", "--key-env", "TARQUEL_NO_SUCH_VARIABLE"] + IV, status=1,
                          env={k: v for k, v in os.environ.items() if k != "TARQUEL_NO_SUCH_VARIABLE"})
        self.assertIn("TARQUEL_NO_SUCH_VARIABLE", r.stderr.decode())

    def test_iv_required_outside_ecb(self):
        for mode in ["cbc", "cfb", "ofb"]:
            with self.subTest(mode=mode):
                self.fails(["encrypt", "-m", mode] + KEY, "Tarquel: IV not set", input=b"x")
                self.fails(["decrypt-string", "-m", mode] + KEY + ["abc"], "Tarquel: IV not set")
        self.fails(["mac"] + KEY, "Tarquel: IV not set", input=b"x")
        self.assertEqual(self.run_tool(["encrypt", "-m", "ecb"] + KEY, input=b"x").stdout, openssl("ecb", b"x"))

    def test_prompt_without_echo(self):
        ref = self.run_tool(["encrypt-string", "--raw", "--key-text", KEY_TEXT] + IV + ["hello"]).stdout
        master, slave = pty.openpty()
        try:
            # The terminal is the tool's controlling terminal, /dev/tty.
            p = subprocess.Popen([TARQUEL, "decrypt-string", "--raw"] + IV + ["-i", self.path("c", ref)],
                                 stdin=slave, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 start_new_session=True, preexec_fn=take_terminal)
            self.addCleanup(p.stderr.close)
            self.addCleanup(p.stdout.close)
            os.close(slave)
            slave = None
            # The prompt shows once echo is off; only then is the key typed.
            seen = b""
            while b"Key text: " not in seen:
                chunk = os.read(p.stderr.fileno(), 100)
                self.assertTrue(chunk, "no prompt")
                seen += chunk
            os.write(master, KEY_TEXT.encode() + b"\n")
            out, err = p.communicate(timeout=60)
            echoed = b""
            while select.select([master], [], [], 0)[0]:
                try:
                    chunk = os.read(master, 1000)
                except OSError:
                    break
                if not chunk:
                    break
                echoed += chunk
        finally:
            os.close(master)
            if slave is not None:
                os.close(slave)
        self.assertEqual(p.returncode, 0, err)
        self.assertEqual(out, b"hello")
        self.assertNotIn(KEY_TEXT.encode(), echoed + out + seen + err)


class Strings(Case):
    def test_raw_matches_openssl_and_printable_is_its_encoding(self):
        for mode in MODES:
            for plain in [b"a", b"8 bytes!", sample(100)]:
                with self.subTest(mode=mode, n=len(plain)):
                    raw = self.run_tool(["encrypt-string", "-m", mode, "--raw"] + KEY + IV, input=plain).stdout
                    self.assertEqual(raw, expected_ciphertext(mode, plain))
                    text = self.run_tool(["encrypt-string", "-m", mode] + KEY + IV, input=plain).stdout
                    self.assertEqual(text, self.run_tool(["encode"], input=raw).stdout)

    def test_round_trips(self):
        for mode in MODES:
            for plain in [b"", b"x", b"line\n", sample(4100)]:
                with self.subTest(mode=mode, n=len(plain)):
                    args = ["-m", mode] + KEY + IV
                    text = self.run_tool(["encrypt-string"] + args, input=plain).stdout
                    self.assertTrue(text.endswith(b"\n"))
                    self.assertEqual(self.run_tool(["decrypt-string"] + args, input=text).stdout, plain)
                    self.assertEqual(self.run_tool(["decrypt-string"] + args + [text.decode().strip()]).stdout, plain)
                    raw = self.run_tool(["encrypt-string", "--raw"] + args, input=plain).stdout
                    self.assertEqual(self.run_tool(["decrypt-string", "--raw"] + args, input=raw).stdout, plain)

    def test_text_argument_equals_standard_input(self):
        a = self.run_tool(["encrypt-string"] + KEY + IV + ["hello world"]).stdout
        self.assertEqual(a, self.run_tool(["encrypt-string"] + KEY + IV, input=b"hello world").stdout)

    def test_errors(self):
        short = "Tarquel: Input not valid - too short"
        self.fails(["decrypt-string"] + KEY + IV + ["MK7X"], short)
        self.fails(["decrypt-string", "--raw"] + KEY + IV, short, input=b"1234567")
        self.fails(["decrypt-string"] + KEY + IV + ["MK7X=abcdefgh"],
                   "Tarquel: Error converting from Base64 - invalid character")
        # Only one line break is dropped from printable input.
        text = self.run_tool(["encrypt-string"] + KEY + IV + ["x"]).stdout
        self.fails(["decrypt-string"] + KEY + IV, "Tarquel: Error converting from Base64 - invalid character",
                   input=text + b"\n")

    def test_lines_reload_the_iv(self):
        lines = [b"alice@example.org", b"", b"bob", b"bob", sample(40).replace(b"\n", b"")]
        out = self.run_tool(["encrypt-string", "--lines"] + KEY + IV, input=b"\n".join(lines)).stdout
        got = out.split(b"\n")
        self.assertEqual(got[-1], b"")
        self.assertEqual(len(got) - 1, len(lines))
        for line, text in zip(lines, got):
            self.assertEqual(text + b"\n", self.run_tool(["encrypt-string"] + KEY + IV, input=line).stdout)
        back = self.run_tool(["decrypt-string", "--lines"] + KEY + IV, input=out.replace(b"\n", b"\r\n")).stdout
        self.assertEqual(back, b"\n".join(lines) + b"\n")
        # TEXT holds the lines just as well.
        self.assertEqual(self.run_tool(["decrypt-string", "--lines"] + KEY + IV + [out.decode()]).stdout, back)

    def test_lines_chain(self):
        lines = [b"same line", b"same line", b"third"]
        args = KEY + IV
        out = self.run_tool(["encrypt-string", "--lines", "--chain"] + args, input=b"\n".join(lines) + b"\n").stdout
        got = out.splitlines()
        self.assertEqual(len(got), 3)
        self.assertNotEqual(got[0], got[1])
        # In CBC a chained line starts from the last ciphertext block before it.
        iv = IV_HEX
        for line, text in zip(lines, got):
            raw = self.run_tool(["decode", text.decode()]).stdout
            self.assertEqual(raw, openssl("cbc", line, iv=iv))
            iv = raw[-8:].hex()
        back = self.run_tool(["decrypt-string", "--lines", "--chain"] + args, input=out).stdout
        self.assertEqual(back, b"\n".join(lines) + b"\n")

    def test_bad_line_stops_with_its_number(self):
        good = self.run_tool(["encrypt-string"] + KEY + IV + ["ok"]).stdout
        r = self.fails(["decrypt-string", "--lines"] + KEY + IV, "line 2: Tarquel: Input not valid - too short",
                       input=good + b"MK7X\n" + good)
        self.assertEqual(r.stdout, b"ok\n")
        self.fails(["decrypt-string", "--lines"] + KEY + IV, "line 1: Tarquel: Error converting from Base64 - "
                   "invalid character", input=b"a=b\n")


SIZES = [0, 1, 7, 8, 4088, 4095, 4096, 4097, 8192, 12293]


class Files(Case):
    """encrypt and decrypt through files, pipes and redirected files: the
    same bytes every way, and OpenSSL's bytes."""

    def ways(self, command, args, data):
        """Yields (how, output bytes) for each way of passing the data."""
        src = self.path("in-" + command, data)
        dst = self.path("out-" + command)
        self.run_tool([command] + args + ["-i", src, "-o", dst])
        yield "file to file", self.read(dst)
        yield "pipe to pipe", self.run_tool([command] + args, input=data).stdout
        yield "file to pipe", self.run_tool([command] + args + ["-i", src, "-o", "-"]).stdout
        self.run_tool([command] + args + ["-i", "-", "-o", dst], input=data)
        yield "pipe to file", self.read(dst)
        with open(src, "rb") as f:
            yield "redirected file", self.run_tool([command] + args, stdin=f).stdout

    def test_encrypt_decrypt_every_way(self):
        for mode in MODES:
            args = ["-m", mode] + KEY + IV
            for n in SIZES:
                data = sample(n)
                cipher = expected_ciphertext(mode, data)
                self.assertEqual(len(cipher), n + 8 - n % 8)
                for how, out in self.ways("encrypt", args, data):
                    with self.subTest(mode=mode, n=n, how=how):
                        self.assertEqual(out, cipher)
                for how, out in self.ways("decrypt", args, cipher):
                    with self.subTest(mode=mode, n=n, how=how, decrypt=True):
                        self.assertEqual(out, data)

    def test_pipe_in_small_pieces(self):
        data = sample(20000)
        for command, mode, src, want in [("encrypt", "cbc", data, openssl("cbc", data)),
                                         ("decrypt", "ofb", openssl("ofb", data), data)]:
            with self.subTest(command=command):
                with subprocess.Popen([TARQUEL, command, "-m", mode] + KEY + IV, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE) as p:

                    def feed(src=src, p=p):
                        for i in range(0, len(src), 999):
                            p.stdin.write(src[i:i + 999])
                            p.stdin.flush()
                        p.stdin.close()

                    t = threading.Thread(target=feed)
                    t.start()
                    out = p.stdout.read()
                    err = p.stderr.read()
                    t.join()
                    self.assertEqual(p.wait(), 0, err)
                self.assertEqual(out, want)

    def test_openssl_decrypts_ours(self):
        data = sample(5000)
        for mode in ["ecb", "cbc"]:
            out = self.run_tool(["encrypt", "-m", mode] + KEY + IV, input=data).stdout
            self.assertEqual(openssl(mode, out, decrypt=True), data)

    def test_input_errors(self):
        not8 = "Tarquel: Input not valid - length not a multiple of 8"
        bad_pad = "Tarquel: Input not valid - bad padding"
        # A last block whose final byte, once decrypted, counts more bytes than there are.
        long_pad = subprocess.run([OPENSSL, "enc", "-bf-ecb", "-K", KEY_HEX, "-nopad", "-provider", "legacy",
                                   "-provider", "default"], input=b"1234567\x20", capture_output=True,
                                  check=True).stdout
        for data, message in [(sample(13), not8), (sample(4096 + 12), not8), (long_pad, bad_pad)]:
            src = self.path("bad", data)
            dst = self.path("bad.out")
            with self.subTest(n=len(data), how="file"):
                self.fails(["decrypt", "-m", "ecb"] + KEY + ["-i", src, "-o", dst], named(src, message))
                self.assertFalse(os.path.exists(dst))
            with self.subTest(n=len(data), how="pipe"):
                self.fails(["decrypt", "-m", "ecb"] + KEY, named("standard input", message), input=data)

    def test_file_errors(self):
        src = self.path("plain", b"some data")
        missing = self.path("missing")
        out = self.path("never")
        not_found = named(missing, "Tarquel: Input file not found", errno.ENOENT)
        self.fails(["encrypt"] + KEY + IV + ["-i", missing, "-o", out], not_found)
        self.assertFalse(os.path.exists(out))
        self.fails(["decrypt"] + KEY + IV + ["-i", missing], not_found)
        no_dir = self.path("no/dir/out")
        cannot_open = named(no_dir, "Tarquel: Could not open output file", errno.ENOENT)
        self.fails(["encrypt"] + KEY + IV + ["-i", src, "-o", no_dir], cannot_open)
        self.fails(["encrypt"] + KEY + IV + ["-o", no_dir], cannot_open, input=b"x")
        self.fails(["encrypt"] + KEY + IV + ["-i", src, "-o", src],
                   named(src, "Tarquel: Input and output file are the same"))
        # Standard output appending to the input file.
        with open(src, "ab") as f:
            r = subprocess.run([TARQUEL, "encrypt"] + KEY + IV + ["-i", src], stdin=subprocess.DEVNULL, stdout=f,
                               stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((r.returncode, r.stderr),
                         (1, b"tarquel: standard output: Tarquel: Input and output file are the same\n"))
        self.assertEqual(self.read(src), b"some data")
        if os.path.exists("/dev/full"):
            self.fails(["encrypt"] + KEY + IV + ["-i", src, "-o", "/dev/full"],
                       named("/dev/full", "Tarquel: Error writing output file", errno.ENOSPC))
        # No key check is skipped for an empty input.
        self.fails(["encrypt", "-m", "cbc"] + KEY + ["-i", self.path("empty", b""), "-o", out], "Tarquel: IV not set")
        self.assertFalse(os.path.exists(out))

    def test_progress(self):
        data = sample(300000)
        cipher = openssl("cbc", data)
        src = self.path("big", data)
        dst = self.path("big.out")
        r = self.run_tool(["encrypt", "--progress"] + KEY + IV + ["-i", src, "-o", dst])
        self.assertEqual(self.read(dst), cipher)
        self.assertEqual(r.stdout, b"")
        last = r.stderr.decode().split("\r")[-1]
        self.assertTrue(last.startswith("100%"), r.stderr)
        self.assertTrue(last.endswith("\n"))
        r = self.run_tool(["decrypt", "--progress"] + KEY + IV, input=cipher)
        self.assertEqual(r.stdout, data)
        self.assertRegex(r.stderr.decode().split("\r")[-1], r"^\d")
        for flag in [[], ["--quiet"]]:
            r = self.run_tool(["encrypt"] + flag + KEY + IV + ["-i", src])
            self.assertEqual((r.stdout, r.stderr), (cipher, b""))


class Mac(Case):
    def test_mac_is_the_last_cbc_block(self):
        for n in [0, 5, 8, 4096, 9000]:
            data = sample(n)
            want = openssl("cbc", data)[-8:].hex().upper().encode() + b"\n"
            with self.subTest(n=n):
                self.assertEqual(self.run_tool(["mac"] + KEY + IV, input=data).stdout, want)
                self.assertEqual(self.run_tool(["mac"] + KEY + IV + ["-i", self.path("m", data)]).stdout, want)

    def test_mac_errors(self):
        missing = self.path("missing")
        self.fails(["mac"] + KEY + IV + ["-i", missing], named(missing, "Tarquel: Input file not found", errno.ENOENT))


def main():
    global TARQUEL, OPENSSL
    parser = argparse.ArgumentParser()
    parser.add_argument("--tarquel", required=True)
    parser.add_argument("--openssl", default="openssl")
    args, rest = parser.parse_known_args()
    TARQUEL = os.path.abspath(args.tarquel)
    OPENSSL = args.openssl
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=1)


if __name__ == "__main__":
    main()
