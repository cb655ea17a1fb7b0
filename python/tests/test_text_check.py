"""The library's UTF-8 check (behind expect="utf8", the tool's --expect utf8
and SQLite's TEXT results) against Python's own strict UTF-8 decoder."""

import itertools
import random

from tarquel import _tarquel


def python_says(data):
    try:
        data.decode("utf-8", "strict")
        return True
    except UnicodeDecodeError:
        return False


def test_every_sequence_of_up_to_two_bytes():
    for n in (0, 1, 2):
        for t in itertools.product(range(256), repeat=n):
            data = bytes(t)
            assert _tarquel.is_utf8(data) == python_says(data), data


def test_every_lead_byte_with_boundary_continuations():
    edges = [0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF]
    for lead in range(0xC0, 0x100):
        for tail in itertools.product(edges, repeat=3):
            for n in (1, 2, 3):
                data = bytes([lead, *tail[:n]])
                assert _tarquel.is_utf8(data) == python_says(data), data


def test_random_text_and_garble():
    rng = random.Random(3)
    samples = ["Grüße", "€", "𝄞 clef", "日本語", "a\0b"]
    for _ in range(20000):
        text = "".join(rng.choice(samples) for _ in range(rng.randint(0, 4))).encode()
        if rng.random() < 0.5 and text:
            i = rng.randrange(len(text))
            text = text[:i] + bytes([rng.randrange(256)]) + text[i + 1:]
        assert _tarquel.is_utf8(text) == python_says(text), text
