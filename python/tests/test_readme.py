"""The README's Python example runs as written."""

import os
import re
import subprocess
import sys

README = os.path.join(os.environ.get("TARQUEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")), "README.md")


def python_blocks():
    with open(README, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("\n## Python\n") :]
    section = section[: section.index("\n## ", 1)]
    return re.findall(r"```python\n(.*?)```", section, re.S)


def test_the_csv_migration_runs_as_written(tmp_path):
    blocks = python_blocks()
    assert len(blocks) == 2
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    for code in blocks:
        subprocess.run([sys.executable, "-c", code], cwd=tmp_path, env=env, check=True)
    with open(tmp_path / "clear.csv", newline="") as f:
        assert f.read() == "id,email\r\n1,ada@example.org\r\n2,bob@example.org\r\n"
