"""What encrypt_file and decrypt_file leave behind. A failed run (wrong key,
cut input, full disk, Ctrl-C) keeps the old output byte for byte and leaves
no temporary file beside it; outputs of every kind are written where the
user meant: names of up to 255 bytes, /dev/stdout inside a shell
redirection, a dangling symbolic link."""

import errno
import os
import signal
import subprocess
import sys
import time

import pytest

import oracle
import tarquel

KEY, IV = b"a secret key", oracle.IV
OLD = b"the old output, which a failed run must keep\n"
# Large enough to cross many pieces of the library's file pipeline, so a
# failure at the end comes after much of the result was written.
PLAIN = bytes(range(256)) * (3 * 4096 + 17)


def keyed(mode="cbc", strict_padding=True):
    t = tarquel.Tarquel(mode, strict_padding=strict_padding)
    t.initialise(KEY)
    return t


def child_env(**more):
    return dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p), **more)


def strict_padding_fails(plain):
    """Whether the strict rule refuses a decrypted last block."""
    p = plain[-1]
    return not 1 <= p <= 8 or plain[-p:] != bytes([p]) * p


def wrong_key(cipher, mode):
    """A key under which `cipher` fails the strict padding check, found with
    python3-cryptography (a wrong key passes it about once in 256)."""
    for n in range(1000):
        key = b"wrong key %d" % n
        if strict_padding_fails(oracle.decryptor(key, mode).update(cipher)):
            return key
    raise AssertionError("no key found")


def encrypted(mode, plain=PLAIN):
    return oracle.encryptor(KEY, mode).update(oracle.pad(plain))


def failures():
    """(id, mode, ciphertext given to decrypt_file, key, exception, message)"""
    cases = []
    for mode in oracle.MODES:
        cipher = encrypted(mode)
        cases += [
            (f"wrong key {mode}", mode, cipher, wrong_key(cipher, mode), tarquel.InputError,
             "Tarquel: Input not valid - bad padding"),
            (f"cut inside a block {mode}", mode, cipher[:-12], KEY, tarquel.InputError,
             "Tarquel: Input not valid - length not a multiple of 8"),
        ]
    # Cut at a block boundary: only the padding check can tell, so the case
    # is taken where python3-cryptography shows that it does.
    for mode in oracle.MODES:
        cut = encrypted(mode)[:-8]
        if strict_padding_fails(oracle.decryptor(KEY, mode).update(cut)):
            cases.append((f"cut at a block {mode}", mode, cut, KEY, tarquel.InputError,
                          "Tarquel: Input not valid - bad padding"))
    return cases


FAILURES = failures()


@pytest.mark.parametrize("mode, cipher, key, error, message", [c[1:] for c in FAILURES],
                         ids=[c[0] for c in FAILURES])
@pytest.mark.parametrize("old", [True, False], ids=["old output", "new output"])
def test_a_failed_decryption_keeps_the_old_output(tmp_path, mode, cipher, key, error, message, old):
    (tmp_path / "enc").write_bytes(cipher)
    out = tmp_path / "out"
    if old:
        out.write_bytes(OLD)
    t = tarquel.Tarquel(mode)
    t.initialise(key)
    with pytest.raises(error) as info:
        t.decrypt_file(tmp_path / "enc", out, iv=IV)
    assert str(info.value) == message
    assert sorted(p.name for p in tmp_path.iterdir()) == (["enc", "out"] if old else ["enc"])
    if old:
        assert out.read_bytes() == OLD


def test_a_failed_run_through_a_link_keeps_its_target(tmp_path):
    cipher = encrypted("cbc")
    (tmp_path / "enc").write_bytes(cipher)
    (tmp_path / "real").write_bytes(OLD)
    os.symlink("real", tmp_path / "link")
    os.symlink("missing", tmp_path / "dangling")
    t = tarquel.Tarquel("cbc")
    t.initialise(wrong_key(cipher, "cbc"))
    for out in ["link", "dangling"]:
        with pytest.raises(tarquel.InputError):
            t.decrypt_file(tmp_path / "enc", tmp_path / out, iv=IV)
    assert (tmp_path / "real").read_bytes() == OLD
    assert os.readlink(tmp_path / "dangling") == "missing"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["dangling", "enc", "link", "real"]


@pytest.fixture
def small_disk(tmp_path):
    """A 256 KiB tmpfs, mounted for the test."""
    if os.geteuid() != 0:
        pytest.skip("mounting a tmpfs needs root")
    mnt = tmp_path / "mnt"
    mnt.mkdir()
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", str(mnt)], capture_output=True, text=True)
    assert r.returncode == 0, f"cannot mount a tmpfs: {r.stderr.strip()}"
    try:
        yield mnt
    finally:
        subprocess.run(["umount", str(mnt)], check=True)


@pytest.mark.parametrize("encrypt", [True, False], ids=["encrypt", "decrypt"])
def test_a_full_disk_keeps_the_old_output(tmp_path, small_disk, encrypt):
    src = tmp_path / "in"
    src.write_bytes(os.urandom(1 << 20))
    out = small_disk / "notes.bf"
    out.write_bytes(OLD)
    t = keyed("ecb", strict_padding=False)
    with pytest.raises(tarquel.FileError) as info:
        (t.encrypt_file if encrypt else t.decrypt_file)(src, out)
    e = info.value
    assert (str(e), e.errno, e.filename) == ("Tarquel: Error writing output file", errno.ENOSPC, str(out))
    assert out.read_bytes() == OLD
    assert os.listdir(small_disk) == ["notes.bf"]


# The child reports "running" once the library has begun to write the
# result beside the output; the parent then sends SIGINT.
INTERRUPTED = r"""
import sys, tarquel
op, src, out = sys.argv[1:]
t = tarquel.Tarquel("ecb")
t.initialise(b"a secret key")
try:
    getattr(t, op)(src, out)
    print("returned", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""


@pytest.mark.parametrize("op", ["encrypt_file", "decrypt_file"])
@pytest.mark.parametrize("old", [True, False], ids=["old output", "new output"])
def test_ctrl_c_mid_run_keeps_the_old_output(tmp_path, op, old):
    src, out = tmp_path / "in", tmp_path / "out"
    # A sparse file far too large to finish before the signal comes: the
    # run is surely in the middle when it does.
    with open(src, "wb") as f:
        f.truncate(64 << 30)
    if old:
        out.write_bytes(OLD)
    known = {"in", "out"}
    child = subprocess.Popen([sys.executable, "-c", INTERRUPTED, op, str(src), str(out)], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=child_env())
    try:
        deadline = time.monotonic() + 60  # only against a hang
        while time.monotonic() < deadline and child.poll() is None:
            beside = [p for p in tmp_path.iterdir() if p.name not in known]
            if any(p.stat().st_size > 0 for p in beside if p.exists()):
                break
            time.sleep(0.01)
        else:
            pytest.fail("the run never began to write: " + (child.stderr.read() if child.poll() is not None else ""))
        child.send_signal(signal.SIGINT)
        stdout, stderr = child.communicate(timeout=60)
    finally:
        child.kill()
        child.wait()
    assert (child.returncode, stdout) == (0, "interrupted\n"), stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == (["in", "out"] if old else ["in"])
    if old:
        assert out.read_bytes() == OLD


@pytest.mark.parametrize("length", [241, 248, 255])
def test_output_names_up_to_the_file_system_limit(tmp_path, length):
    if os.pathconf(tmp_path, "PC_NAME_MAX") < length:
        pytest.skip("the file system takes shorter names")
    plain = os.urandom(5000)
    (tmp_path / "in").write_bytes(plain)
    enc, dec = tmp_path / ("e" * length), tmp_path / ("d" * length)
    dec.write_bytes(OLD)
    t = keyed()
    t.encrypt_file(tmp_path / "in", enc, iv=IV)
    assert enc.read_bytes() == encrypted("cbc", plain)
    t.encrypt_file(tmp_path / "in", enc, iv=b"other iv")  # replaces a file of such a name
    assert enc.read_bytes() == oracle.encryptor(KEY, "cbc", b"other iv").update(oracle.pad(plain))
    t.decrypt_file(enc, dec, iv=b"other iv")
    assert dec.read_bytes() == plain
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted([enc.name, dec.name, "in"])


# The shell opens the file once and hands it to every command of the group:
# the call writes through the descriptor it inherited, never renames over
# the file behind it.
IN_SHELL = "import sys, tarquel\nt = tarquel.Tarquel()\nt.initialise(b'a secret key')\n" \
           "getattr(t, sys.argv[1])(sys.argv[2], sys.argv[3], iv=b'8 bytes!')\n"
SHELL_CASES = [
    # (id, output name, redirection, old content of the file)
    ("stdout in a group", "/dev/stdout", "> grp.txt", b""),
    ("fd 1 in a group", "/dev/fd/1", "> grp.txt", b""),
    ("stderr in a group", "/dev/stderr", "2> grp.txt", b""),
    ("stdout appended", "/dev/stdout", ">> grp.txt", b"an old line of the log\n"),
]


@pytest.mark.parametrize("name, redirect, before", [c[1:] for c in SHELL_CASES], ids=[c[0] for c in SHELL_CASES])
@pytest.mark.parametrize("op", ["encrypt_file", "decrypt_file"])
def test_standard_streams_by_name_are_written_through(tmp_path, name, redirect, before, op):
    plain = os.urandom(9000)
    cipher = encrypted("cbc", plain)
    (tmp_path / "in").write_bytes(plain if op == "encrypt_file" else cipher)
    (tmp_path / "grp.txt").write_bytes(before)
    echo = "echo header >&2; " if redirect.startswith("2") else "echo header; "
    script = '{ ' + echo + '"$PY" -c "$CODE" "$OP" in "$OUT" || exit 1; echo footer' + \
             (" >&2" if redirect.startswith("2") else "") + "; } " + redirect
    r = subprocess.run(["sh", "-c", script], cwd=tmp_path, capture_output=True,
                       env=child_env(PY=sys.executable, CODE=IN_SHELL, OP=op, OUT=name))
    assert r.returncode == 0, r.stderr.decode()
    result = cipher if op == "encrypt_file" else plain
    assert (tmp_path / "grp.txt").read_bytes() == before + b"header\n" + result + b"footer\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["grp.txt", "in"]


@pytest.mark.parametrize("target", ["relative", "absolute", "in a folder"])
def test_a_dangling_link_output_creates_its_target(tmp_path, target):
    plain = os.urandom(3000)
    (tmp_path / "in").write_bytes(plain)
    (tmp_path / "sub").mkdir()
    real = {"relative": tmp_path / "real", "absolute": tmp_path / "real", "in a folder": tmp_path / "sub" / "real"}
    pointed = {"relative": "real", "absolute": str(tmp_path / "real"), "in a folder": "sub/real"}[target]
    os.symlink(pointed, tmp_path / "link")
    keyed().encrypt_file(tmp_path / "in", tmp_path / "link", iv=IV)
    assert os.readlink(tmp_path / "link") == pointed
    assert real[target].read_bytes() == encrypted("cbc", plain)
    listed = sorted(str(p.relative_to(tmp_path)) for p in tmp_path.rglob("*"))
    assert listed == sorted(["in", "link", "sub"] + [str(real[target].relative_to(tmp_path))])


# A thread of the same process feeds the FIFO the call reads: more than a
# pipe holds, so the call must let the thread run while it works.
FED = r"""
import sys, threading, tarquel
fifo, out = sys.argv[1:]
piece = bytes(range(256)) * 256
def feed():
    with open(fifo, "wb") as f:
        for _ in range(64):
            f.write(piece)
feeder = threading.Thread(target=feed)
feeder.start()
t = tarquel.Tarquel("ecb")
t.initialise(b"a secret key")
t.encrypt_file(fifo, out)
feeder.join()
"""


def test_the_interpreter_lock_is_free_while_a_file_runs(tmp_path):
    fifo, out = tmp_path / "fifo", tmp_path / "out"
    os.mkfifo(fifo)
    r = subprocess.run([sys.executable, "-c", FED, str(fifo), str(out)], capture_output=True, text=True,
                       env=child_env(), timeout=120)
    assert r.returncode == 0, r.stderr
    assert out.read_bytes() == oracle.encryptor(KEY, "ecb").update(oracle.pad(bytes(range(256)) * 256 * 64))
