"""The keyword functions: one per command, made from the program's own
flag declarations, and the runs behind them."""

import inspect
import numbers
import os
import re

from . import _binding
from ._results import Design, Error, Result, text

_KINDS = {"bool": bool, "int": int, "float": float, "string": str, "seconds": float}

# Beside their flags, the design commands take what the caller wants of the
# design past the report: `field`, the AC resistance and inductance from the
# winding's own field (seconds of work for a big winding), and for xfmr,
# which has no frequency of its own, `field_f`, theirs (kHz, as -f); and
# `budget_s`, the bound on the time of that work and of the self-resonance
# (None the program's own, math.inf none).
# (kind, type word, usage, default), as a flag's declaration.
_OPTIONS = {
    "field": ("bool", "bool", "the AC figures from the winding's field (slow)", "false"),
    "field_f": ("float", "float", "frequency of the field's figures (kHz)", "0"),
    "budget_s": ("seconds", "float", "bound on the time of the work past the report (s)", ""),
}

# Flags whose value the program derives from others where those are given:
# an error about one of them is about what it came from.
_DERIVED = {"wd": ("awg", "b"), "wcd": ("awg",), "wd2": ("awg2", "b2"), "wcd2": ("awg2",)}

# A flag's unit as its usage text ends, "(mm)", in the names pint knows.
_UNIT = re.compile(r"\(([^()]+)\)\s*$")
_PINT_NAMES = {"Ohms": "ohm", "turns": "", "m": "m"}


def _default(kind, value):
    if kind == "seconds":
        return None
    if kind == "bool":
        return value == "true"
    if kind == "int":
        return int(value)
    if kind == "float":
        return float(value)
    return value


def flag_unit(usage):
    """The unit of a flag from its usage text ("form dia (mm)" -> "mm"),
    "" for a plain number."""
    m = _UNIT.search(usage)
    unit = m.group(1) if m else ""
    return _PINT_NAMES.get(unit, unit if re.fullmatch(r"[A-Za-z]+", unit) else "")


def _plain(command, name, unit, value):
    """A pint quantity converted to the flag's unit; anything else as given."""
    if hasattr(value, "magnitude") and hasattr(value, "to"):
        try:
            return value.to(unit or "dimensionless").magnitude
        except Exception as e:
            raise ValueError(f"{command}() keyword {name!r} takes {unit or 'a plain number'}: {e}") from None
    return value


class Command:
    """One command: its word, kind ("design" or "text"), flags and the
    signature of its function."""

    def __init__(self, word, kind, flags):
        self.word = word
        self.kind = kind
        self.flags = {f[0]: f for f in flags}
        self.units = {f[0]: flag_unit(f[3]) for f in flags}
        self.options = {}
        if kind == "design":
            names = ("field", "field_f", "budget_s") if "n2" in self.flags else ("field", "budget_s")
            self.options = {n: (n, *_OPTIONS[n]) for n in names}
            self.units["field_f"] = "kHz"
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

    def _word(self, flag, value):
        """The command-line word of one keyword: "-name=value" (a bool flag
        is "-name" when true and left out when false)."""
        name, kind = flag[0], flag[1]

        def wrong(what):
            return TypeError(f"{self.word}() keyword {name!r} takes {what}, not {type(value).__name__}")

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

    def job(self, keywords):
        """What runs for `keywords`: (command line, field wanted, its
        frequency in Hz, the inputs as given in the program's units, the
        bound on the time of the work past the report)."""
        unknown = keywords.keys() - self.signature.parameters.keys()
        if unknown:
            raise TypeError(f"{self.word}() got an unexpected keyword argument {min(unknown)!r}")
        inputs = {n: _plain(self.word, n, self.units.get(n, ""), v) for n, v in keywords.items()}
        words = [self.word]
        for name, flag in self.flags.items():
            if name in inputs:
                words += self._word(flag, inputs[name])
        budget = budget_seconds(inputs.pop("budget_s", None), f"{self.word}() keyword 'budget_s'")
        for name, option in self.options.items():
            if name in inputs:
                self._word(option, inputs[name])  # its type checked
        field = inputs.pop("field", False)
        field_f_hz = 1e3 * float(inputs.pop("field_f", 0))
        return (tuple(words), field, field_f_hz, inputs, budget)


def budget_seconds(value, what="budget_s"):
    """The bound on the time of the work past a report, as the extension
    takes it: None is 0, the program's own bound; otherwise a positive
    number of seconds, math.inf for none."""
    if value is None:
        return 0.0
    if isinstance(value, (bool, str, bytes)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{what} takes a number of seconds or None, not {type(value).__name__}")
    seconds = float(value)
    if not seconds > 0:  # NaN too
        raise ValueError(f"{what} must be a positive number of seconds (math.inf: no bound), not {value!r}")
    return seconds


def _table():
    kinds = {}
    for word, kind, canonical in _binding.commands():
        if word == canonical and kind in ("design", "text"):
            kinds[word] = kind
    return {w: Command(w, kinds[w], flags) for w, flags in _binding.command_flags() if w in kinds}


COMMANDS = _table()


class Cancelled(Exception):
    """A run given up because its cancel flag (zorim.Cancel) was set."""


def failure(run, command, inputs):
    """The Error of a refused run: the program's error line on standard
    output, or the first line of a flag mistake on standard error."""
    report, status = text(run["stdout"]), run["status"] or 1
    if run["error"]:
        line = f"> -ERROR- {run['error']} !"
    else:
        line = text(run["stderr"]).split("\n", 1)[0] or f"zorim ended with status {status}"
    note = ""
    named = re.match(r"-(\w+) ", run["error"])
    if named and named.group(1) not in inputs:
        given = [f"{n}={inputs[n]!r}" for n in _DERIVED.get(named.group(1), ()) if n in inputs]
        if given:
            note = f"-{named.group(1)} comes from {', '.join(given)}"
    return Error(line, report, status, command, inputs, note)


def evaluate(job, cancel=None):
    """Runs one command's job: its Result (a Design for the design
    commands), or raises Error (Cancelled where `cancel` stopped it)."""
    words, field, field_f_hz, inputs, budget = job
    command = COMMANDS[words[0]]
    run = _binding.run(list(words), design=True, turns=command.kind == "design", field=field,
                       field_f_hz=field_f_hz, cancel=cancel, budget_s=budget)
    if run["cancelled"]:
        raise Cancelled()
    if run["status"] != 0 or run["error"] or (command.kind == "design" and "values" not in run):
        raise failure(run, words[0], inputs)
    cls = Design if command.kind == "design" else Result
    return cls(words[0], words, inputs, text(run["stdout"]), run, run.get("turns"))


def _doc(command):
    kind = "Design" if command.kind == "design" else "Result"
    lines = [
        f"Runs `zorim {command.word}` with the flags given as keywords and returns its {kind}.",
        "",
        "A flag left out, or given its default, counts as not given.  A number",
        "may be a pint quantity: it is converted to the flag's unit.",
        "",
        "Keywords (the program's units):",
    ]
    for name, kind_, _, usage, dflt in command.flags.values():
        shown = f" [default {dflt}]" if dflt not in ("", "0") else ""
        lines.append(f"    {name} ({kind_}): {usage}{shown}")
    if command.options:
        lines += ["", "Beside the flags (nothing of the report changes):"]
        for name, kind_, _, usage, _ in command.options.values():
            lines.append(f"    {name} ({kind_}): {usage}")
    return "\n".join(lines)


def make(command, module):
    def function(**keywords):
        return evaluate(command.job(keywords))

    function.__name__ = function.__qualname__ = command.word
    function.__module__ = module
    function.__signature__ = command.signature
    function.__doc__ = _doc(command)
    function.command = command.word
    return function
