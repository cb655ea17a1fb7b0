"""cmake --install puts the module where the interpreter imports it from."""

import os
import subprocess
import sys

import pytest

DEST = os.environ.get("TARQUEL_PYTHON_INSTALL_DIR", "")


@pytest.mark.skipif(not DEST or os.path.isabs(DEST), reason="installs outside the install prefix")
def test_install_into_a_prefix(tmp_path):
    subprocess.run(
        [os.environ["CMAKE_COMMAND"], "--install", os.environ["TARQUEL_BINARY_DIR"], "--prefix", str(tmp_path),
         "--component", "python"],
        check=True, capture_output=True,
    )
    folder = tmp_path / DEST
    assert (folder / "tarquel.pyi").is_file()
    # A clean interpreter whose package folder is the installed one.
    env = {"PYTHONPATH": str(folder), "PATH": os.environ.get("PATH", "")}
    out = subprocess.run(
        [sys.executable, "-c", "import tarquel; print(tarquel.__file__, tarquel.Tarquel.version)"],
        env=env, cwd=tmp_path, check=True, capture_output=True, text=True,
    ).stdout
    assert out.startswith(str(folder)) and out.strip().endswith("Tarquel 1.14b")


@pytest.mark.skipif(not DEST, reason="no install folder given")
def test_install_folder_is_on_the_interpreters_path():
    prefix = os.environ.get("TARQUEL_INSTALL_PREFIX", "/usr/local")
    folder = os.path.normpath(os.path.join(prefix, DEST))
    assert folder in [os.path.normpath(p) for p in sys.path]
