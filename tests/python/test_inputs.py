# What the module takes as frequencies, windings, turn counts and time
# bounds: numbers as numbers (numpy's included), never a string read letter
# by letter or a bool read as 1; and an empty answer never without its
# reason.
import math
import os
import shutil
import subprocess
import sys

import numpy
import pytest

import zorim
from zorim import _sweep


@pytest.fixture(scope="module")
def coil():
    return zorim.donut(awg=30, fd=20, ow=10, n=100)


@pytest.fixture(scope="module")
def pair():
    return zorim.xfmr(awg=30, fd=20, fd2=30, n=20)


BAD_FREQUENCIES = [
    ("25", "str"),  # once the points 2 Hz and 5 Hz
    (b"25", "bytes"),
    (["1000"], "str"),
    ([b"1000"], "bytes"),
    ([True], "bool"),
    ([1000, False], "bool"),
    (numpy.array([True, False]), "bool"),
    ([1j], "complex"),
    ([None], "NoneType"),
    (1000, "int"),  # one number is not a list of them
    (numpy.ones((2, 2)), "2 dimensions"),
    (numpy.array(["1000"]), "<U4"),
]


@pytest.mark.parametrize("method", ["impedance", "field_sweep"])
@pytest.mark.parametrize("f_hz, named", BAD_FREQUENCIES, ids=[repr(f)[:24] for f, _ in BAD_FREQUENCIES])
def test_frequencies_that_are_not_numbers_are_refused(coil, method, f_hz, named):
    with pytest.raises(TypeError, match=r"^f_hz takes frequencies") as e:
        getattr(coil, method)(f_hz)
    assert named in str(e.value)


GOOD_FREQUENCIES = [
    [1000, 2e6],
    (1000, 2e6),
    range(1000, 1002),
    [numpy.int64(1000), numpy.float32(2e6)],
    numpy.array([1000, 2000000]),
    numpy.array([1000, 2e6], dtype=numpy.float32),
    numpy.array([1000, 2e6], dtype=object),
    (f for f in [1000, 2e6]),
]


@pytest.mark.parametrize("f_hz", GOOD_FREQUENCIES, ids=[type(f).__name__ for f in GOOD_FREQUENCIES])
def test_frequencies_as_numbers_of_any_kind(coil, f_hz):
    expected = [1000.0, 2e6] if not isinstance(f_hz, range) else [1000.0, 1001.0]
    if isinstance(f_hz, numpy.ndarray) and f_hz.dtype == numpy.float32:
        expected = [float(numpy.float32(f)) for f in expected]
    z = coil.impedance(f_hz)
    assert [f for f, _ in z] == expected
    assert all(type(f) is float for f, _ in z)


@pytest.mark.parametrize("f_hz", [[], [0], [-5], [math.nan], [math.inf]])
def test_frequencies_must_be_positive_and_finite(coil, f_hz):
    with pytest.raises(ValueError, match="positive frequencies"):
        coil.impedance(f_hz)


@pytest.mark.parametrize(
    "winding, error, match",
    [
        (True, TypeError, "not bool"),
        (False, TypeError, "not bool"),
        ("1", TypeError, "not str"),
        (1.0, TypeError, "not float"),
        (2, ValueError, "not 2"),
        (-1, ValueError, "not -1"),
    ],
)
def test_winding_is_0_or_1_and_nothing_else(pair, winding, error, match):
    for method in (pair.impedance, pair.field_sweep):
        with pytest.raises(error, match=f"winding must be 0 .* or 1 .*{match}"):
            method([1e6], winding=winding)


def test_the_secondary_of_a_transformer_and_of_nothing_else(coil, pair):
    primary = pair.impedance([1e6, 2e6], winding=numpy.int64(0))
    secondary = pair.impedance([1e6, 2e6], winding=1)
    assert primary == pair.impedance([1e6, 2e6]) and primary != secondary
    assert len(pair.field_sweep([1e6], winding=1)) == 1
    for method in (coil.impedance, coil.field_sweep):  # once KeyError: 'impedance2'
        with pytest.raises(ValueError, match="donut has one winding"):
            method([1e6], winding=1)


@pytest.mark.parametrize(
    "design, reason",
    [
        (dict(command="xfmr", awg=30, fd=20, n=10, n2=5), "turns overlap"),
        (dict(command="solenoid", awg=40, fd=20, n=25000), "more than 20000 turns"),
        (dict(command="solenoid", awg=30, fd=20, n=1), "fewer than two turns"),
    ],
)
def test_no_impedance_comes_with_its_reason(design, reason):
    keywords = dict(design)
    d = getattr(zorim, keywords.pop("command"))(**keywords)
    windings = (0, 1) if d.command == "xfmr" else (0,)
    for winding in windings:
        with pytest.raises(ValueError, match=reason):  # once [] without a word
            d.impedance([1e3, 1e6], winding=winding)
        note = d.notes["self_resonance" + ("2" if winding else "")]
        assert reason in note


@pytest.mark.parametrize("n", [10, numpy.int64(10), numpy.uint16(10), numpy.int8(10)])
def test_l_by_turns_takes_any_whole_number(coil, n):
    curve = coil.l_by_turns(n)
    assert len(curve) == 10 and curve == coil.l_by_turns(10)


@pytest.mark.parametrize(
    "n, error",
    [(True, TypeError), (10.0, TypeError), ("10", TypeError), (numpy.float64(10), TypeError),
     (0, ValueError), (-3, ValueError), (1_000_001, ValueError), (numpy.int64(0), ValueError)],
)
def test_l_by_turns_refuses_what_is_no_turn_count(coil, n, error):
    with pytest.raises(error, match="l_by_turns.. n "):
        coil.l_by_turns(n)


def test_l_by_turns_of_a_brooks_coil_keeps_its_former():
    # Documented: the turns stay on the former of the design's own count.
    brooks = zorim.brooks(awg=30, n=100)
    curve = brooks.l_by_turns(100)
    assert curve[-1] == pytest.approx(brooks.values["l_total_h"], rel=1e-12)
    assert curve[0] > 5 * zorim.brooks(awg=30, n=1).values["l_total_h"]
    assert "Brooks" in zorim.Design.l_by_turns.__doc__


@pytest.mark.parametrize(
    "budget, error",
    [(0, ValueError), (-1, ValueError), (math.nan, ValueError), (-math.inf, ValueError),
     ("60", TypeError), (True, TypeError), ([60], TypeError)],
)
def test_budget_is_a_positive_number_of_seconds_or_none(coil, budget, error):
    with pytest.raises(error, match="budget_s"):
        coil.l_by_turns(5, budget_s=budget)
    with pytest.raises(error, match="budget_s"):
        coil.impedance([1e3], budget_s=budget)
    with pytest.raises(error, match="budget_s"):
        zorim.donut(awg=30, fd=20, ow=10, n=10, budget_s=budget)
    with pytest.raises(error, match="budget_s"):  # before anything runs
        zorim.sweep([("donut", dict(awg=30, fd=20, ow=10, n=10, budget_s=budget))])


@pytest.mark.parametrize("budget", [None, 30, 1.5, numpy.float64(30), math.inf])
def test_a_budget_changes_no_figure(coil, budget):
    again = zorim.donut(awg=30, fd=20, ow=10, n=100, budget_s=budget)
    assert again == coil and "budget_s" not in again.inputs
    assert coil.l_by_turns(20, budget_s=budget) == coil.l_by_turns(20)
    assert coil.impedance([1e3, 1e6], budget_s=budget) == coil.impedance([1e3, 1e6])


def test_sweep_defaults_to_the_processors_the_process_may_run_on(monkeypatch):
    if not hasattr(os, "sched_getaffinity"):
        pytest.skip("no CPU sets here")
    monkeypatch.setattr(os, "sched_getaffinity", lambda pid: {3})
    monkeypatch.setattr(os, "cpu_count", lambda: 64)
    seen = []
    real = _sweep._on_threads

    def counted(jobs, workers, batch, interrupted):
        seen.append(workers)
        return real(jobs, workers, batch, interrupted)

    monkeypatch.setattr(_sweep, "_on_threads", counted)
    zorim.sweep([("donut", dict(awg=30, fd=20, ow=10, n=10))] * 3)
    assert seen == [1]


GRID = r"""
import zorim
try:
    zorim.grid(zorim.solenoid, awg=range(10**4), fd=range(10**4))
except MemoryError as e:
    print(e)
"""


@pytest.mark.skipif(shutil.which("prlimit") is None, reason="prlimit not found")
def test_a_grid_too_big_for_memory_is_refused_at_once_naming_its_count():
    # Once every one of the 10^8 combinations was made before looking.
    path = str(__import__("pathlib").Path(zorim.__file__).resolve().parents[1])
    p = subprocess.run(
        ["prlimit", f"--as={1024 * 2**20}", sys.executable, "-c", GRID],
        env={"PYTHONPATH": path, "OPENBLAS_NUM_THREADS": "1"},
        capture_output=True, text=True, timeout=120,
    )
    assert p.returncode == 0, p.stderr
    assert p.stdout.startswith("grid() of 100,000,000 designs would keep about"), p.stdout


def test_a_grid_of_ranges_and_sets_still_runs():
    pytest.importorskip("pandas")
    table = zorim.grid(zorim.solenoid, awg=range(28, 31), fd={20}, n=10)
    assert list(table["awg"]) == [28, 29, 30] and list(table["fd"]) == [20] * 3
    assert table["error"].isna().all()


def test_an_impedance_given_in_part_says_why(coil):
    # A turn of a tenth of a wavelength and more, and the resistance the
    # model would give negative: those frequencies are left out, with a word.
    freqs = numpy.logspace(2, 16, 1401)
    with pytest.warns(RuntimeWarning, match="not solved at .* frequencies") as caught:
        z = coil.impedance(freqs)
    assert len(caught) == 1
    assert 0 < len(z) < len(freqs) and all(v.real >= 0 for _, v in z)
    assert [f for f, _ in z] == freqs.tolist()[: len(z)]


@pytest.mark.parametrize("method", ["l_by_turns", "impedance"])
def test_a_time_bound_refuses_the_work_past_it(coil, method):
    run = {"l_by_turns": lambda **k: coil.l_by_turns(5000, **k),
           "impedance": lambda **k: coil.impedance(numpy.logspace(2, 6, 200000), **k)}[method]
    with pytest.raises(ValueError, match=r"would take about .* past the bound of 1e-06 s"):
        run(budget_s=1e-6)
    assert len(run()) in (5000, 200000)
