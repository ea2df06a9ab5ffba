# What the package promises beyond the program's bytes: its version and
# stub, values that tell the truth, results to explore (repr, notebook,
# read-only values, turns as an array), units, tables and errors that name
# what the caller gave.
import html
import importlib.metadata
import math
import pathlib
import subprocess
import sys
import textwrap
import types

import numpy
import pytest

import zorim
from zorim import _stub, _zorim


def test_version_is_the_programs():
    assert zorim.__version__ == _zorim.version == "3"
    assert zorim.run(["help"]).stdout.splitlines()[1] == "= ZORIM VERSION 3 ="
    try:
        installed = importlib.metadata.version("zorim")
    except importlib.metadata.PackageNotFoundError:
        return  # the build tree, not an installed package
    assert installed == zorim.__version__


def test_the_functions_are_the_dispatch_tables_commands():
    table = {(w, k) for w, k, c in _zorim.commands() if w == c and k in ("design", "text")}
    assert {(name, zorim.commands()[name]) for name in zorim.__all__ if name in zorim.commands()} == table


def test_the_stub_is_written_from_the_flags_and_options():
    # The stub beside the module: the hand-written part, then a function
    # for every command with a keyword for each flag and option.
    built = pathlib.Path(zorim.__file__).with_name("__init__.pyi").read_text()
    written = pathlib.Path(__file__).resolve().parents[2] / "python" / "zorim" / "__init__.pyi"
    assert written.read_text().endswith(_stub.MARK)
    assert built == _stub.stub(written.read_text())
    assert "    budget_s: Optional[_Number] = None," in built and "\ndef xfmr(\n" in built


MYPY_GOOD = """
    import zorim
    d = zorim.solenoid(awg=30, fd=20, l=0.05, f=7000)
    x: float = d.values["l_total_h"] + d.best["q"]
    w: int = int(d.turns["winding"][0])
    r = zorim.sweep([("solenoid", {"awg": 30}), (zorim.donut, {"n": 3})], "threads", batch=2)
    t = zorim.wire(awg=32).values["dcr_ohm_per_m"]
    import numpy
    z = d.impedance(numpy.logspace(3, 6, 4), winding=w, budget_s=60.0)[0][1].real
    c = zorim.donut(awg=30, fd=20, ow=5, n=20, budget_s=None).l_by_turns(numpy.int64(30))
"""
MYPY_BAD = {
    'zorim.solenoid(awg="30", fd=20)': "incompatible type",
    "zorim.solenoid(awgg=30)": "Unexpected keyword",
    "zorim.solenoid(n=2.5)": "incompatible type",
    "zorim.wire(awg=30).turns.shape": "None",
    "zorim.sweep([], batch='2')": "incompatible type",
    "zorim.solenoid(n=2).impedance('25')": "incompatible type",
    "zorim.solenoid(n=2).l_by_turns(2.5)": "incompatible type",
    "zorim.solenoid(n=2, budget_s='60')": "incompatible type",
}


def mypy(code, scratch):
    pytest.importorskip("mypy")
    (scratch / "check.py").write_text(textwrap.dedent(code))
    env = {"PATH": "/usr/bin:/bin"}
    package = pathlib.Path(zorim.__file__).parents[1]
    if package.name not in ("site-packages", "dist-packages"):  # the build tree
        env["MYPYPATH"] = str(package)
    run = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir=/dev/null", "check.py"],
        capture_output=True, text=True, env=env,
    )
    return run.returncode, run.stdout


def test_mypy_checks_keywords_and_types(scratch):
    assert mypy(MYPY_GOOD, scratch) == (0, "Success: no issues found in 1 source file\n")
    bad = "import zorim\n" + "\n".join(MYPY_BAD)
    status, out = mypy(bad, scratch)
    assert status == 1
    for line, (code, why) in enumerate(MYPY_BAD.items(), start=2):
        assert f"check.py:{line}: error:" in out and why in out, code


def test_error_is_a_value_error_naming_what_was_given():
    assert issubclass(zorim.Error, ValueError)
    with pytest.raises(ValueError, match="awg=1000000.0") as caught:
        zorim.solenoid(awg=1e6, fd=20, n=10)
    assert caught.value.line == "> -ERROR- -wd must be greater than zero !"
    with pytest.raises(ValueError, match="-n: value out of range"):
        zorim.solenoid(awg=30, fd=20, n=2**63)
    with pytest.raises(ValueError, match="awg2=1e[+]?300"):
        zorim.xfmr(awg=30, awg2=1e300, fd=20, n=5, n2=5)


def test_a_collision_marks_the_design_and_gives_no_coupling():
    pair = zorim.xfmr(awg=30, fd=20, n=9, n2=7)
    assert "(COLLISION!)" in pair.report and pair.collision
    assert pair.values["collision"] == 1
    assert not {"k", "mutual_h", "lx_mutual_h"} & set(pair.values)
    apart = zorim.xfmr(awg=30, fd=20, fd2=24, n=9, n2=7)
    assert not apart.collision and 0 < apart.values["k"] < 1
    choke = zorim.choke(wd=0.225, wcd=0.2, fd=38, o=3, ow=4, n=24, f=100)
    assert "(COLLISION!)" in choke.report and choke.collision


def test_infinities_stay_infinite():
    choke = zorim.choke(wd=0.225, wcd=0.2, fd=38, o=3, ow=4, n=24, f=100)
    assert choke.values["acr_ohm"] == math.inf
    # Overlapping donuts: the headline gives what is still true of them.
    assert choke.best["acr_ohm"] == choke.values["dcr_ohm"]
    flat = zorim.solenoid(wd=0.225, wcd=0.2, fd=38, wl=0.01)
    assert flat.values["section_ratio"] == -math.inf


def test_results_are_read_only():
    design = zorim.solenoid(awg=30, fd=20, l=0.05, f=7000)
    for mapping in (design.values, design.units, design.best, design.best_methods, design.best_labels,
                    design.notes, design.inputs):
        assert isinstance(mapping, types.MappingProxyType)
    with pytest.raises(TypeError):
        design.values["q"] = 1e9
    with pytest.raises(AttributeError):
        design.report = ""
    with pytest.raises(ValueError):
        design.turns["r_m"][0] = 1.0


def test_turns_are_a_structured_array():
    design = zorim.xfmr(awg=30, fd=20, fd2=24, n=9, n2=7)
    turns = design.turns
    assert turns.dtype.names == ("r_m", "x_m", "wire_r_m", "winding")
    assert turns.dtype["winding"] == numpy.int32 and turns.dtype["r_m"] == numpy.float64
    assert list(numpy.bincount(turns["winding"])) == [9, 7]
    assert turns["r_m"].min() > 0.01


def test_best_is_the_headline_with_its_methods():
    design = zorim.solenoid(awg=30, fd=20, l=0.05, f=7000)
    assert {"l_h", "acr_ohm", "q", "c_self_f", "f_self_res_hz"} <= set(design.best)
    assert design.best.keys() == design.best_methods.keys() == design.best_labels.keys()
    assert design.best_labels["f_self_res_hz"] == "Self-resonance"
    assert all(isinstance(m, str) and m for m in design.best_methods.values())
    tuned = zorim.solenoid(awg=30, fd=20, l=0.05, c=100)
    assert tuned.best["f_res_hz"] > 0


def test_repr_and_notebook_display():
    design = zorim.solenoid(awg=30, fd=20, l=0.05, f=7000)
    shown = repr(design)
    assert shown.startswith("<zorim.Design solenoid(awg=30, fd=20, l=0.05, f=7000): L=")
    assert "N=55" in shown and "Q=" in shown
    page = design._repr_html_()
    assert "<table>" in page and "Inductance" in page and html.escape(design.best_methods["q"]) in page
    assert "&gt; solenoid: awg[30]" in page  # the report, escaped
    assert "k=collision" in repr(zorim.xfmr(awg=30, fd=20, n=9, n2=7))


def test_wire_and_lcf_give_values():
    wire = zorim.wire(awg=32)
    assert wire.values["wire_cu_dia_m"] == pytest.approx(0.2019e-3, rel=1e-3)
    assert {"wire_awg", "wire_od_m", "skin_freq_hz", "dcr_ohm_per_m"} <= set(wire.values)
    circuit = zorim.lcf(l=5, c=15)
    assert circuit.values["f_hz"] == pytest.approx(581.2e3, rel=1e-4)
    assert "q" in zorim.lcf(c=20, f=900, r=25).values


@pytest.mark.filterwarnings("ignore::DeprecationWarning")  # Debian's pint, loading its units
def test_pint_quantities_are_converted_to_the_flags_unit():
    pint = pytest.importorskip("pint")
    u = pint.UnitRegistry()
    plain = zorim.solenoid(awg=30, fd=20, l=0.05, f=7000)
    given = zorim.solenoid(awg=30, fd=2 * u.cm, l=50 * u.uH, f=7 * u.MHz)
    assert given.report == plain.report
    assert zorim.choke(awg=30, fd=20, ow=4, o=3, oo=-200 * u.um, n=50).report == zorim.choke(
        awg=30, fd=20, ow=4, o=3, oo=-0.2, n=50).report
    with pytest.raises(ValueError, match="'fd'"):
        zorim.solenoid(awg=30, fd=2 * u.mH, n=10)


def test_a_nul_in_a_file_name_is_refused(scratch):
    with pytest.raises(zorim.Error) as caught:
        zorim.solenoid(awg=30, fd=20, n=5, file="m\0evil")
    assert caught.value.status == 1 and caught.value.line.startswith("> -ERROR- ")
    assert list(scratch.iterdir()) == []


def test_frame_has_a_row_per_design_with_inputs_values_and_error():
    pandas = pytest.importorskip("pandas")
    designs = [("solenoid", dict(awg=30, fd=20, n=10)), ("solenoid", dict(awg=30, fd=0, n=10)),
               ("donut", dict(awg=30, fd=20, ow=3, n=12, f=100))]
    results = zorim.sweep(designs)
    table = zorim.frame(results)
    assert isinstance(table, pandas.DataFrame) and len(table) == 3
    assert list(table.columns[:5]) == ["command", "awg", "fd", "n", "ow"]
    assert table["error"].isna().tolist() == [True, False, True]
    assert table["error"][1] == "> -ERROR- -fd must be greater than zero !"
    assert table["l_total_h"][0] == results[0].values["l_total_h"]
    assert table["acr_ohm"].isna().tolist() == [True, True, False]
    # The headline, to rank by: one figure per question.
    assert table["best_q"][2] == results[2].best["q"]
    assert table["best_l_h"][0] == results[0].best["l_h"]


def test_grid_runs_the_product():
    pytest.importorskip("pandas")
    table = zorim.grid(zorim.solenoid, awg=range(14, 25), fd=[10, 20, 40], l=0.01, f=7000)
    assert len(table) == 33 and table["error"].isna().all()
    assert sorted(set(zorim.frame([zorim.solenoid(awg=18, fd=20, l=0.01, f=7000)]).columns)) == sorted(
        set(table.columns))
    row = table[(table.awg == 18) & (table.fd == 20)].iloc[0]
    assert row["l_total_h"] == zorim.solenoid(awg=18, fd=20, l=0.01, f=7000).values["l_total_h"]
    assert len(zorim.grid("xfmr", awg=30, fd=20, fd2=[0, 24], n=9, n2=7, workers=1)) == 2


LIMITED = textwrap.dedent(
    """
    import resource, sys
    import zorim
    # The interpreter as it is, plus a little: no room for a thread's stack.
    size = int(open("/proc/self/status").read().split("VmSize:")[1].split()[0]) * 1024
    resource.setrlimit(resource.RLIMIT_AS, (size + (4 << 20), resource.RLIM_INFINITY))
    designs = [("solenoid", dict(awg=30, fd=20, n=10 + i)) for i in range(40)]
    try:
        results = zorim.sweep(designs, executor=sys.argv[1])
    except zorim.WorkerError as e:
        print("WorkerError", e)
    except (zorim.Error, MemoryError) as e:
        print(type(e).__name__)
    else:
        print("results", len(results))
    """
)


@pytest.mark.parametrize("executor", ["threads", "processes"])
def test_workers_that_cannot_start_give_a_clear_error(scratch, executor):
    (scratch / "limited.py").write_text(LIMITED)
    run = subprocess.run([sys.executable, "limited.py", executor], capture_output=True, text=True,
                         timeout=120)
    assert run.stdout.startswith(("WorkerError sweep()", "results 40", "MemoryError")), (
        run.stdout + run.stderr)


def test_a_run_on_a_thread_stops_when_its_flag_is_set():
    import threading

    flag, outcome = zorim.Cancel(), []

    def long_run():
        try:
            zorim.run(["spiral", "-awg", "30", "-fd", "10", "-l", "1e308"], cancel=flag)
        except zorim.Cancelled as e:
            outcome.append(e)

    worker = threading.Thread(target=long_run)
    worker.start()
    worker.join(0.5)
    assert worker.is_alive()  # still summing
    flag.set()
    worker.join(60)
    assert not worker.is_alive() and len(outcome) == 1
