#!/usr/bin/env python3
"""Where the tarquel tool writes and what it reads a key from, as a careless
user meets it: --keep-going never puts a failed run's result in the place of
OUT; names of descriptors the shell set up (/dev/stdout, /dev/fd/1) are
written through, never renamed over; a dangling symbolic link gets its target
created; a key file that is standard input while the data comes from there
too is refused.

    test_cli_targets.py --tarquel PATH [--openssl PATH] [unittest options]
"""
import os
import shlex
import subprocess

import test_cli
from test_cli import IV, KEY, Case

WRONG_KEY = ["--key", "00" * 16]
PLAIN_LINES = [b"alice@example.org", b"bob@example.org", b"carol@example.org"]


def shell(script, cwd):
    """Runs `script` in bash in `cwd`, with $T the tool."""
    return subprocess.run(["bash", "-c", script], cwd=cwd, capture_output=True, timeout=120,
                          env=dict(os.environ, T=test_cli.TARQUEL), start_new_session=True)


class KeepGoing(Case):
    """With any failed record the old OUT stays byte for byte, in place or
    to another file; the records that converted are kept beside it."""

    def encrypted(self, form):
        """An encrypted file of the form ("lines" or "csv") and its plaintext."""
        if form == "lines":
            plain = b"\n".join(PLAIN_LINES) + b"\n"
            args = ["--lines"]
        else:
            plain = b"id,email\n" + b"".join(b"%d,%s\n" % (i, p) for i, p in enumerate(PLAIN_LINES))
            args = ["--csv", "email"]
        cipher = self.run_tool(["encrypt-string"] + args + KEY + IV, input=plain).stdout
        return args, plain, cipher

    def kept_files(self):
        return sorted(n for n in os.listdir(self.dir) if ".partial-" in n)

    def check_kept(self, out, r):
        """One file kept beside `out`, named on standard error; returns its bytes."""
        kept = self.kept_files()
        self.assertEqual(len(kept), 1, kept)
        last = r.stderr.decode().splitlines()[-1]
        self.assertTrue(last.startswith("tarquel: %s: left as it was" % out), last)
        self.assertTrue(last.endswith(os.path.join(os.path.dirname(out), kept[0])), last)
        self.assertTrue(kept[0].startswith(os.path.basename(out) + ".partial-"), kept)
        return self.read(os.path.join(self.dir, kept[0]))

    def test_wrong_key_leaves_the_old_file(self):
        for form in ["lines", "csv"]:
            for where in ["in place", "another file", "a new file"]:
                with self.subTest(form=form, where=where):
                    for name in os.listdir(self.dir):
                        os.remove(os.path.join(self.dir, name))
                    args, _, cipher = self.encrypted(form)
                    src = self.path("data", cipher)
                    out = {"in place": src, "another file": self.path("out", b"the old output\n"),
                           "a new file": os.path.join(self.dir, "new")}[where]
                    old = self.read(out) if os.path.exists(out) else None
                    r = self.run_tool(["decrypt-string", "--keep-going"] + args + WRONG_KEY + IV +
                                      ["-i", src, "-o", out], status=1)
                    self.assertIn(b"bad padding", r.stderr)
                    if old is None:
                        self.assertFalse(os.path.exists(out))
                    else:
                        self.assertEqual(self.read(out), old)
                    self.assertEqual(self.read(src), cipher)
                    self.check_kept(out, r)
                    self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [])

    def test_kept_result_holds_the_records_that_converted(self):
        for form in ["lines", "csv"]:
            with self.subTest(form=form):
                for name in os.listdir(self.dir):
                    os.remove(os.path.join(self.dir, name))
                args, plain, cipher = self.encrypted(form)
                # The second record's ciphertext made invalid: the others convert.
                lines = cipher.split(b"\n")
                if form == "lines":
                    lines[1] = b"AAAA"
                    expected = PLAIN_LINES[0] + b"\n\n" + PLAIN_LINES[2] + b"\n"
                else:
                    lines[2] = b"1,AAAA"
                    expected = plain.replace(b"1," + PLAIN_LINES[1], b"1,")
                broken = b"\n".join(lines)
                src = self.path("data", broken)
                r = self.run_tool(["decrypt-string", "--keep-going"] + args + KEY + IV + ["-i", src, "-o", src],
                                  status=1)
                self.assertEqual(self.read(src), broken)
                self.assertEqual(self.check_kept(src, r), expected)

    def test_kept_file_has_the_old_permission_bits(self):
        args, _, cipher = self.encrypted("lines")
        src = self.path("data", cipher)
        os.chmod(src, 0o600)
        self.run_tool(["decrypt-string", "--keep-going"] + args + WRONG_KEY + IV + ["-i", src, "-o", src], status=1)
        kept = os.path.join(self.dir, self.kept_files()[0])
        self.assertEqual(os.stat(kept).st_mode & 0o777, 0o600)

    def test_success_replaces_in_place(self):
        for form in ["lines", "csv"]:
            with self.subTest(form=form):
                args, plain, cipher = self.encrypted(form)
                src = self.path("data", cipher)
                self.run_tool(["decrypt-string", "--keep-going"] + args + KEY + IV + ["-i", src, "-o", src])
                self.assertEqual(self.read(src), plain)
                self.assertEqual(self.kept_files(), [])

    def test_standard_output_gets_the_result_as_made(self):
        args, _, cipher = self.encrypted("lines")
        r = self.run_tool(["decrypt-string", "--keep-going"] + args + WRONG_KEY + IV, input=cipher, status=1)
        self.assertEqual(r.stdout, b"\n" * len(PLAIN_LINES))
        self.assertEqual(self.kept_files(), [])


class DescriptorNames(Case):
    """Names of descriptors the process holds are written through them."""

    NAMES = ["/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"]

    def expected(self):
        return self.run_tool(["encrypt-string"] + KEY + IV + ["hello"]).stdout

    def test_inside_a_group_redirected_to_a_file(self):
        want = b"header\n" + self.expected() + b"footer\n"
        for name in self.NAMES:
            for command in ["encrypt-string", "encrypt"]:
                with self.subTest(name=name, command=command):
                    args = " ".join(shlex.quote(a) for a in KEY + IV)
                    if command == "encrypt":
                        body = "printf hello | \"$T\" encrypt %s -o %s" % (args, name)
                        want = b"header\n" + test_cli.openssl("cbc", b"hello") + b"footer\n"
                    else:
                        body = "\"$T\" encrypt-string %s -o %s hello" % (args, name)
                        want = b"header\n" + self.expected() + b"footer\n"
                    r = shell("{ echo header; %s; echo footer; } > grp.txt" % body, self.dir)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(self.read(self.path("grp.txt")), want)

    def test_appending_to_a_log_keeps_its_lines(self):
        for name in self.NAMES + ["/dev/stderr"]:
            with self.subTest(name=name):
                log = self.path("app.log", b"old line 1\nold line 2\n")
                redirect = "2>>" if name == "/dev/stderr" else ">>"
                args = " ".join(shlex.quote(a) for a in KEY + IV)
                r = shell("\"$T\" encrypt-string %s -o %s hello %s app.log" % (args, name, redirect), self.dir)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(self.read(log), b"old line 1\nold line 2\n" + self.expected())
                self.assertEqual(sorted(os.listdir(self.dir)), ["app.log"])


class Links(Case):
    def test_dangling_link_gets_its_target_created(self):
        os.mkdir(self.path("sub"))
        for command, args, stdin in [("encrypt-string", ["hello"], b""), ("encrypt", [], b"hello")]:
            with self.subTest(command=command):
                link = self.path("link")
                if os.path.lexists(link):
                    os.remove(link)
                target = self.path(os.path.join("sub", "target-" + command))
                os.symlink(os.path.join("sub", "target-" + command), link)
                want = self.run_tool([command] + KEY + IV + args, input=stdin).stdout
                self.run_tool([command] + KEY + IV + ["-o", link] + args, input=stdin)
                self.assertTrue(os.path.islink(link))
                self.assertEqual(self.read(target), want)

    def test_link_to_a_file_is_written_through(self):
        target = self.path("target", b"old\n")
        link = self.path("link")
        os.symlink("target", link)
        self.run_tool(["encrypt-string"] + KEY + IV + ["-o", link, "hello"])
        self.assertTrue(os.path.islink(link))
        self.assertEqual(self.read(target), self.run_tool(["encrypt-string"] + KEY + IV + ["hello"]).stdout)


class KeyFromStandardInput(Case):
    """A key or IV file that is standard input while the data comes from
    there too: refused before anything is read."""

    def test_refused_under_every_name(self):
        os.symlink("/dev/stdin", self.path("stdin-link"))
        names = ["/dev/stdin", "-", "/dev/fd/0", "/proc/self/fd/0", self.path("stdin-link")]
        commands = [
            (["encrypt"], IV),
            (["decrypt"], IV),
            (["encrypt-string"], IV),
            (["decrypt-string", "--lines"], IV),
            (["mac"], IV),
            (["identify", "--lines"], []),
        ]
        for name in names:
            for command, iv in commands:
                for option in ["--key-file", "--iv-file"]:
                    if option == "--iv-file" and not iv:
                        continue
                    with self.subTest(name=name, command=command[0], option=option):
                        if option == "--key-file":
                            args = command + ["--key-file", name] + iv
                        else:
                            args = command + KEY + ["--iv-file", name]
                        r = self.run_tool(args, input=b"secret data\n", status=2)
                        first = r.stderr.decode().splitlines()[0]
                        self.assertEqual(first, "tarquel: %s: '%s' is standard input, which the data comes from; "
                                                "give the value another way" % (option, name))
                        self.assertEqual(r.stdout, b"")

    def test_standard_input_redirected_from_the_key_file(self):
        key = self.path("key", b"k3y\n")
        with open(key, "rb") as f:
            r = self.run_tool(["encrypt-string", "--key-file", key] + IV, stdin=f, status=2)
        self.assertIn(b"is standard input", r.stderr)

    def test_key_from_standard_input_when_the_data_is_elsewhere(self):
        want = self.run_tool(["encrypt-string", "--key-text", "k3y"] + IV + ["hello"]).stdout
        src = self.path("in", b"hello")
        for args in [["hello"], ["-i", src]]:
            with self.subTest(args=args):
                r = self.run_tool(["encrypt-string", "--key-file", "/dev/stdin"] + IV + args, input=b"k3y\n")
                self.assertEqual(r.stdout, want)


if __name__ == "__main__":
    test_cli.main()
