# A pool of threads calling the extension in a process with little address
# space: each run gives its result or its error, and the process never dies
# of an abort (the library's thread-local data comes with each thread's
# stack, so a thread that cannot have it is never started).
import shutil
import subprocess
import sys

import pytest

SCRIPT = r"""
import concurrent.futures as cf, sys
from zorim import _zorim
turns = sys.argv[1] == "turns"
lines = [["solenoid", "-awg", "30", "-fd", "20", "-n", str(5 + i)] for i in range(24)]
lines += [["donut", "-awg", "34", "-fd", "10", "-ow", "8", "-n", "3000"]] * 4
def one(words):
    return _zorim.run(words, design=True, turns=turns)
done = 0
try:
    with cf.ThreadPoolExecutor(4) as pool:
        for r in pool.map(one, lines):
            assert r["status"] in (0, 1), r
            done += 1
except (MemoryError, RuntimeError, ImportError) as e:
    print("refused:", type(e).__name__, e)
print("done", done)
"""


@pytest.mark.skipif(shutil.which("prlimit") is None, reason="prlimit not found")
def test_thread_pool_under_64_mib_never_aborts():
    # The figures only: the turns come as numpy arrays, and numpy's own
    # thread data is numpy's affair.
    turns = "figures"
    import zorim

    path = str(__import__("pathlib").Path(zorim.__file__).resolve().parents[1])
    p = subprocess.run(
        ["prlimit", "--as=67108864", sys.executable, "-c", SCRIPT, turns],
        env={"PYTHONPATH": path, "OPENBLAS_NUM_THREADS": "1"},
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert p.returncode == 0, (p.returncode, p.stdout, p.stderr)
    assert "ABORT" not in p.stderr
    assert "done 28" in p.stdout, p.stdout
