#!/usr/bin/env python3
"""The tarquel tool built for Windows (tarquel.exe), driven from Linux under
wine64: the tool's own end-to-end suites (cli/tests), less the tests that
cannot run there, each named below with the reason, and the pieces that are
Windows' own: the console prompt, Ctrl-C, UTF-8 names and environment.

    test_tool.py --tarquel WRAPPER [--openssl PATH] [unittest options]

WRAPPER runs tarquel.exe under wine64 with its arguments, by exec, so that a
signal sent to it reaches wine, which turns SIGINT into Ctrl-C.
"""
import argparse
import errno
import os
import pty
import re
import select
import signal
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "cli", "tests"))

import test_cli  # noqa: E402
import test_cli_csv  # noqa: E402
import test_cli_faults  # noqa: E402
import test_cli_habits  # noqa: E402
import test_cli_lines  # noqa: E402
import test_cli_outputs  # noqa: E402
from test_cli import IV, IV_HEX, KEY, KEY_HEX, Case, openssl, sample  # noqa: E402

SUITES = [test_cli, test_cli_lines, test_cli_csv, test_cli_outputs, test_cli_faults, test_cli_habits]

# The tests of cli/tests that do not run under wine, and why.
NOT_UNDER_WINE = {
    # No /dev/tty and no POSIX terminal: the console prompt is tested below.
    "test_cli.KeysAndIVs.test_prompt_without_echo": "asks on /dev/tty; Windows asks on the console (tested below)",
    "test_cli_habits.Habits.test_prompt_on_the_terminal_with_a_pipe_on_standard_input": "/dev/tty, as above",
    "test_cli_habits.Habits.test_prompt_keys_that_differ_fail_and_write_nothing": "/dev/tty, as above",
    "test_cli_habits.Habits.test_missing_iv_is_named_before_the_prompt": "/dev/tty, as above",
    "test_cli_habits.Habits.test_raw_ciphertext_kept_off_a_terminal": "a POSIX terminal made by the test; the "
    "console version runs below",
    "test_cli_habits.Habits.test_bash_completion": "bash and zsh completion are not installed on Windows",
    "test_cli_habits.Habits.test_zsh_completion_loads": "bash and zsh completion are not installed on Windows",
    # POSIX signals and process state: Ctrl-C is tested below. SIGTERM and
    # SIGHUP end a wine process at once, as TerminateProcess does on Windows.
    "test_cli_outputs.Outputs.test_signal_in_the_middle": "SIGTERM and SIGHUP; Ctrl-C is tested below",
    "test_cli_outputs.Outputs.test_closed_standard_descriptors": "wine starts a program whose descriptors 0-2 "
    "are closed with handles of its own, not with none",
    "test_cli_faults.Faults.test_running_tool_dumps_no_core": "core dumps and /proc/PID are POSIX's",
    # POSIX permission bits, owners and file kinds.
    "test_cli_outputs.Outputs.test_success_replaces_the_file_and_keeps_its_permission_bits": "POSIX permission "
    "bits; a Windows replacement takes the folder's permissions",
    "test_cli_outputs.Outputs.test_unreadable_inputs_say_why": "runs the tool as another user, to whom wine "
    "refuses the wine prefix",
    # A standard handle that wine makes of a file opened by the shell has no
    # file identity (GetFileInformationByHandle fails on it), so standard
    # output is not known to be the input; a Windows handle has one.
    "test_cli.Files.test_file_errors": "wine's standard handles have no file identity",
    "test_cli_outputs.Outputs.test_key_or_iv_file_as_output_is_refused": "wine's standard handles have no file "
    "identity",
}

WRAPPER = None


def wine_pid_alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False


class Windows(Case):
    """What the Windows tool does in its own way."""

    def test_utf8_names_arguments_and_environment(self):
        # Names beyond any ANSI code page, and a key text given on the
        # command line and in the environment: the same bytes as on Linux.
        data = sample(5000)
        src = self.path("donn\u00e9es-\u0444\u0430\u0439\u043b-\u6587\u5b57.txt", data)
        dst = os.path.join(self.dir, "\u043a\u043b\u044e\u0447-\u00e9t\u00e9.bf")
        key_text = "cl\u00e9 \u0441\u0435\u043a\u0440\u0435!"
        key_hex = key_text.encode().hex()
        self.assertEqual(len(key_text.encode()), 16)  # as openssl enc -K takes a key
        self.run_tool(["encrypt", "--key-text", key_text] + IV + ["-i", src, "-o", dst])
        self.assertEqual(self.read(dst), openssl("cbc", data, key=key_hex))
        env = dict(os.environ, TARQUEL_TEST_KEY=key_text)
        r = self.run_tool(["decrypt", "--key-env", "TARQUEL_TEST_KEY"] + IV + ["-i", dst], env=env)
        self.assertEqual(r.stdout, data)
        r = self.run_tool(["decrypt", "--key", key_hex] + IV + ["-i", dst, "-o", "-"])
        self.assertEqual(r.stdout, data)
        # A missing name is named as it was given.
        gone = os.path.join(self.dir, "\u00e5-missing")
        self.fails(["encrypt"] + KEY + IV + ["-i", gone, "-o", dst],
                   test_cli.named(gone, "Tarquel: Input file not found", errno.ENOENT))
        self.assertEqual(self.read(dst), openssl("cbc", data, key=key_hex))

    def test_ctrl_c_removes_the_temporary_output(self):
        # The tool waits for the rest of its input; Ctrl-C (SIGINT, which
        # wine hands to the console handler) must leave the old output as it
        # was and no temporary file beside it.
        old = b"the only copy\r\n" * 50
        dst = self.path("out.bf", old)
        p = subprocess.Popen([WRAPPER, "encrypt"] + KEY + IV + ["-o", dst], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        try:
            p.stdin.write(sample(100000))
            p.stdin.flush()
            deadline = time.monotonic() + 60
            while not [n for n in os.listdir(self.dir) if ".tarquel-" in n]:
                self.assertIsNone(p.poll(), p.stderr.read() if p.poll() is not None else "")
                self.assertLess(time.monotonic(), deadline, "no temporary output appeared")
                time.sleep(0.05)
            # The temporary file holds what was written so far.
            time.sleep(0.5)
            os.kill(p.pid, signal.SIGINT)
            status = p.wait(timeout=60)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            for f in (p.stdin, p.stdout, p.stderr):
                f.close()
        # STATUS_CONTROL_C_EXIT (0xC000013A), of which wine gives the low byte.
        self.assertEqual(status, 0xC000013A & 0xFF)
        self.assertEqual(sorted(os.listdir(self.dir)), ["out.bf"])
        self.assertEqual(self.read(dst), old)

    def on_console(self, args, typed=None):
        """Runs the tool with a pseudo-terminal as wine's console; types
        `typed` after the key question. Returns the status and what the
        console showed."""
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(WRAPPER, [WRAPPER] + args)
        seen = b""

        def shown():
            # The console draws each character between escape sequences.
            return re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", seen)

        def read_for(seconds, until=None):
            nonlocal seen
            end = time.monotonic() + seconds
            while time.monotonic() < end and not (until and until in shown()):
                ready, _, _ = select.select([fd], [], [], 0.1)
                if ready:
                    try:
                        seen += os.read(fd, 4096)
                    except OSError:
                        return

        status = None
        try:
            if typed is not None:
                read_for(60, until=b"Key text:")
                self.assertIn(b"Key text:", shown())
                # Typed as a person types, after the question: wine's console
                # takes the terminal over from its line discipline only when
                # the tool starts to read, and what comes before that is
                # echoed by the line discipline.
                time.sleep(1)
                os.write(fd, typed.encode() + b"\r")
            deadline = time.monotonic() + 60
            while status is None and time.monotonic() < deadline:
                read_for(0.1)
                done, raw = os.waitpid(pid, os.WNOHANG)
                status = os.waitstatus_to_exitcode(raw) if done else None
            read_for(0.2)
        finally:
            if status is None:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
            os.close(fd)
        return status, shown()

    def test_prompt_on_the_console_without_echo(self):
        data = sample(777)
        key = "typed key \u00e9 123"  # 16 bytes, as openssl enc -K takes a key
        src = self.path("c", openssl("cbc", data, key=key.encode().hex()))
        dst = os.path.join(self.dir, "plain")
        status, screen = self.on_console(["decrypt"] + IV + ["-i", src, "-o", dst], typed=key)
        self.assertEqual(status, 0, screen)
        self.assertEqual(self.read(dst), data)
        self.assertNotIn(b"typed key", screen)

    def test_raw_ciphertext_kept_off_the_console(self):
        src = self.path("in", sample(100))
        status, screen = self.on_console(["encrypt"] + KEY + IV + ["-i", src])
        self.assertEqual(status, 1, screen)
        # The console wraps the message at its width.
        self.assertIn(b"standard output is a terminal: raw ciphertext is not written there", screen)
        self.assertEqual(self.on_console(["encrypt", "--force"] + KEY + IV + ["-i", src])[0], 0)

    def test_missing_iv_is_named_before_the_prompt(self):
        status, screen = self.on_console(["encrypt", "-m", "cbc", "-o", os.path.join(self.dir, "out")])
        self.assertEqual(status, 1, screen)
        self.assertIn(b"Tarquel: IV not set", screen)
        self.assertNotIn(b"Key text:", screen)
        self.assertEqual(os.listdir(self.dir), [])


def load(loader, names):
    suite = unittest.TestSuite()
    for module in SUITES:
        for test in iter_tests(loader.loadTestsFromModule(module)):
            # A module that imports another's test class loads it again.
            if test.id() in names:
                continue
            if test.id() not in NOT_UNDER_WINE:
                suite.addTest(test)
            names.add(test.id())
    suite.addTests(loader.loadTestsFromTestCase(Windows))
    return suite


def iter_tests(suite):
    for t in suite:
        if isinstance(t, unittest.TestSuite):
            yield from iter_tests(t)
        else:
            yield t


# Under wine the loader now and then ends a run with status 1 before the
# program has started: nothing on standard output or standard error. The
# tool never ends with status 1 without a message on standard error, so such
# a run is the emulator's, not the tool's: it is run again (at most twice,
# with standard input where it stood) and the retry said on standard error.
_real_run = subprocess.run


def _run_past_wine_start_failures(args, *posargs, **kw):
    if not (isinstance(args, (list, tuple)) and args and args[0] == WRAPPER):
        return _real_run(args, *posargs, **kw)
    stdin = kw.get("stdin")
    start = stdin.tell() if hasattr(stdin, "tell") and hasattr(stdin, "seekable") and stdin.seekable() else None
    for attempt in range(3):
        r = _real_run(args, *posargs, **kw)
        if not (r.returncode == 1 and r.stderr == b"" and not r.stdout) or attempt == 2:
            return r
        print("wine: run again after a start that ended with status 1 and no output: %s" % args[1:2],
              file=sys.stderr)
        if start is not None:
            stdin.seek(start)
    return r


subprocess.run = _run_past_wine_start_failures


def main():
    global WRAPPER
    parser = argparse.ArgumentParser()
    parser.add_argument("--tarquel", required=True)
    parser.add_argument("--openssl", default="openssl")
    parser.add_argument("only", nargs="*", help="run only the tests whose names hold one of these")
    args = parser.parse_args()
    WRAPPER = os.path.abspath(args.tarquel)
    test_cli.TARQUEL = WRAPPER
    test_cli.OPENSSL = args.openssl
    names = set()
    suite = load(unittest.defaultTestLoader, names)
    if args.only:
        suite = unittest.TestSuite(t for t in iter_tests(suite) if any(w in t.id() for w in args.only))
    # A name above that no longer matches a test is a mistake here.
    unknown = sorted(set(NOT_UNDER_WINE) - names)
    if unknown:
        print("not a test of cli/tests: " + ", ".join(unknown), file=sys.stderr)
        return 1
    for name, why in sorted(NOT_UNDER_WINE.items()):
        print("not under wine: %s: %s" % (name, why))
    result = unittest.TextTestRunner(verbosity=1).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
