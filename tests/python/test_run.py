# zorim.run and the keyword functions against the program's own bytes.
import inspect
import random
import re

import pytest

import zorim
from conftest import program


def same_as_program(words):
    r = zorim.run(words)
    out, err, status = program(words)
    assert r.stdout.encode("utf-8", "surrogateescape") == out
    assert r.stderr.encode("utf-8", "surrogateescape") == err
    assert r.status == status


# Every command, the help texts and listings, flag mistakes and refusals.
COMMAND_LINES = [
    [],
    ["help"],
    ["help", "-v"],
    ["-h"],
    ["/h"],
    ["wire", "-awg", "32"],
    ["wire", "-wcd", "0.5", "-b", "2"],
    ["wire"],
    ["lcf", "-l", "1", "-c", "100"],
    ["lcf", "-f=7000", "-c", "-5"],
    ["pvc"],
    ["pvc", "-i"],
    ["spiral", "-awg", "30", "-fd", "10", "-n", "12", "-c", "10"],
    ["solenoid", "-awg", "30", "-fd", "20", "-l", "0.05", "-f", "7000"],
    ["solenoid", "-wd", "0.5", "-wcd", "0.4", "-fd", "20", "-wl", "3"],
    ["donut", "-awg", "28", "-fd", "15", "-ow", "5", "-n", "40", "-f", "500"],
    "choke -awg 30 -fd 20 -ow 4 -o 3 -oo 1 -n 60 -f 100".split(),
    ["brooks", "-awg", "30", "-l", "0.02"],
    "xfmr -awg 30 -fd 20 -n 20 -n2 10 -fd2 24 -ow 2 -ow2 2".split(),
    ["solenoid", "-h"],
    ["xfmr", "--help"],
    ["solenoid", "-x", "1"],
    ["solenoid", "-n", "2.5"],
    ["solenoid", "-awg"],
    ["solenod", "-awg", "30"],
    ["solenoid", "-awg", "30", "-fd", "20"],
    ["solenoid", "-awg", "30", "-fd", "20", "-n", "10", "-b", "3"],
    ["choke", "-awg", "30", "-fd", "20", "-n", "10", "-f", "1", "-c", "1"],
    ["xfmr", "-awg", "30", "-fd", "20", "-n", "5"],
]


@pytest.mark.parametrize("words", COMMAND_LINES, ids=lambda w: " ".join(w) or "(none)")
def test_run_gives_the_programs_bytes(words):
    same_as_program(words)


def test_the_model_file_is_the_programs(scratch):
    words = ["donut", "-awg", "30", "-fd", "20", "-ow", "3", "-n", "12", "-file", "m"]
    r = zorim.run(words)
    ours = (scratch / "m.scad").read_bytes()
    (scratch / "theirs").mkdir()
    out, _, _ = program(words, cwd=scratch / "theirs")
    assert r.stdout.encode() == out
    assert ours == (scratch / "theirs" / "m.scad").read_bytes()


# The keyword functions: the same report as the command line written out by
# hand, for the same flags.
KEYWORD_CASES = [
    ("solenoid", dict(awg=30, fd=20, l=0.05, f=7000), "-awg 30 -fd 20 -l 0.05 -f 7000"),
    ("spiral", dict(wd=0.3, wcd=0.25, fd=10, n=12, c=10.5),
     "-wd 0.3 -wcd 0.25 -fd 10 -n 12 -c 10.5"),
    ("donut", dict(awg=26.5, b=2, fd=15, ow=5, wl=4), "-awg 26.5 -b 2 -fd 15 -ow 5 -wl 4"),
    (
        "choke",
        dict(awg=30, fd=20, ow=4, o=3, oo=-0.5, n=60, c=200),
        "-awg 30 -fd 20 -ow 4 -o 3 -oo -0.5 -n 60 -c 200",
    ),
    ("brooks", dict(awg=30, l=0.02, f=300), "-awg 30 -l 0.02 -f 300"),
    (
        "xfmr",
        dict(awg=30, awg2=32, b2=2, fd=20, fd2=24, ow=2, ow2=3, oo=1, n=20, n2=12),
        "-awg 30 -awg2 32 -b2 2 -fd 20 -fd2 24 -ow 2 -ow2 3 -oo 1 -n 20 -n2 12",
    ),
]


@pytest.mark.parametrize("command,keywords,line", KEYWORD_CASES, ids=[c[0] for c in KEYWORD_CASES])
def test_report_is_the_programs_stdout(command, keywords, line):
    design = getattr(zorim, command)(**keywords)
    out, err, status = program([command, *line.split()])
    assert (status, err) == (0, b"")
    assert design.report.encode() == out
    assert design.command == command


def test_table_commands_return_their_report():
    assert zorim.wire(awg=32).report.encode() == program(["wire", "-awg", "32"])[0]
    assert zorim.lcf(l=1, f=7000).report.encode() == program(["lcf", "-l", "1", "-f", "7000"])[0]
    assert zorim.pvc(i=True).report.encode() == program(["pvc", "-i"])[0]


def listed_flags(command):
    """The flag names of the command's -h listing."""
    _, err, _ = program([command, "-h"])
    return re.findall(r"^  -(\w+)", err.decode(), re.M)


KINDS = zorim.commands()
DESIGN_COMMANDS = sorted(w for w, k in KINDS.items() if k == "design" and hasattr(zorim, w))
TEXT_COMMANDS = sorted(w for w, k in KINDS.items() if k == "text" and hasattr(zorim, w))


def test_every_command_has_its_function():
    assert {"spiral", "solenoid", "donut", "choke", "brooks", "xfmr"} <= set(DESIGN_COMMANDS)
    assert {"wire", "lcf", "pvc"} <= set(TEXT_COMMANDS)


@pytest.mark.parametrize("command", DESIGN_COMMANDS + TEXT_COMMANDS)
def test_keywords_are_exactly_the_flags(command):
    # and, for the designs, what is wanted beside the report
    options = {"field", "field_f", "budget_s"} if command == "xfmr" else {"field", "budget_s"}
    options = options if command in DESIGN_COMMANDS else set()
    signature = inspect.signature(getattr(zorim, command))
    assert set(signature.parameters) == set(listed_flags(command)) | options
    assert all(p.kind is p.KEYWORD_ONLY for p in signature.parameters.values())


def test_bad_keywords_raise_type_error():
    with pytest.raises(TypeError, match="wd2"):
        zorim.solenoid(awg=30, fd=20, n=10, wd2=1)
    with pytest.raises(TypeError):
        zorim.solenoid(30)
    bad_ones = (dict(awg="30"), dict(awg=True), dict(n=2.5), dict(n="2"), dict(file=3),
                dict(field=1), dict(field_f=7000))
    for bad in bad_ones:
        with pytest.raises(TypeError):
            zorim.solenoid(**{"fd": 20, "n": 10, "awg": 30, **bad})
    with pytest.raises(TypeError):
        zorim.pvc(i=1)


@pytest.mark.parametrize(
    "command,keywords,words",
    [
        ("solenoid", dict(awg=30, fd=20), ["-awg", "30", "-fd", "20"]),
        ("solenoid", dict(awg=30, fd=-20, n=10), ["-awg", "30", "-fd", "-20", "-n", "10"]),
        ("xfmr", dict(awg=30, fd=20, n2=5), ["-awg", "30", "-fd", "20", "-n2", "5"]),
        ("solenoid", dict(awg=30, fd=20, n=2**63), ["-awg", "30", "-fd", "20", f"-n={2**63}"]),
        ("wire", dict(), []),
    ],
)
def test_a_refused_design_raises_the_programs_error_line(command, keywords, words):
    out, err, status = program([command, *words])
    with pytest.raises(zorim.Error) as caught:
        getattr(zorim, command)(**keywords)
    printed = [l for l in out.decode().splitlines() if l.startswith("> -ERROR- ")]
    assert str(caught.value) == (printed[-1] if printed else err.decode().splitlines()[0])
    assert caught.value.status == status != 0
    assert caught.value.report.encode() == out


# Held out: command lines drawn at random from each command's flags, with
# values that are sometimes out of range, through run and through the
# keyword functions.
def random_case(rng):
    command = rng.choice(DESIGN_COMMANDS)
    flags = listed_flags(command)
    keywords = {}
    targets = ["n", "l", "wl"]
    target = rng.choice(targets)
    for name in sorted(flags):
        if name == "file" or (name in targets and name != target) or rng.random() < 0.4:
            continue
        if name in ("n", "n2"):
            value = rng.randint(-1, 40)
        elif name in ("b", "b2"):
            value = rng.choice([1, 2, 2, 3])
        elif name in ("ow", "ow2", "o"):
            value = rng.randint(0, 4)
        elif name in ("awg", "awg2"):
            value = rng.choice([18, 24.5, 30, 36, -1])
        elif name == "l":
            value = rng.choice([0.001, 0.01, 0.02])
        elif name == "wl":
            value = rng.uniform(0.1, 2)
        elif name in ("fd", "fd2"):
            value = rng.uniform(-2, 30)
        elif name == "oo":
            value = rng.uniform(-2, 2)
        else:
            value = rng.choice([rng.uniform(0.05, 1), 0, 1e3 * rng.random()])
        keywords[name] = value
    return command, keywords


@pytest.mark.parametrize("seed", range(40))
def test_random_command_lines(seed):
    rng = random.Random(seed)
    command, keywords = random_case(rng)
    words = [command] + [f"-{k}={v!r}" for k, v in keywords.items()]
    same_as_program(words)
    out, err, status = program(words)
    try:
        result = getattr(zorim, command)(**keywords)
    except zorim.Error as e:
        assert status != 0 and e.report.encode() == out
    else:
        assert (status, err) == (0, b"") and result.report.encode() == out
