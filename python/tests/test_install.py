"""cmake --install puts the package under the install prefix, and where the
interpreter imports it from when its package folder lies there."""

import os
import subprocess
import sys
import sysconfig

import pytest

DEST = os.environ.get("TARQUEL_PYTHON_INSTALL_DIR", "")
PREFIX = os.environ.get("TARQUEL_INSTALL_PREFIX", "/usr/local")


@pytest.mark.skipif(not DEST, reason="no install folder given")
def test_install_into_a_prefix_stays_inside_it(tmp_path):
    assert not os.path.isabs(DEST)
    prefix = tmp_path / "prefix"
    subprocess.run(
        [os.environ["CMAKE_COMMAND"], "--install", os.environ["TARQUEL_BINARY_DIR"], "--prefix", str(prefix),
         "--component", "python"],
        check=True, capture_output=True,
    )
    manifest = os.path.join(os.environ["TARQUEL_BINARY_DIR"], "install_manifest_python.txt")
    with open(manifest, encoding="utf-8") as f:
        installed = f.read().split()
    assert installed and all(p.startswith(str(prefix) + os.sep) for p in installed)
    package = prefix / DEST / "tarquel"
    names = {p.name for p in package.iterdir()}
    assert {"__init__.py", "__init__.pyi", "py.typed", "_errors.py", "frames.py", "sqlite.py"} <= names
    assert any(n.startswith("_tarquel.") and n.endswith(".so") for n in names)
    # A clean interpreter whose package folder is the installed one.
    env = {"PYTHONPATH": str(prefix / DEST), "PATH": os.environ.get("PATH", "")}
    out = subprocess.run(
        [sys.executable, "-c", "import tarquel; print(tarquel.__file__, tarquel.__version__)"],
        env=env, cwd=tmp_path, check=True, capture_output=True, text=True,
    ).stdout
    assert out.startswith(str(package)) and out.split()[-1] == "1.14.2.4"


@pytest.mark.skipif(
    not os.path.normpath(sysconfig.get_path("platlib")).startswith(os.path.normpath(PREFIX) + os.sep),
    reason="the interpreter's package folder is not under the install prefix",
)
def test_install_folder_is_on_the_interpreters_path():
    folder = os.path.normpath(os.path.join(PREFIX, DEST))
    assert folder in [os.path.normpath(p) for p in sys.path]
