"""tarquel.identify: values written by python3-cryptography's Blowfish in
every mode, form and IV convention are traced back to how they were
written; another key fits nothing; the arguments are checked."""

import base64
import os
import random
import re
import subprocess
import sys

import pytest

import oracle
import tarquel

KEY = b"legacy key 2009"
IVS = [b"8 bytes!", "an IV text longer than a block"]
# How the old program loaded its IV, and the index identify gives it.
CONVENTIONS = [(bytes(8), None), (IVS[0], 0), (IVS[1].encode(), 1)]
WORDS = ["alpha", "Bravo", "charlie", "Delta", "echo", "Foxtrot", "golf", "Hôtel", "india", "Juliett"]


def value(kind, rng):
    if kind == "text":
        return " ".join(rng.choice(WORDS) for _ in range(rng.randrange(1, 5))).encode()
    if kind == "number":
        return str(rng.randrange(10 ** rng.randrange(1, 15))).encode()
    return bytes(rng.randrange(256) for _ in range(rng.randrange(1, 30)))


def written(mode, form, iv, plain):
    raw = oracle.encryptor(KEY, mode, iv).update(oracle.pad(plain))
    if form == "printable":
        return oracle.encode(raw)
    if form == "hex":
        return raw.hex().upper()
    return base64.b64encode(raw).decode()


@pytest.mark.parametrize("mode", oracle.MODES)
@pytest.mark.parametrize("form", ["printable", "hex", "base64"])
@pytest.mark.parametrize("kind", ["text", "number", "binary"])
def test_finds_how_values_were_written(mode, form, kind):
    rng = random.Random("%s/%s/%s" % (mode, form, kind))
    for iv, index in CONVENTIONS if mode != "ecb" else CONVENTIONS[:1]:
        samples = [written(mode, form, iv, value(kind, rng)) for _ in range(60)]
        ranked = tarquel.identify(samples, KEY, ivs=IVS)
        want = (mode, form, index if mode != "ecb" else None)
        right = [i for i, c in enumerate(ranked) if (c.mode, c.form, c.iv) == want]
        assert len(right) == 1
        found = ranked[right[0]]
        assert found.fitting == found.tried
        if kind != "binary":
            assert ranked[0].stands_out
            assert right[0] == 0 or found.same_as == 0, ranked[:3]
        else:
            # Random plaintexts may leave IVs apart only by length: the
            # right one leads or ties with the leader.
            assert found.score >= ranked[0].score * 0.8 or found.same_as == 0, ranked[:3]


def test_another_key_fits_nothing():
    rng = random.Random(5)
    samples = [written("cbc", "printable", IVS[0], value("text", rng)) for _ in range(80)]
    ranked = tarquel.identify(samples, b"not the key", ivs=IVS)
    assert not any(c.stands_out for c in ranked)
    assert ranked[0].fitting * 4 < ranked[0].tried


def test_a_wrong_iv_shows_in_the_first_block():
    rng = random.Random(6)
    samples = [written("cfb", "base64", b"elsewhere", value("text", rng) + b" and more") for _ in range(80)]
    best = tarquel.identify(samples, KEY, ivs=IVS)[0]
    assert (best.mode, best.form, best.first_block_garbled, best.stands_out) == ("cfb", "base64", True, False)


def test_files_try_their_raw_bytes():
    rng = random.Random(7)
    files = [oracle.encryptor(KEY, "ofb", IVS[0]).update(oracle.pad(value("text", rng) * 30)) for _ in range(3)]
    best = tarquel.identify(files, KEY, ivs=IVS, files=True)[0]
    assert (best.mode, best.form, best.iv, best.stands_out) == ("ofb", "raw", 0, True)
    # Without files=True raw bytes are no form.
    assert all(c.form != "raw" for c in tarquel.identify(files, KEY, ivs=IVS))


def test_result_shape_and_sampling():
    rng = random.Random(8)
    samples = [written("ecb", "hex", b"", value("number", rng)) for _ in range(1000)] + ["", b""]
    ranked = tarquel.identify(samples, KEY.decode(), max_samples=50)
    assert isinstance(ranked[0], tarquel.IdentifyCandidate)
    assert ranked[0]._fields[-1] == "stands_out"
    assert all(c.tried <= 50 for c in ranked)
    assert [c.stands_out for c in ranked].count(True) == 1
    assert all(0 <= c.plausibility <= 1 and 0 <= c.score <= 1 for c in ranked)
    # Every mode and form with the zero IV, ECB once per form.
    assert len(ranked) == 3 * (1 + 3)


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda: tarquel.identify("abc", KEY), TypeError, "samples must be an iterable of strings, not str"),
        (lambda: tarquel.identify([1], KEY), TypeError, "samples item 0"),
        (lambda: tarquel.identify(["x"], KEY, ivs=[None]), TypeError, "ivs item 0"),
        (lambda: tarquel.identify(["x"], b""), tarquel.TarquelKeyError, "Tarquel: Key must be between 1 and 56 bytes"),
        (lambda: tarquel.identify(["x"], KEY, max_samples=0), ValueError, "max_samples"),
        (lambda: tarquel.identify(["x"], KEY, files=1), TypeError, "files must be bool"),
    ],
)
def test_argument_errors(call, error, text):
    with pytest.raises(error) as caught:
        call()
    assert text in str(caught.value)
    assert KEY.decode() not in str(caught.value)


def test_the_docs_example_runs_as_written():
    root = os.environ.get("TARQUEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
    with open(os.path.join(root, "docs", "identify.md"), encoding="utf-8") as f:
        (code,) = re.findall(r"```python\n(.*?)```", f.read(), re.S)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    out = subprocess.run([sys.executable, "-c", code], env=env, check=True, capture_output=True, text=True).stdout
    assert out == "cfb printable 1 5 5 True\n"
