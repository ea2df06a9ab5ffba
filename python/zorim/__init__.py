"""Air-core inductors and transformers: the zorim program as a Python module.

    import zorim
    coil = zorim.solenoid(awg=30, fd=20, l=0.05, f=7000)
    coil.values["n_total"], coil.best["q"]    # 55, 123.4...
    print(coil.report)      # what `zorim solenoid -awg 30 ...` prints

run(words) runs one command line as the program would and returns its
standard output, standard error and exit status.  Each command is a function
whose keywords are the command's flags without the dash, in the program's own
units (millimetres, metres of wire, mH, pF, kHz) or as pint quantities; the
design commands (spiral, solenoid, donut, choke, brooks, xfmr) return a
Design: the report the program prints for the same flags, every reported
figure in SI units (.values), the headline (.best) and every turn (.turns);
wire and lcf return a Result with their report and values, pvc its report.
A run the program refuses raises zorim.Error (a ValueError) with the
program's error line.  sweep() evaluates many designs in parallel, on
threads, local processes or any concurrent.futures executor; frame() and
grid() give tables (pandas).  Ctrl-C stops a run or a sweep, on any
thread: the runs of a caller's own thread pool stop with KeyboardInterrupt,
and those it starts until the main thread has taken its KeyboardInterrupt
down.
"""

from . import _binding
from ._commands import COMMANDS as _COMMANDS
from ._commands import Cancelled
from ._commands import make as _make
from ._results import Completed, Design, Error, Result, WorkerError, text as _text
from ._sweep import sweep
from ._tables import frame, grid

__version__ = _binding.version

# A flag that makes the runs holding it give up soon: .set(), .is_set().
Cancel = _binding.Cancel

__all__ = [
    "Cancel", "Cancelled", "Completed", "Design", "Error", "Result", "WorkerError",
    "run", "sweep", "frame", "grid", "commands", "figures",
]


def run(words, *, cancel=None):
    """Runs `zorim <words...>` and returns a Completed with the program's
    standard output, standard error and exit status, exactly as the program
    gives them (help texts, -h listings and errors included).

    cancel: a zorim.Cancel; another thread's cancel.set() makes the run give
    up soon and raise zorim.Cancelled.  (Ctrl-C does so by itself, on any
    thread, with KeyboardInterrupt, where Python takes SIGINT as Ctrl-C.)"""
    import os

    if isinstance(words, (str, bytes)):
        raise TypeError("run() takes a list of words, as the program's command line")
    r = _binding.run([os.fspath(w) for w in words], cancel=cancel)
    if r["cancelled"]:
        raise Cancelled("the run was cancelled")
    return Completed(_text(r["stdout"]), _text(r["stderr"]), r["status"])


def commands():
    """{word: kind} of every command word the program knows, aliases
    included ("design", "text" or "help")."""
    return {word: kind for word, kind, _ in _binding.commands()}


def figures():
    """Every figure a command's values can hold, as (group, name, unit,
    description); group "coil" for spiral, solenoid, donut, choke and
    brooks, then "xfmr", "wire" and "lcf"."""
    return list(_binding.figures())


# One function per command, made from its flag declarations (the stub
# __init__.pyi spells them out for type checkers).
for _word, _command in _COMMANDS.items():
    globals()[_word] = _make(_command, __name__)
    __all__.append(_word)
del _word, _command
