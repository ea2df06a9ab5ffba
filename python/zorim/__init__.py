"""Air-core inductors and transformers: the zorim program as a Python module.

    import zorim
    coil = zorim.solenoid(awg=30, fd=20, l=0.05, f=7000)
    coil.values["n_total"], coil.values["acr_ohm"]    # 55, 6.45...
    print(coil.report)      # what `zorim solenoid -awg 30 ...` prints

run(words) runs one command line as the program would and returns its
standard output, standard error and exit status.  The design commands
(spiral, solenoid, donut, choke, brooks, xfmr) are functions whose keywords
are the command's flags without the dash, in the program's own units
(millimetres, metres of wire, mH, pF, kHz); they return a Design: the report
the program prints for the same flags, every reported quantity in SI units
(.values) and every turn (.turns); field=True adds the figures from the
winding's own field.  wire, lcf and pvc return their report.
A design the program refuses raises zorim.Error with the program's error
line.  sweep() evaluates many designs in parallel, on local processes or on
any concurrent.futures executor (a Dask cluster's included).
"""

import dataclasses
import inspect
import json
import math
import numbers
import os

from . import _zorim

__all__ = [
    "Completed",
    "Design",
    "Error",
    "run",
    "sweep",
    "wire",
    "lcf",
    "pvc",
    "spiral",
    "solenoid",
    "donut",
    "choke",
    "brooks",
    "xfmr",
]

# The commands that compute a winding and hand back its design.
DESIGN_COMMANDS = ("spiral", "solenoid", "donut", "choke", "brooks", "xfmr")
# The commands that only print a table or a few numbers.
TEXT_COMMANDS = ("wire", "lcf", "pvc")


def _text(data):
    # The program writes UTF-8; any other byte survives as a lone surrogate,
    # so that text.encode("utf-8", "surrogateescape") gives the bytes back.
    return data.decode("utf-8", "surrogateescape")


class Error(Exception):
    """A run the program ended with an error.

    str(error) is the program's error line, for instance
    "> -ERROR- -fd must be greater than zero !" (for a mistake in the flags,
    the first line of the program's message on standard error).  .report is
    the standard output up to and including that line, .status the exit
    status the program would end with.
    """

    def __init__(self, line, report="", status=1):
        super().__init__(line)
        self.line = line
        self.report = report
        self.status = status

    def __str__(self):
        return self.line

    def __reduce__(self):
        return (Error, (self.line, self.report, self.status))

    def __eq__(self, other):
        return isinstance(other, Error) and self.__reduce__() == other.__reduce__()

    __hash__ = Exception.__hash__


@dataclasses.dataclass(frozen=True)
class Completed:
    """One run: standard output, standard error and the exit status."""

    stdout: str
    stderr: str
    status: int


@dataclasses.dataclass(frozen=True, repr=False)
class Design:
    """The result of a design command.

    command: the command word; args: the command line after the program's
    name that made it; report: its standard output, progress marks
    included; values: every reported quantity in SI units, by name (see the
    README's "From Python"); units: the unit of each value; turns: one row
    (radius, axial position, wire radius, winding) per turn in metres,
    winding 0 the primary and 1 a transformer's secondary; notes: how some
    figures were found, or why they were not.
    """

    command: str
    args: tuple
    report: str
    values: dict
    units: dict
    turns: tuple
    notes: dict

    def __repr__(self):
        shown = ", ".join(
            f"{k}={self.values[k]:.6g}"
            for k in ("l_total_h", "n_total", "n2_total", "k", "dcr_ohm")
            if isinstance(self.values.get(k), (int, float))
        )
        return f"<zorim.Design {self.command}: {shown}>"


def run(words):
    """Runs `zorim <words...>` and returns a Completed with the program's
    standard output, standard error and exit status, exactly as the program
    gives them (help texts, -h listings and errors included)."""
    if isinstance(words, (str, bytes)):
        raise TypeError("run() takes a list of words, as the program's command line")
    words = [os.fspath(w) for w in words]
    out, err, status, _ = _zorim.run(words)
    return Completed(_text(out), _text(err), status)


# --- The keyword functions, made from the program's flag declarations -----

_KINDS = {"bool": bool, "int": int, "float": float, "string": str}


def _default(kind, text):
    if kind == "bool":
        return text == "true"
    if kind == "int":
        return int(text)
    if kind == "float":
        return float(text)
    return text


def _word(command, flag, value):
    """The command-line word of one keyword: "-name=value" (a bool flag is
    "-name" when true and left out when false)."""
    name, kind = flag[0], flag[1]

    def wrong(what):
        return TypeError(f"{command}() keyword {name!r} takes {what}, not {type(value).__name__}")

    if kind == "bool":
        if not isinstance(value, bool):
            raise wrong("a bool")
        return [f"-{name}"] if value else []
    if kind == "string":
        if not isinstance(value, (str, os.PathLike)):
            raise wrong("a str")
        return [f"-{name}={os.fspath(value)}"]
    if isinstance(value, (bool, str, bytes)) or not isinstance(value, numbers.Real):
        raise wrong("an int" if kind == "int" else "a number")
    if kind == "int":
        if not isinstance(value, numbers.Integral):
            raise wrong("an int")
        return [f"-{name}={int(value)}"]
    # repr() writes the shortest text that reads back to the same double.
    return [f"-{name}={float(value)!r}"]


# Beside their flags, the design commands take what the caller wants of the
# design past the report: `field`, the AC resistance and inductance from the
# winding's own field (seconds of work for a big winding), and for xfmr,
# which has no frequency of its own, `field_f`, theirs (kHz, as -f).
# (kind, type word, usage, default), as a flag's declaration.
_OPTIONS = {
    "field": ("bool", "bool", "the AC figures from the winding's field (slow)", "false"),
    "field_f": ("float", "float", "frequency of the field's figures (kHz)", "0"),
}


class _Command:
    def __init__(self, word, flags):
        self.word = word
        self.flags = {f[0]: f for f in flags}
        self.options = {}
        if word in DESIGN_COMMANDS:
            names = ("field", "field_f") if word == "xfmr" else ("field",)
            self.options = {n: (n, *_OPTIONS[n]) for n in names}
        assert not self.options.keys() & self.flags.keys()
        self.signature = inspect.Signature(
            [
                inspect.Parameter(
                    f[0],
                    inspect.Parameter.KEYWORD_ONLY,
                    default=_default(f[1], f[4]),
                    annotation=_KINDS.get(f[1], str),
                )
                for f in (*self.flags.values(), *self.options.values())
            ]
        )

    def job(self, keywords):
        """What runs for `keywords`: the command line (flags in declaration
        order), whether the field's figures are wanted, and their frequency
        in Hz."""
        try:
            self.signature.bind(**keywords)
        except TypeError as e:
            raise TypeError(f"{self.word}() {e}") from None
        words = [self.word]
        for name, flag in self.flags.items():
            if name in keywords:
                words += _word(self.word, flag, keywords[name])
        for name, option in self.options.items():
            if name in keywords:
                _word(self.word, option, keywords[name])  # its type checked
        field = keywords.get("field", False)
        return tuple(words), field, 1e3 * float(keywords.get("field_f", 0))


def _command_table():
    table = {}
    for word, flags in _zorim.command_flags():
        if word in DESIGN_COMMANDS or word in TEXT_COMMANDS:
            table[word] = _Command(word, flags)
    return table


_COMMANDS = _command_table()


def _failure(out, err, status):
    """The Error of a failed run: the program's error line on standard
    output, or the first line of a flag mistake on standard error."""
    report = _text(out)
    for line in reversed(report.splitlines()):
        if line.startswith("> -ERROR- "):
            return Error(line, report, status)
    first = _text(err).split("\n", 1)[0]
    return Error(first or f"zorim ended with status {status}", report, status)


def _turn(row):
    r, x, wr, winding = row
    return (float(r), float(x), float(wr), int(winding))


def _evaluate(job):
    """Runs one design command line: its Design, or raises Error."""
    words, field, field_f_hz = job
    out, err, status, text = _zorim.run(words, True, field, field_f_hz)
    if status != 0 or not text:
        raise _failure(out, err, status)
    design = json.loads(text)
    if "error" in design:
        raise _failure(out, err, status or 1)
    return Design(
        command=words[0],
        args=tuple(words),
        report=_text(out),
        values=design.get("values", {}),
        units=design.get("units", {}),
        turns=tuple(_turn(row) for row in design.get("turns", ())),
        notes=design.get("notes", {}),
    )


def _print(job):
    """Runs one of the table commands: its report, or raises Error."""
    out, err, status, _ = _zorim.run(job[0])
    if status != 0:
        raise _failure(out, err, status)
    return _text(out)


def _doc(command):
    kind = "Design" if command.word in DESIGN_COMMANDS else "report (str)"
    lines = [
        f"Runs `zorim {command.word}` with the flags given as keywords and returns its {kind}.",
        "",
        "A flag left out, or given its default, counts as not given.",
        "",
        "Keywords (the program's units):",
    ]
    for name, kind_, type_word, usage, dflt in command.flags.values():
        shown = f" [default {dflt}]" if dflt not in ("", "0") else ""
        lines.append(f"    {name} ({kind_}): {usage}{shown}")
    if command.options:
        lines += ["", "Beside the flags (nothing of the report changes):"]
        for name, kind_, _, usage, _ in command.options.values():
            lines.append(f"    {name} ({kind_}): {usage}")
    return "\n".join(lines)


def _make(command):
    evaluate = _evaluate if command.word in DESIGN_COMMANDS else _print

    def function(**keywords):
        return evaluate(command.job(keywords))

    function.__name__ = function.__qualname__ = command.word
    function.__module__ = __name__
    function.__signature__ = command.signature
    function.__doc__ = _doc(command)
    return function


wire = _make(_COMMANDS["wire"])
lcf = _make(_COMMANDS["lcf"])
pvc = _make(_COMMANDS["pvc"])
spiral = _make(_COMMANDS["spiral"])
solenoid = _make(_COMMANDS["solenoid"])
donut = _make(_COMMANDS["donut"])
choke = _make(_COMMANDS["choke"])
brooks = _make(_COMMANDS["brooks"])
xfmr = _make(_COMMANDS["xfmr"])


# --- Many designs at once ---------------------------------------------------


def _run_batch(batch):
    """Evaluates a batch of jobs where the executor runs it; a failed design
    is kept as its Error, so that a search goes on past the windings the
    program refuses."""
    results = []
    for job in batch:
        try:
            results.append(_evaluate(job) if job[0][0] in DESIGN_COMMANDS else _print(job))
        except Error as e:
            results.append(e)
    return results


def _local_executor():
    import concurrent.futures
    import multiprocessing
    import threading

    # Workers forked from this process start at once and need nothing of
    # the caller's script.  But a fork copies only the thread that forks:
    # where the caller runs other threads (a Dask client, a GUI), one of
    # them may hold a lock the copy would wait for forever, and the workers
    # come from a fork server instead, which imports the caller's main
    # module afresh (hence the usual `if __name__ == "__main__":`).
    method = "fork" if threading.active_count() == 1 else "forkserver"
    return concurrent.futures.ProcessPoolExecutor(mp_context=multiprocessing.get_context(method))


def sweep(designs, executor=None, batch=None):
    """Evaluates many designs in parallel and returns their results in order.

    designs: (command, keywords) pairs, e.g. ("solenoid", {"awg": 30,
    "fd": 20, "l": 1}).  Each result is what the command's function returns
    (a Design, or the report of wire, lcf and pvc), or the zorim.Error of a
    design the program refuses (returned, not raised).  A bad keyword
    raises TypeError before anything runs.

    executor: None runs the designs on local processes, one per core
    (forked from this one, or, where it runs other threads, from a fork
    server that imports the main module afresh: guard a script's own work
    with `if __name__ == "__main__":`); any
    concurrent.futures executor runs them there instead, for instance a Dask
    cluster's: distributed.Client(...).get_executor().  The designs travel
    in batches of `batch` (by default about four batches per worker) so that
    the many small ones do not each pay a round trip.
    """
    jobs = []
    for command, keywords in designs:
        if command not in _COMMANDS:
            raise TypeError(f"sweep() has no command {command!r}")
        jobs.append(_COMMANDS[command].job(dict(keywords)))
    if not jobs:
        return []
    if executor is None:
        with _local_executor() as local:
            return _sweep_on(local, jobs, batch)
    return _sweep_on(executor, jobs, batch)


def _sweep_on(executor, jobs, batch):
    workers = getattr(executor, "_max_workers", None) or os.cpu_count() or 1
    size = batch or max(1, math.ceil(len(jobs) / (4 * workers)))
    futures = [executor.submit(_run_batch, jobs[i : i + size]) for i in range(0, len(jobs), size)]
    results = []
    for future in futures:
        results += future.result()
    return results
