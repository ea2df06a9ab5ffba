# The program that the module must agree with: build/zorim, started under
# the name "zorim" as from a shell (CTest names it in ZORIM_EXE).
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXE = os.environ.get("ZORIM_EXE", str(ROOT / "build" / "zorim"))


def program(words, cwd=None):
    """(stdout, stderr, status) of the program for `words`, as bytes."""
    p = subprocess.run(["zorim", *words], executable=EXE, capture_output=True, cwd=cwd)
    return p.stdout, p.stderr, p.returncode


@pytest.fixture(autouse=True)
def scratch(tmp_path, monkeypatch):
    """Every test in a directory of its own: -file writes there."""
    monkeypatch.chdir(tmp_path)
    return tmp_path
