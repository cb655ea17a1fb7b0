#!/usr/bin/env python3
"""Faults injected into the tarquel tool: a pipe that hands over one byte at
a time, an output that is the input through a link, an input the system
refuses to read, and the memory of a running tool kept out of core dumps.

    test_cli_faults.py --tarquel PATH [--openssl PATH] [unittest options]
"""
import errno
import fcntl
import os
import struct
import subprocess
import termios
import unittest

import test_cli
from test_cli import IV, KEY, Case, openssl, sample


def pending(fd):
    """Bytes waiting in a pipe."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


class Faults(Case):
    def test_pipe_hands_over_one_byte_at_a_time(self):
        data = sample(9000)
        for command, mode, src, want in [("encrypt", "cbc", data, openssl("cbc", data)),
                                         ("decrypt", "cfb", openssl("cfb", data), data)]:
            with self.subTest(command=command):
                r, w = os.pipe()
                p = subprocess.Popen([test_cli.TARQUEL, command, "-m", mode] + KEY + IV, stdin=r,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                # Each byte goes in only once the tool has taken the one
                # before, so that every read it makes returns one byte.
                for i in range(len(src)):
                    os.write(w, src[i:i + 1])
                    while pending(r) and p.poll() is None:
                        os.sched_yield()
                os.close(w)
                out, err = p.communicate(timeout=120)
                os.close(r)
                result = subprocess.CompletedProcess(p.args, p.returncode, out, err)
                self.check_no_secret(result)
                self.assertEqual(p.returncode, 0, err)
                self.assertEqual(out, want)

    def test_output_that_is_the_input_through_a_link(self):
        data = b"precious data..."  # whole blocks: decrypt reaches the output check
        src = self.path("in", data)
        os.symlink(src, self.path("symlink"))
        os.link(src, self.path("hardlink"))
        for link in ["symlink", "hardlink"]:
            for args in [["-i", src, "-o", self.path(link)], ["-i", self.path(link), "-o", src]]:
                for command in ["encrypt", "decrypt"]:
                    with self.subTest(link=link, args=args, command=command):
                        self.fails([command, "-m", "ecb"] + KEY + args,
                                   "tarquel: %s: Tarquel: Input and output file are the same" % args[3])
                        self.assertEqual(self.read(src), data)

    def test_input_that_cannot_be_read(self):
        # A directory opens like a file but holds no data: refused before
        # the output is touched.
        out = self.path("out", b"kept")
        for command in ["encrypt", "decrypt", "mac"]:
            with self.subTest(command=command):
                args = [command] + KEY + IV + ["-i", self.dir] + (["-o", out] if command != "mac" else [])
                self.fails(args, "tarquel: %s: cannot be read (%s)" % (self.dir, os.strerror(errno.EISDIR)))
                self.assertEqual(self.read(out), b"kept")
        if os.geteuid() == 0:
            # /proc/self/mem opens, but its first page cannot be read. (Others
            # than root may not open it at all once the tool is undumpable.)
            self.fails(["encrypt", "-m", "ecb"] + KEY + ["-i", "/proc/self/mem", "-o", self.path("mem")],
                       "tarquel: /proc/self/mem: " + os.strerror(errno.EIO))
        else:  # root reads it all the same
            src = self.path("locked", b"data")
            os.chmod(src, 0)
            self.fails(["encrypt", "-m", "ecb"] + KEY + ["-i", src, "-o", self.path("never")],
                       "tarquel: %s: cannot be read (%s)" % (src, os.strerror(errno.EACCES)))
            self.assertFalse(os.path.exists(self.path("never")))

    def test_running_tool_dumps_no_core(self):
        r, w = os.pipe()
        p = subprocess.Popen([test_cli.TARQUEL, "encrypt"] + KEY + IV, stdin=r, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        os.close(r)
        try:
            # The tool holds the key and waits for its input; its core limit
            # is lowered before anything else.
            limit = None
            while limit != ["0", "0"] and p.poll() is None:
                with open("/proc/%d/limits" % p.pid) as f:
                    line = next(l for l in f if l.startswith("Max core file size"))
                limit = line.split()[4:6]
                os.sched_yield()
            self.assertEqual(limit, ["0", "0"])
            if os.geteuid() != 0:
                # The files of a process that cannot be dumped belong to root.
                self.assertEqual(os.stat("/proc/%d/environ" % p.pid).st_uid, 0)
        finally:
            os.close(w)
            out, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 0, err)
        self.assertEqual(out, openssl("cbc", b""))


if __name__ == "__main__":
    test_cli.main()
