#!/usr/bin/env python3
"""The habits a shell user counts on: --version and -V, help COMMAND, an
unknown command named with the nearest one suggested, --input/--output, the
key asked for on the terminal even when standard input is a pipe (twice when
encrypting), raw ciphertext kept off terminals unless --force, examples at
the end of --help and bash completion.

    test_cli_habits.py --tarquel PATH [--openssl PATH] --completion FILE [unittest options]
"""
import os
import pty
import select
import shutil
import subprocess
import sys

import test_cli
from test_cli import IV, KEY, KEY_TEXT, Case, openssl

COMPLETION = None
COMMANDS = ["encrypt", "decrypt", "encrypt-string", "decrypt-string", "mac", "identify", "encode", "decode", "version",
            "help"]


class Terminal:
    """A pseudo-terminal that is the tool's controlling terminal (/dev/tty);
    standard input, output and error are pipes unless given."""

    def __init__(self, case, args, stdin=subprocess.PIPE, stdout=subprocess.PIPE):
        self.master, slave = pty.openpty()
        case.addCleanup(os.close, self.master)
        if stdout == "terminal":
            stdout = slave
        self.p = subprocess.Popen([test_cli.TARQUEL] + args, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE,
                                  start_new_session=True, preexec_fn=self.controlling(slave))
        os.close(slave)
        self.stderr = b""

    @staticmethod
    def controlling(slave):
        # After setsid() the first terminal opened becomes the controlling one.
        name = os.ttyname(slave)

        def take():
            os.close(os.open(name, os.O_RDWR))
        return take

    def expect(self, text):
        """Reads standard error until `text` has shown."""
        while text.encode() not in self.stderr:
            ready = select.select([self.p.stderr], [], [], 30)[0]
            assert ready, "waited in vain for %r, got %r" % (text, self.stderr)
            chunk = os.read(self.p.stderr.fileno(), 100)
            assert chunk, "no %r before the end: %r" % (text, self.stderr)
            self.stderr += chunk

    def type(self, line):
        os.write(self.master, line.encode() + b"\n")

    def screen(self):
        """What the tool wrote to the terminal."""
        out = b""
        while select.select([self.master], [], [], 0.2)[0]:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
        return out

    def finish(self, input=None):
        out, err = self.p.communicate(input=input, timeout=60)
        return self.p.returncode, out, self.stderr + err


class Habits(Case):
    def test_version_from_the_one_source(self):
        version = self.run_tool(["version"]).stdout
        self.assertTrue(version.startswith(b"Tarquel ") or version.strip(), version)
        for flag in ["--version", "-V"]:
            with self.subTest(flag=flag):
                self.assertEqual(self.run_tool([flag]).stdout, version)

    def test_help_command(self):
        whole = self.run_tool(["--help"]).stdout
        self.assertEqual(self.run_tool(["help"]).stdout, whole)
        for command in COMMANDS:
            with self.subTest(command=command):
                self.assertEqual(self.run_tool(["help", command]).stdout,
                                 self.run_tool([command, "--help"]).stdout)
        r = self.run_tool(["help", "frobnicate"], status=2)
        self.assertIn("unknown command 'frobnicate'", r.stderr.decode())

    def test_unknown_command_suggests_the_nearest(self):
        for word, nearest in [("frobnicate", None), ("encrypt-strin", "encrypt-string"), ("decryt", "decrypt"),
                              ("macc", "mac"), ("encod", "encode"), ("hlep", "help"), ("Version", "version")]:
            with self.subTest(word=word):
                r = self.run_tool([word] + KEY, status=2)
                first = r.stderr.decode().splitlines()[0]
                self.assertTrue(first.startswith("tarquel: unknown command '%s'; did you mean '" % word), first)
                if nearest:
                    self.assertIn("did you mean '%s'?" % nearest, first)
                self.assertEqual(r.stdout, b"")

    def test_help_ends_with_examples_that_run(self):
        lines = self.run_tool(["--help"]).stdout.decode().rstrip("\n").split("\n")
        start = lines.index("Examples:")
        examples = [line.strip() for line in lines[start + 1:]]
        self.assertTrue(examples and all(line.startswith(("tarquel ", "echo ", "tar ")) for line in examples))
        # Run them, in a folder of their own, with the files they name.
        for name, data in [("notes.txt", b"notes\n"), ("column.txt", b""), ("people.csv", b"email,x,phone\na,b,c\n")]:
            self.path(name, data)
        os.mkdir(self.path("docs"))
        env = dict(os.environ, PATH=os.path.dirname(test_cli.TARQUEL) + os.pathsep + os.environ["PATH"])
        tool = os.path.basename(test_cli.TARQUEL)
        for line in examples:
            with self.subTest(example=line):
                cmd = line.replace("tarquel ", tool + " ") if tool != "tarquel" else line
                r = subprocess.run(["bash", "-ec", cmd], cwd=self.dir, env=env, capture_output=True,
                                   stdin=subprocess.DEVNULL, timeout=60)
                self.assertEqual(r.returncode, 0, (line, r.stderr))
        self.assertEqual(self.read(self.path("notes.txt")), b"notes\n")

    def test_input_and_output_long_names(self):
        plain = self.path("p", b"some bytes")
        for cmd in [["encrypt"], ["encrypt-string", "--raw"]]:
            with self.subTest(cmd=cmd):
                out = self.path("o", b"old contents")
                self.run_tool(cmd + KEY + IV + ["--input", plain, "--output", out])
                self.assertEqual(self.read(out), openssl("cbc", b"some bytes"))
        self.run_tool(["decrypt-string", "--raw"] + KEY + IV + ["--input", self.path("o"), "--output", out])
        self.assertEqual(self.read(out), b"some bytes")
        missing = self.path("missing")
        self.fails(["encrypt-string"] + KEY + IV + ["-i", missing],
                   test_cli.named(missing, "Tarquel: Input file not found", 2))
        self.usage_error(["encrypt-string"] + KEY + IV + ["-i", plain, "text"], "encrypt-string", "TEXT")

    def prompt_run(self, args, typed, input=b""):
        t = Terminal(self, args)
        prompts = ["Key text: ", "Key text again: "]
        for i, key in enumerate(typed):
            t.expect(prompts[i])
            t.type(key)
        status, out, err = t.finish(input=input)
        self.assertNotIn(KEY_TEXT.encode(), out + err + t.screen())
        return status, out, err

    def test_prompt_on_the_terminal_with_a_pipe_on_standard_input(self):
        data = b"piped plaintext"
        ref = self.run_tool(["encrypt", "--key-text", KEY_TEXT] + IV, input=data).stdout
        status, out, err = self.prompt_run(["encrypt"] + IV, [KEY_TEXT, KEY_TEXT], input=data)
        self.assertEqual((status, out), (0, ref), err)
        # Decrypting asks once.
        status, out, err = self.prompt_run(["decrypt"] + IV, [KEY_TEXT], input=ref)
        self.assertEqual((status, out), (0, data), err)
        self.assertNotIn(b"again", err)

    def test_prompt_keys_that_differ_fail_and_write_nothing(self):
        out = self.path("out", b"old")
        status, stdout, err = self.prompt_run(["encrypt"] + IV + ["-o", out], [KEY_TEXT, KEY_TEXT + "x"],
                                              input=b"data")
        self.assertEqual(status, 1)
        self.assertEqual(err.decode().splitlines()[-1], "tarquel: keys do not match")
        self.assertEqual(self.read(out), b"old")

    def test_missing_iv_is_named_before_the_prompt(self):
        for args in [["encrypt", "-m", "cbc"], ["encrypt-string", "-m", "ofb", "x"], ["mac"]]:
            with self.subTest(args=args):
                t = Terminal(self, args)
                status, out, err = t.finish(input=b"x")
                self.assertEqual(status, 1)
                self.assertEqual(err.decode(), "Tarquel: IV not set\n")

    def test_raw_ciphertext_kept_off_a_terminal(self):
        refused = "is a terminal: raw ciphertext is not written there without --force"
        for args, raw in [(["encrypt"], True), (["encrypt-string", "--raw", "x"], True),
                          (["encrypt-string", "x"], False)]:
            with self.subTest(args=args):
                t = Terminal(self, args + KEY + IV, stdout="terminal")
                status, _, err = t.finish(input=b"x")
                if raw:
                    self.assertEqual(status, 1)
                    self.assertEqual(err.decode(), "tarquel: standard output " + refused + "\n")
                    self.assertEqual(t.screen(), b"")
                else:
                    self.assertEqual(status, 0, err)
                t = Terminal(self, args + KEY + IV + ["--force"], stdout="terminal")
                status, _, err = t.finish(input=b"x")
                self.assertEqual(status, 0, err)
        # An OUT that names the terminal is refused as well.
        t = Terminal(self, ["encrypt"] + KEY + IV + ["-o", "/dev/tty"])
        status, _, err = t.finish(input=b"x")
        self.assertEqual((status, err.decode()), (1, "tarquel: /dev/tty " + refused + "\n"))
        # Decrypted plaintext is fine on a terminal.
        t = Terminal(self, ["decrypt"] + KEY + IV, stdout="terminal")
        status, _, err = t.finish(input=openssl("cbc", b"clear"))
        self.assertEqual(status, 0, err)
        self.assertIn(b"clear", t.screen())

    def complete(self, line):
        """The words bash completion offers at the end of `line`."""
        script = ('source "$1"; COMP_LINE=$2; read -ra COMP_WORDS <<< "$2"; [[ $2 == *" " ]] && COMP_WORDS+=("");'
                  ' COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_POINT=${#COMP_LINE}; _tarquel tarquel;'
                  ' printf "%s\\n" "${COMPREPLY[@]}"')
        r = subprocess.run(["bash", "-c", script, "bash", COMPLETION, line], capture_output=True, timeout=30)
        self.assertEqual(r.returncode, 0, r.stderr)
        return sorted(r.stdout.decode().split())

    def test_bash_completion(self):
        cases = [("tarquel ", sorted(COMMANDS)), ("tarquel enc", ["encode", "encrypt", "encrypt-string"]),
                 ("tarquel help decr", ["decrypt", "decrypt-string"]), ("tarquel encrypt -m ", ["cbc", "cfb", "ecb", "ofb"]),
                 ("tarquel decrypt-string --cs", ["--csv"]), ("tarquel identify --j", ["--json"]),
                 ("tarquel encrypt --ke", ["--key", "--key-env", "--key-file", "--key-text"])]
        for line, words in cases:
            with self.subTest(line=line):
                self.assertEqual(self.complete(line), words)

    def test_zsh_completion_loads(self):
        zsh = shutil.which("zsh")
        self.assertIsNotNone(zsh, "zsh is missing (bash scripts/test.sh installs it)")
        folder = os.path.dirname(COMPLETION)
        r = subprocess.run([zsh, "-n", os.path.join(folder, "_tarquel")], capture_output=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        # compinit finds it on fpath and binds it to the command.
        script = 'fpath=("$1" $fpath); autoload -U compinit; compinit -u -D; print -r -- "$_comps[tarquel]"'
        r = subprocess.run([zsh, "-f", "-c", script, "zsh", folder], capture_output=True, timeout=30,
                           env=dict(os.environ, HOME=self.dir))
        self.assertEqual((r.returncode, r.stdout), (0, b"_tarquel\n"), r.stderr)


if __name__ == "__main__":
    for i, a in enumerate(sys.argv):
        if a == "--completion":
            COMPLETION = os.path.abspath(sys.argv[i + 1])
            del sys.argv[i:i + 2]
            break
    test_cli.main()
