"""The Python examples of the README and of every manual in docs/ run as
written (mypy --strict over those of docs/python.md and docs/streaming.md
is checked on the pip-installed package, in test_package.py).

The blocks of one page run in order, each as a script of its own, in one
folder: a later block may read what an earlier one wrote. The one thing
changed is the SQLite extension's installed path, which becomes the
build's."""

import glob
import os
import re
import subprocess
import sys

import pytest

SOURCE = os.environ.get("TARQUEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
SQLITE_INSTALLED = "/usr/lib/x86_64-linux-gnu/sqlite3/tarquel"
SQLITE_BUILT = os.path.join(os.environ.get("TARQUEL_BINARY_DIR", ""), "sqlite", "tarquel")


def pages():
    found = [os.path.join(SOURCE, "README.md")] + sorted(glob.glob(os.path.join(SOURCE, "docs", "*.md")))
    return [os.path.relpath(p, SOURCE) for p in found]


def python_blocks(page):
    with open(os.path.join(SOURCE, page), encoding="utf-8") as f:
        return re.findall(r"```python\n(.*?)```", f.read(), re.S)


def run_page(page, folder):
    """Runs the page's blocks in `folder`; gives each block's output."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    outputs = []
    for i, code in enumerate(python_blocks(page)):
        if SQLITE_INSTALLED in code:
            if not os.path.exists(SQLITE_BUILT + ".so"):
                pytest.skip(f"{page} loads the SQLite extension, which this build lacks")
            code = code.replace(SQLITE_INSTALLED, SQLITE_BUILT)
        # As a script file, run as a user runs one: the data frame recipe
        # starts worker processes, which import the script again.
        script = folder / f"example{i}.py"
        script.write_text(code)
        done = subprocess.run([sys.executable, str(script)], cwd=folder, env=env, capture_output=True, text=True,
                              timeout=300)
        assert done.returncode == 0, f"{page}, Python block {i + 1}:\n{code}\n{done.stdout}{done.stderr}"
        outputs.append(done.stdout)
    return outputs


def readme(folder, outputs):
    assert outputs == [""]


def python_md(folder, outputs):
    with open(folder / "clear.csv", newline="") as f:
        assert f.read() == "id,email\r\n1,ada@example.org\r\n2,\r\n3,bob@example.org\r\n"
    # The data frame example prints each frame with its clear column.
    frames = outputs[3]
    assert frames.count("ada@example.org") == 2 and frames.count("bob@example.org") == 2


def streaming_md(folder, outputs):
    assert (folder / "table.csv").read_bytes() == b"id,name\r\n1,Ada\r\n2,Bob\r\n"


def identify_md(folder, outputs):
    assert outputs == ["cfb printable 1 5 5 True\n"]


def sqlite_md(folder, outputs):
    assert outputs == ["[('ada@example.org',), ('bob@example.org',)]\n"]


# What each page's examples leave behind, beyond running without an error;
# the count of blocks guards against one lost in an edit.
RESULTS = {
    "README.md": (1, readme),
    "docs/python.md": (4, python_md),
    "docs/streaming.md": (2, streaming_md),
    "docs/identify.md": (1, identify_md),
    "docs/sqlite.md": (1, sqlite_md),
    "docs/sql-keys.md": (1, None),
}


def test_every_page_with_examples_is_checked():
    with_blocks = {page for page in pages() if python_blocks(page)}
    assert with_blocks == set(RESULTS)


@pytest.mark.parametrize("page", sorted(RESULTS))
def test_the_examples_run_as_written(page, tmp_path):
    count, check = RESULTS[page]
    assert len(python_blocks(page)) == count
    outputs = run_page(page, tmp_path)
    if check:
        check(tmp_path, outputs)
