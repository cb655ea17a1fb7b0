"""The source distribution: `setup.py sdist` gives a tarball that builds and
installs offline (pip --no-build-isolation --no-index) into a fresh virtual
environment, from nothing but what the tarball holds; the module then
encrypts as python3-cryptography does. A part of the sources that the build
asks for but the tarball lacks stops CMake's configure step with its name."""

import os
import subprocess
import tarfile

import oracle
import pytest

SOURCE = os.environ.get("TARQUEL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
SYSTEM_PYTHON = "/usr/bin/python3"
VERSION = "1.14.2.4"


def run(*args, env=None, cwd=None, check=True):
    out = subprocess.run(list(args), env=env, cwd=cwd, capture_output=True, text=True, timeout=1200)
    if check and out.returncode != 0:
        raise AssertionError(f"{args} failed with {out.returncode}:\n{out.stdout[-4000:]}\n{out.stderr[-4000:]}")
    return out


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("PYTHON", "PIP_", "TARQUEL_"))}
    env.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", CMAKE_BUILD_PARALLEL_LEVEL="2", **extra)
    return env


@pytest.fixture(scope="module")
def sdist(tmp_path_factory):
    dist = tmp_path_factory.mktemp("dist")
    run(SYSTEM_PYTHON, "setup.py", "-q", "sdist", "--formats=gztar", "-d", str(dist), cwd=SOURCE, env=clean_env())
    tarballs = list(dist.glob("tarquel-*.tar.gz"))
    assert [t.name for t in tarballs] == [f"tarquel-{VERSION}.tar.gz"]
    return tarballs[0]


def test_the_tarball_holds_every_part_the_build_needs(sdist):
    with tarfile.open(sdist) as tar:
        names = {n.split("/", 1)[1] for n in tar.getnames() if "/" in n}
    for needed in ("CMakeLists.txt", "setup.py", "Tarquel/Version.h", "capi/tarquel.h", "capi/CMakeLists.txt",
                   "framework/CMakeLists.txt", "python/CMakeLists.txt", "python/tarquel/__init__.py",
                   "cmake/tarquel.map", "LICENSE"):
        assert needed in names, needed


def test_installs_offline_into_a_fresh_venv_and_round_trips(sdist, tmp_path):
    venv = tmp_path / "venv"
    # Debian's setuptools and wheel come from the system's packages; pip may
    # fetch nothing.
    run(SYSTEM_PYTHON, "-m", "venv", "--system-site-packages", str(venv))
    python = str(venv / "bin" / "python")
    run(python, "-m", "pip", "install", "--no-build-isolation", "--no-index", str(sdist), cwd=str(tmp_path),
        env=clean_env())
    key, iv, plain = b"a secret key", oracle.IV, bytes(range(200))
    code = (
        "import sys, tarquel\n"
        "t = tarquel.Tarquel('cbc', 'normal')\n"
        "t.initialise(bytes.fromhex(sys.argv[1]))\n"
        "iv, plain = bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3])\n"
        "c = t.encrypt_string(plain, iv=iv)\n"
        "assert t.decrypt_string(c, iv=iv) == plain\n"
        "print(tarquel.__file__)\n"
        "print(c.hex())\n"
    )
    where, cipher = run(python, "-c", code, key.hex(), iv.hex(), plain.hex(), cwd=str(tmp_path),
                        env=clean_env()).stdout.split()
    assert where.startswith(str(venv))
    assert bytes.fromhex(cipher) == oracle.encrypt_string(key, "cbc", plain, "normal", iv)


def test_a_missing_part_stops_the_configure_step(sdist, tmp_path):
    with tarfile.open(sdist) as tar:
        tar.extractall(tmp_path)
    top = tmp_path / f"tarquel-{VERSION}"
    # The tool's sources are not in the Python tarball: asking for the tool
    # is an error that names the folder, not a build without it.
    out = run("cmake", "-S", str(top), "-B", str(tmp_path / "b"), "-DTARQUEL_BUILD_TESTS=OFF", "-DTARQUEL_BUILD_CLI=ON",
              "-DTARQUEL_BUILD_EXAMPLES=OFF", "-DTARQUEL_BUILD_PACKAGE=OFF", "-DTARQUEL_BUILD_SQLITE=OFF",
              "-DTARQUEL_BUILD_PYTHON=OFF", "-DTARQUEL_BUILD_MARIADB=OFF", env=clean_env(), check=False)
    assert out.returncode != 0
    assert "cli/ is missing from the source tree" in out.stderr
