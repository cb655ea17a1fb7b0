"""Makes the built module importable: TARQUEL_PYTHON_DIR names the folder
that holds it (CTest sets it)."""

import os
import sys

_dir = os.environ.get("TARQUEL_PYTHON_DIR")
if _dir:
    sys.path.insert(0, os.path.abspath(_dir))
