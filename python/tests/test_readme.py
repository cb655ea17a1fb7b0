"""The README's Python examples run as written (mypy --strict over them is
checked on the pip-installed package, in test_package.py)."""

import os
import re
import subprocess
import sys

README = os.path.join(os.environ.get("TARQUEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")), "README.md")


def python_blocks():
    with open(README, encoding="utf-8") as f:
        text = f.read()
    section = text[text.index("\n### From Python\n") :]
    section = section[: re.search(r"\n##+ ", section[1:]).start() + 1]
    return re.findall(r"```python\n(.*?)```", section, re.S)


def test_the_examples_run_as_written(tmp_path):
    blocks = python_blocks()
    assert len(blocks) == 4
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    # Each block as a script file, run as a user runs one: the data frame
    # recipe starts worker processes, which import the script again.
    outputs = []
    for i, code in enumerate(blocks):
        script = tmp_path / f"example{i}.py"
        script.write_text(code)
        outputs.append(subprocess.run([sys.executable, str(script)], cwd=tmp_path, env=env, check=True,
                                      capture_output=True, text=True, timeout=300))
    with open(tmp_path / "clear.csv", newline="") as f:
        assert f.read() == "id,email\r\n1,ada@example.org\r\n2,\r\n3,bob@example.org\r\n"
    # The data frame example prints each frame with its clear column.
    frames = outputs[3].stdout
    assert frames.count("ada@example.org") == 2 and frames.count("bob@example.org") == 2
