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


CALL = r"""
import sys, zorim
what = sys.argv[1]
try:
    if what == "impedance":  # a million points: the figures alone are 32 MB
        import numpy
        r = len(zorim.donut(awg=30, fd=20, ow=10, n=100).impedance(numpy.logspace(2, 8, 10**6)))
    elif what == "field":  # the figures alone: the turns would need numpy, which may not load
        run = zorim._binding.run(["solenoid", "-awg=30", "-fd=20", "-n=200", "-f=1000"], design=True,
                                 field=True)
        r = (run["error"] or dict(run["notes"])["field"])[:60]
    elif what == "turn model":
        run = zorim._binding.run(["donut", "-awg=34", "-fd=10", "-ow=8", "-n=3000"], design=True)
        r = (run["error"] or dict(run["notes"])["self_resonance"])[:60]
    elif what == "l_by_turns":
        r = len(zorim.donut(awg=30, fd=20, ow=10, n=100).l_by_turns(20000))
    print("result", r)
except (MemoryError, ValueError, ImportError) as e:  # zorim.Error is a ValueError; numpy may not load
    print("refused", type(e).__name__, e)
"""


@pytest.mark.skipif(shutil.which("prlimit") is None, reason="prlimit not found")
@pytest.mark.parametrize("mib", [64, 128, 256, 512])
@pytest.mark.parametrize("what", ["field", "turn model", "impedance", "l_by_turns"])
def test_calls_under_little_address_space_give_a_result_or_an_exception(what, mib):
    # Never a signal (SIGABRT of an exception that left a thread) and never
    # the C++ runtime's "cannot allocate memory for thread-local data"
    # (exit 127).
    import zorim

    path = str(__import__("pathlib").Path(zorim.__file__).resolve().parents[1])
    p = subprocess.run(
        ["prlimit", f"--as={mib * 2**20}", sys.executable, "-c", CALL, what],
        env={"PYTHONPATH": path, "OPENBLAS_NUM_THREADS": "1"},
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert p.returncode == 0, (p.returncode, p.stdout, p.stderr)
    assert p.stdout.startswith(("result", "refused")), (p.stdout, p.stderr)
