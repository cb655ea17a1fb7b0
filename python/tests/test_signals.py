"""Ctrl-C: SIGINT sent to a process inside a long file, stream or bulk call
ends the call with KeyboardInterrupt, raised inside it (not only once it
returned), and leaves no partial output behind.

The child reports "ready" from a profile hook as the call starts; the hook
also sees whether the call returned ("c_return") or raised ("c_exception"),
which tells an interruption inside the call from one after it."""

import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

CHILD = r"""
import io, os, sys, tarquel
name = sys.argv[1]
events = []
def hook(frame, event, arg):
    if event.startswith("c_") and getattr(arg, "__name__", "") == name:
        events.append(event)
        if event == "c_call" and len(events) == 1:
            print("ready", flush=True)
t = tarquel.Tarquel("ecb")
t.initialise(b"a secret key")
class Endless(io.RawIOBase):
    def readable(self): return True
    def readinto(self, b):
        b[:] = bytes(len(b))
        return len(b)
sys.setprofile(hook)
try:
    CALL
    sys.setprofile(None)
    print("returned", events, flush=True)
except KeyboardInterrupt:
    sys.setprofile(None)
    print("interrupted", events[-2:], flush=True)
"""

CASES = [
    # (id, the call, the function whose start and end are watched)
    ("bulk encrypt", "t.encrypt_strings([b'12345678'] * 3_000_000)", "encrypt_strings"),
    ("bulk decrypt", "t.decrypt_strings(['zzzzzzzzzzz'] * 3_000_000, errors='none')", "decrypt_strings"),
    ("endless device", "t.encrypt_file('/dev/zero', '/dev/null')", "encrypt_file"),
    ("FIFO with no writer", "t.encrypt_file(os.environ['FIFO'], os.environ['OUT'])", "encrypt_file"),
    ("FIFO with no reader", "t.encrypt_file(os.environ['IN'], os.environ['FIFO'])", "encrypt_file"),
    ("endless pipe object", "t.encrypt_stream(Endless(), io.BytesIO())", "encrypt_pipe"),
    ("pipe with no writer", "r, w = os.pipe(); t.decrypt_stream(open(r, 'rb'), io.BytesIO())", "decrypt_pipe"),
]

# Calls that run Python code while they wait: see the assertion below.
RACY = {"encrypt_pipe"}


@pytest.mark.parametrize("call, name", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_sigint_interrupts_the_call(tmp_path, call, name):
    fifo, out, src = tmp_path / "fifo", tmp_path / "out", tmp_path / "in"
    os.mkfifo(fifo)
    src.write_bytes(b"plain")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p), FIFO=str(fifo), OUT=str(out),
               IN=str(src))
    code = CHILD.replace("CALL", textwrap.dedent(call))
    child = subprocess.Popen([sys.executable, "-c", code, name], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=env, cwd=tmp_path)
    try:
        assert child.stdout.readline() == "ready\n", child.stderr.read()
        # Lets the hook return first: a signal handled inside the hook would
        # end the hook, not the call.
        time.sleep(0.05)
        child.send_signal(signal.SIGINT)
        stdout, stderr = child.communicate(timeout=60)
    finally:
        child.kill()
        child.wait()
    assert child.returncode == 0, stderr
    if name in RACY:
        # Python code runs inside this call (the object's readinto), and
        # the signal may land there or in the hook itself; the call cannot
        # end on its own, so an interruption is all there is to see.
        assert stdout.startswith("interrupted "), stdout
    else:
        assert stdout == "interrupted ['c_call', 'c_exception']\n"
    assert not out.exists()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["fifo", "in"]  # no temporary file left
