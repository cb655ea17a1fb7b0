"""pip install . with Debian's pip, setuptools and wheel and nothing from an
index: in a virtual environment and with --user, its metadata, the type
information mypy --strict finds with no path set, and a clean uninstall.

The CMake build folder of the test run is reused (TARQUEL_CMAKE_BUILD_DIR),
so the install builds nothing new; a fresh build is what CI's clone does."""

import os
import re
import shutil
import subprocess
import sys

import pytest

SOURCE = os.environ.get("TARQUEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("TARQUEL_BINARY_DIR")
SYSTEM_PYTHON = "/usr/bin/python3"
VERSION = "1.14.2.4"

pytestmark = pytest.mark.skipif(
    not BUILD or not os.path.exists(SYSTEM_PYTHON) or sys.executable != SYSTEM_PYTHON,
    reason="needs Debian's interpreter and the CMake build folder",
)


def run(*args, env=None, cwd=None, check=True):
    out = subprocess.run(list(args), env=env, cwd=cwd, capture_output=True, text=True, timeout=600)
    if check and out.returncode != 0:
        raise AssertionError(f"{args} failed with {out.returncode}:\n{out.stdout}\n{out.stderr}")
    return out


def pip_env(**extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("PYTHON", "PIP_", "TARQUEL_PYTHON"))}
    # No index at all: the install must need nothing from one.
    env.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", TARQUEL_CMAKE_BUILD_DIR=BUILD, **extra)
    return env


def examples(*page):
    with open(os.path.join(SOURCE, *page), encoding="utf-8") as f:
        return re.findall(r"```python\n(.*?)```", f.read(), re.S)


def readme_examples():
    """The README's and the Python manual's."""
    return examples("README.md") + examples("docs", "python.md")


def docs_examples():
    """Those of the other manuals."""
    pages = ("streaming.md", "identify.md", "sqlite.md", "sql-keys.md")
    return [code for page in pages for code in examples("docs", page)]


@pytest.fixture(scope="module")
def venv(tmp_path_factory):
    folder = tmp_path_factory.mktemp("venv") / "v"
    run(SYSTEM_PYTHON, "-m", "venv", "--system-site-packages", str(folder))
    python = str(folder / "bin" / "python")
    run(python, "-m", "pip", "install", SOURCE, env=pip_env(), cwd=str(folder))
    return folder, python


def test_venv_install_has_its_metadata_and_version(venv):
    folder, python = venv
    show = run(python, "-m", "pip", "show", "tarquel", env=pip_env()).stdout
    assert re.search(rf"^Version: {re.escape(VERSION)}$", show, re.M)
    code = (
        "import importlib.metadata as m, tarquel; "
        "print(m.version('tarquel'), tarquel.__version__, tarquel.__file__)"
    )
    meta, version, where = run(python, "-c", code, env=pip_env(), cwd=str(folder)).stdout.split()
    assert meta == version == VERSION
    assert where.startswith(str(folder)) and "site-packages" in where
    package = os.path.dirname(where)
    assert {"py.typed", "__init__.pyi"} <= set(os.listdir(package))


def test_mypy_strict_passes_on_the_readme_examples_and_catches_misuse(venv, tmp_path):
    _, python = venv
    files = []
    for i, code in enumerate(readme_examples() + docs_examples()):
        (tmp_path / f"example{i}.py").write_text(code)
        files.append(f"example{i}.py")
    # Wrong uses the stubs must refuse: a str where bytes come back, bytes
    # where text comes back, a mode that does not exist.
    (tmp_path / "misuse.py").write_text(
        "import tarquel\n"
        "t = tarquel.Tarquel()\n"
        "a: bytes = t.encrypt_string('x')\n"
        "r = tarquel.Tarquel('cbc', 'normal')\n"
        "b: str = r.encrypt_string('x')\n"
        "c: str = tarquel.encrypt('x', 'k', text=False)\n"
        "d = tarquel.Tarquel('ctr')\n"
        "e: str = t.decrypt_string('x')\n"
        "f: str = tarquel.open('x', key='k').read()\n"
    )
    env = pip_env(MYPY_CACHE_DIR=str(tmp_path / "cache"))
    good = run(python, "-m", "mypy", "--strict", *files, env=env, cwd=str(tmp_path), check=False)
    assert good.returncode == 0, good.stdout + good.stderr
    bad = run(python, "-m", "mypy", "--strict", "misuse.py", env=env, cwd=str(tmp_path), check=False)
    assert bad.returncode == 1
    flagged = {int(n) for n in re.findall(r"^misuse\.py:(\d+): error", bad.stdout, re.M)}
    assert flagged == {3, 5, 6, 7, 8, 9}, bad.stdout


def test_venv_uninstall_removes_everything(venv):
    folder, python = venv
    site = run(python, "-c", "import sysconfig; print(sysconfig.get_path('platlib'))").stdout.strip()
    run(python, "-m", "pip", "uninstall", "-y", "tarquel", env=pip_env())
    left = [n for n in os.listdir(site) if n.lower().startswith("tarquel")]
    assert left == []
    gone = run(python, "-c", "import tarquel", env=pip_env(), cwd=str(folder), check=False)
    assert gone.returncode != 0 and "No module named 'tarquel'" in gone.stderr


def test_user_install_and_uninstall(tmp_path):
    base = tmp_path / "userbase"
    env = pip_env(PYTHONUSERBASE=str(base))
    # Debian marks its interpreter as externally managed; --user needs
    # --break-system-packages there.
    run(SYSTEM_PYTHON, "-m", "pip", "install", "--user", "--break-system-packages", SOURCE, env=env, cwd=str(tmp_path))
    where = run(SYSTEM_PYTHON, "-c", "import tarquel; print(tarquel.__file__, tarquel.__version__)",
                env=env, cwd=str(tmp_path)).stdout.split()
    assert where[0].startswith(str(base)) and where[1] == VERSION
    run(SYSTEM_PYTHON, "-m", "pip", "uninstall", "-y", "--break-system-packages", "tarquel", env=env)
    left = [str(p) for p in base.rglob("*tarquel*")]
    assert left == []
