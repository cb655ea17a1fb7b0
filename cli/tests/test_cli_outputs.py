#!/usr/bin/env python3
"""What the tarquel tool leaves behind when a run fails or is stopped: the
old output untouched, no temporary file, a full output or none; and what it
says: the path and the system's reason.

    test_cli_outputs.py --tarquel PATH [--openssl PATH] [unittest options]
"""
import errno
import os
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

import test_cli
from test_cli import IV, IV_HEX, KEY, KEY_HEX, Case, named, openssl, sample

OLD = b"the only copy of something valuable\n" * 100
WRONG_KEY = ["--key", "00" * 16]


def reap(p):
    """Ends a run the test started, whatever state it is in."""
    p.kill()
    p.wait()
    for f in (p.stdin, p.stdout, p.stderr):
        if f:
            f.close()


def wait_for(condition, what, p=None):
    """Polls `condition` until it holds; fails if the tool ends first or
    after a minute (a guard against a hang, not a timing check)."""
    deadline = time.monotonic() + 60
    while not condition():
        if p is not None and p.poll() is not None:
            raise AssertionError("the tool ended before %s: %r" % (what, p.stderr.read()))
        if time.monotonic() > deadline:
            raise AssertionError("never saw " + what)
        time.sleep(0.01)


class Outputs(Case):
    def setUp(self):
        super().setUp()
        self.out = self.path("out", OLD)
        os.chmod(self.out, 0o640)

    def assert_old_output_kept(self, *others):
        """The old output as it was, and nothing else but `others` in the folder."""
        self.assertEqual(self.read(self.out), OLD)
        self.assertEqual(stat.S_IMODE(os.stat(self.out).st_mode), 0o640)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(["out"] + list(others)))

    def test_failed_decryption_keeps_the_old_output(self):
        data = sample(100000)
        cipher = openssl("cbc", data)
        src = self.path("in.bf", cipher)
        bad_padding = "Tarquel: Input not valid - bad padding"
        not8 = "Tarquel: Input not valid - length not a multiple of 8"
        cases = [
            # how, key, input file or piped data, message
            ("wrong key, file", WRONG_KEY, src, named(src, bad_padding)),
            ("wrong key, pipe", WRONG_KEY, cipher, named("standard input", bad_padding)),
            ("cut at 98304 through a pipe", KEY, cipher[:98304], named("standard input", bad_padding)),
            ("cut at 5000 through a pipe", KEY, cipher[:5000], named("standard input", bad_padding)),
            ("cut at 4099 through a pipe", KEY, cipher[:4099], named("standard input", not8)),
        ]
        for how, key, source, message in cases:
            with self.subTest(how=how):
                args = ["decrypt"] + key + IV + ["-o", self.out]
                if isinstance(source, str):
                    self.fails(args + ["-i", source], message)
                else:
                    self.fails(args, message, input=source)
                self.assert_old_output_kept("in.bf")

    def test_lax_padding_restores_the_component_rule(self):
        # The last byte counts 2, but the byte before it is not 2.
        cipher = subprocess.run([test_cli.OPENSSL, "enc", "-bf-ecb", "-K", KEY_HEX, "-nopad", "-provider", "legacy",
                                 "-provider", "default"], input=b"1234567\x02", capture_output=True,
                                check=True).stdout
        src = self.path("in.bf", cipher)
        self.fails(["decrypt", "-m", "ecb"] + KEY + ["-i", src, "-o", self.out],
                   named(src, "Tarquel: Input not valid - bad padding"))
        self.assert_old_output_kept("in.bf")
        self.run_tool(["decrypt", "-m", "ecb", "--lax-padding"] + KEY + ["-i", src, "-o", self.out])
        self.assertEqual(self.read(self.out), b"123456")
        r = self.run_tool(["decrypt", "-m", "ecb", "--lax-padding"] + KEY, input=cipher)
        self.assertEqual(r.stdout, b"123456")

    def test_success_replaces_the_file_and_keeps_its_permission_bits(self):
        data = sample(9000)
        src = self.path("in", data)
        os.symlink("out", self.path("link"))
        for how, args in [("file", ["-i", src]), ("pipe", [])]:
            for target in ["out", "link"]:
                with self.subTest(how=how, target=target):
                    with open(self.out, "wb") as f:
                        f.write(OLD)
                    self.run_tool(["encrypt"] + KEY + IV + args + ["-o", self.path(target)], input=data)
                    self.assertEqual(self.read(self.out), openssl("cbc", data))
                    self.assertEqual(stat.S_IMODE(os.stat(self.out).st_mode), 0o640)
                    self.assertTrue(os.path.islink(self.path("link")))
                    self.assertEqual(sorted(os.listdir(self.dir)), ["in", "link", "out"])
        # A new file gets the usual bits: 0666 less the umask.
        mask = os.umask(0o027)
        try:
            self.run_tool(["encrypt"] + KEY + IV + ["-i", src, "-o", self.path("new")])
        finally:
            os.umask(mask)
        self.assertEqual(stat.S_IMODE(os.stat(self.path("new")).st_mode), 0o640)

    def start_piped_run(self, command="encrypt", extra=()):
        return subprocess.Popen([test_cli.TARQUEL, command] + KEY + IV + ["-o", self.out] + list(extra),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def temp_files(self):
        return [n for n in os.listdir(self.dir) if n != "out"]

    def test_signal_in_the_middle(self):
        for sig in [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGKILL]:
            with self.subTest(signal=sig.name):
                p = self.start_piped_run()
                try:
                    # Half the data in: the run is under way, its temporary
                    # file holding part of the result.
                    p.stdin.write(sample(1 << 20))
                    p.stdin.flush()
                    wait_for(lambda: any(os.path.getsize(self.path(n)) > 0 for n in self.temp_files()),
                             "a temporary file with data", p)
                    p.send_signal(sig)
                    self.assertEqual(p.wait(timeout=60), -sig)
                finally:
                    reap(p)
                if sig == signal.SIGKILL:
                    # Nothing can remove the temporary file then; the old
                    # output stands all the same.
                    for name in self.temp_files():
                        self.assertTrue(name.startswith(".out.tarquel-"), name)
                        os.unlink(self.path(name))
                self.assert_old_output_kept()

    def test_two_runs_writing_one_output(self):
        # Both runs have their output open at once; each leaves a complete
        # file, and the last one to finish wins.
        a, b = sample(300000), sample(200000)[::-1]
        p, q = self.start_piped_run(), self.start_piped_run()
        try:
            for proc, data in [(p, a[:150000]), (q, b[:100000])]:
                proc.stdin.write(data)
                proc.stdin.flush()
            wait_for(lambda: len(self.temp_files()) == 2, "two temporary files")
            q.stdin.write(b[100000:])
            q.stdin.close()
            self.assertEqual(q.wait(timeout=60), 0, q.stderr.read())
            self.assertEqual(self.read(self.out), openssl("cbc", b))
            p.stdin.write(a[150000:])
            p.stdin.close()
            self.assertEqual(p.wait(timeout=60), 0, p.stderr.read())
            self.assertEqual(self.read(self.out), openssl("cbc", a))
        finally:
            reap(p)
            reap(q)
        self.assertEqual(os.listdir(self.dir), ["out"])

    def test_key_or_iv_file_as_output_is_refused(self):
        key = self.path("key", KEY_HEX.encode() + b"\n")
        iv = self.path("iv", IV_HEX.encode() + b"\n")
        os.symlink(key, self.path("key-symlink"))
        os.link(iv, self.path("iv-hardlink"))
        src = self.path("in", b"data")
        sources = ["--key-text", KEY_HEX, "--iv-file", iv]
        for target, option, args in [("key", "--key-file", ["--key-file", key] + IV),
                                     ("key-symlink", "--key-file", ["--key-file", key] + IV),
                                     ("iv", "--iv-file", sources),
                                     ("iv-hardlink", "--iv-file", sources)]:
            for command in ["encrypt", "decrypt"]:
                with self.subTest(target=target, command=command):
                    out = self.path(target)
                    self.fails([command] + args + ["-i", src, "-o", out],
                               "tarquel: %s: refused as output: it is the %s file" % (out, option))
                    self.assertEqual(self.read(key), KEY_HEX.encode() + b"\n")
                    self.assertEqual(self.read(iv), IV_HEX.encode() + b"\n")
        # Standard output appending to the key file.
        for command in [["encrypt", "-i", src], ["encrypt-string", "x"], ["mac", "-i", src]]:
            with self.subTest(command=command[0], stdout="key file"):
                with open(key, "ab") as f:
                    r = subprocess.run([test_cli.TARQUEL] + command + ["--key-file", key] + IV, stdout=f,
                                       stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=60)
                self.assertEqual((r.returncode, r.stderr),
                                 (1, b"tarquel: standard output: refused as output: it is the --key-file file\n"))
                self.assertEqual(self.read(key), KEY_HEX.encode() + b"\n")

    def test_closed_standard_descriptors(self):
        # Started with standard error closed, the tool would have its output
        # file as descriptor 2 and draw the progress line into it.
        data = sample(300000)
        src = self.path("in", data)
        key = self.path("key", bytes.fromhex(KEY_HEX))
        want = openssl("cbc", data)
        for closed, how in [((2,), "pipe"), ((1, 2), "pipe"), ((0, 2), "file"), ((0, 1, 2), "file")]:
            with self.subTest(closed=closed, how=how):
                os.unlink(self.out)
                args = ["encrypt", "--progress", "--key-file", key] + IV + ["-o", self.out]
                r = subprocess.run([test_cli.TARQUEL] + args + (["-i", src] if how == "file" else []),
                                   input=data if how == "pipe" else None, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, preexec_fn=lambda: [os.close(fd) for fd in closed],
                                   timeout=60)
                self.assertEqual(r.returncode, 0)
                self.assertEqual(self.read(self.out), want)
        # A closed standard input reads as empty.
        r = subprocess.run([test_cli.TARQUEL, "encrypt"] + KEY + IV, preexec_fn=lambda: os.close(0),
                           capture_output=True, timeout=60)
        self.assertEqual((r.returncode, r.stdout), (0, openssl("cbc", b"")))

    def test_input_changing_size_while_read(self):
        size = 1 << 20
        for change in ["cut", "grown"]:
            with self.subTest(change=change):
                src = self.path("in", sample(size))
                # The tool writes to a pipe nobody reads yet: it stops once
                # the pipe is full, having read a little of the input.
                p = subprocess.Popen([test_cli.TARQUEL, "encrypt"] + KEY + IV + ["-i", src],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                fds = "/proc/%d/fd" % p.pid

                def reading():
                    for fd in os.listdir(fds):
                        try:
                            if os.readlink(os.path.join(fds, fd)) == src:
                                with open("/proc/%d/fdinfo/%s" % (p.pid, fd)) as f:
                                    return int(f.readline().split()[1]) > 0
                        except OSError:
                            pass
                    return False

                try:
                    wait_for(reading, "the input being read", p)
                    with open(src, "r+b") as f:
                        if change == "cut":
                            f.truncate(size // 2)
                        else:
                            f.seek(0, os.SEEK_END)
                            f.write(sample(1000))
                    out, err = p.communicate(timeout=60)
                finally:
                    reap(p)
                self.assertEqual(p.returncode, 1, err)
                self.assertEqual(err.decode(), "tarquel: %s: Tarquel: Input changed size while it was read\n" % src)

    def test_standard_input_read_in_part_before(self):
        # Not a change of size: the run starts where the descriptor stands.
        data = sample(10000)
        src = self.path("in", data)
        with open(src, "rb") as f:
            f.seek(1000)
            r = self.run_tool(["encrypt"] + KEY + IV, stdin=f)
        self.assertEqual(r.stdout, openssl("cbc", data[1000:]))

    def test_unreadable_inputs_say_why(self):
        root = os.open("/", os.O_RDONLY)
        try:
            self.fails(["encrypt"] + KEY + IV, "tarquel: standard input: cannot be read (%s)"
                       % os.strerror(errno.EISDIR), stdin=root)
        finally:
            os.close(root)
        if os.geteuid() == 0:
            # Root reads every file: the run goes on as someone else.
            os.chmod(self.dir, 0o755)
            src = self.path("locked", b"data")
            os.chmod(src, 0)
            # A copy of the tool where that user may run it: the build folder
            # may be one only root can enter (a clone in /root, say).
            tool = os.path.join(self.dir, "tarquel")
            shutil.copy(test_cli.TARQUEL, tool)
            os.chmod(tool, 0o755)
            r = subprocess.run([tool, "encrypt"] + KEY + IV + ["-i", src], capture_output=True,
                               preexec_fn=lambda: os.setuid(65534), timeout=60)
            self.assertEqual((r.returncode, r.stderr.decode()),
                             (1, "tarquel: %s: cannot be read (%s)\n" % (src, os.strerror(errno.EACCES))))


class FullDisk(Case):
    """A small tmpfs, full before the run ends."""

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root")
        self.mnt = self.path("mnt")
        os.mkdir(self.mnt)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", self.mnt], capture_output=True)
        self.assertEqual(r.returncode, 0, "cannot mount a tmpfs: %s" % r.stderr.decode().strip())

    def tearDown(self):
        subprocess.run(["umount", self.mnt], check=True)
        super().tearDown()

    def test_full_disk_keeps_the_old_output(self):
        data = sample(1 << 20)
        src = self.path("in", data)
        out = os.path.join(self.mnt, "notes.bf")
        with open(out, "wb") as f:
            f.write(OLD)
        message = named(out, "Tarquel: Error writing output file", errno.ENOSPC)
        for how, args, stdin in [("file", ["-i", src], None), ("pipe", [], data)]:
            for command in ["encrypt", "decrypt"]:
                with self.subTest(how=how, command=command):
                    if command == "decrypt":
                        args = ["--lax-padding", "-m", "ecb"] + (["-i", src] if how == "file" else [])
                    self.fails([command] + KEY + IV + args + ["-o", out], message, input=stdin or b"")
                    self.assertEqual(self.read(out), OLD)
                    self.assertEqual(os.listdir(self.mnt), ["notes.bf"])


if __name__ == "__main__":
    test_cli.main()
