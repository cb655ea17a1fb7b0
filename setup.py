#!/usr/bin/env python3
"""Builds and installs the tarquel Python package:

    python3 -m pip install .                  # into the active environment
    python3 -m pip install --user .           # Debian: add --break-system-packages

The compiled core is built by CMake (the kernels need compiler flags of
their own per file), only the targets the package needs, with Debian's
setuptools, wheel and pip: no pyproject.toml, so pip builds without an
isolated environment and fetches nothing. TARQUEL_CMAKE_BUILD_DIR names an
existing CMake build folder to build in instead of a fresh one.
"""

import glob
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))

# pip builds a wheel with the interpreter's own setuptools and wheel (no
# isolated environment, nothing fetched). Debian's /usr/bin/python3 has both
# with python3-setuptools and python3-wheel; another interpreter first on
# PATH (pyenv, a bare venv) may lack wheel, and pip's own message about it,
# "invalid command 'bdist_wheel'", does not say what to do.
if "bdist_wheel" in sys.argv:
    try:
        import wheel  # noqa: F401
    except ImportError:
        sys.exit(
            f"setup.py: {sys.executable} has no 'wheel' module. Install with Debian's interpreter, "
            "/usr/bin/python3 -m pip install ... (packages python3-pip, python3-setuptools, python3-wheel), "
            "or in a venv made by it with --system-site-packages."
        )


def version():
    """The one version of the project, from Tarquel/Version.h."""
    with open(os.path.join(HERE, "Tarquel", "Version.h"), encoding="utf-8") as f:
        found = re.search(r'^#define TARQUEL_VERSION_STRING "([0-9.]+)"$', f.read(), re.M)
    if not found:
        sys.exit("setup.py: no TARQUEL_VERSION_STRING in Tarquel/Version.h")
    return found.group(1)


def long_description():
    with open(os.path.join(HERE, "README.md"), encoding="utf-8") as f:
        return f.read()


class CMakeBuild(build_ext):
    """Builds the extension with the project's CMake build."""

    def build_extension(self, ext):
        build_dir = os.environ.get("TARQUEL_CMAKE_BUILD_DIR") or os.path.join(os.path.abspath(self.build_temp), "cmake")
        if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
            subprocess.check_call(
                [
                    "cmake", "-S", HERE, "-B", build_dir,
                    "-DCMAKE_BUILD_TYPE=Release",
                    "-DTARQUEL_BUILD_TESTS=OFF", "-DTARQUEL_BUILD_CLI=OFF", "-DTARQUEL_BUILD_EXAMPLES=OFF",
                    "-DTARQUEL_BUILD_PACKAGE=OFF", "-DTARQUEL_BUILD_SQLITE=OFF", "-DTARQUEL_BUILD_MARIADB=OFF",
                    f"-DPython3_EXECUTABLE={sys.executable}",
                ]
            )
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        subprocess.check_call(["cmake", "--build", build_dir, "--target", "tarquel_python", "-j", jobs])
        built = glob.glob(os.path.join(build_dir, "python", "tarquel", "_tarquel*.so"))
        if len(built) != 1:
            sys.exit(f"setup.py: the build gave no single compiled core in {build_dir}/python/tarquel")
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built[0], target)


setup(
    name="tarquel",
    version=version(),
    description="Blowfish encryption component (ECB, CBC, CFB, OFB) for strings, columns, files and streams",
    long_description=long_description(),
    long_description_content_type="text/markdown",
    license="Proprietary",
    python_requires=">=3.8",
    package_dir={"": "python"},
    packages=["tarquel"],
    package_data={"tarquel": ["py.typed", "*.pyi"]},
    ext_modules=[Extension("tarquel._tarquel", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": "build-pip"}},
    extras_require={"frames": ["pandas"], "dask": ["pandas", "dask", "distributed"]},
    zip_safe=False,
    classifiers=["Programming Language :: Python :: 3", "Programming Language :: C++", "Typing :: Typed"],
)
