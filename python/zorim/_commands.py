"""The keyword functions: one per command, made from the program's own
flag declarations, and the runs behind them."""

import inspect
import numbers
import os
import re

from . import _binding
from ._results import Design, Error, Result, text

_KINDS = {"bool": bool, "int": int, "float": float, "string": str, "unset float": float}

# Beside their flags, the design commands take the options of the engine's
# table that are a user's choice (field: the AC figures from the winding's
# own field; budget_s: the bound on the time of the work past the report;
# ...), by the table's names and in its units, and xfmr, which has no
# frequency of its own, `field_f`: that of the field's figures in kHz, as -f
# is (the engine's field_f_hz).  As a flag's declaration: (name, kind, type
# word, usage, default).
_FIELD_F = ("field_f", "float", "float", "frequency of the field's figures (kHz)", "0")


def _user_options(xfmr):
    options = {}
    for name, kind, unit, dflt, lo, hi, what, scope, user in _binding.options():
        if user and (scope == "design" or (scope == "xfmr" and xfmr)):
            usage = f"{what} ({unit})" if unit else what
            # A default outside the option's range is no value: the keyword
            # is None until given (a bound on the time: the engine's own).
            unset = kind != "bool" and not lo <= dflt <= hi
            shown = "" if unset else ("true" if dflt else "false") if kind == "bool" else repr(dflt)
            options[name] = (name, "unset " + kind if unset else kind, kind, usage, shown)
    if xfmr:
        options["field_f"] = _FIELD_F
    return options


def option_value(name, value, what=""):
    """`value` as the engine's option `name` takes it, checked as a run
    checks it (TypeError or ValueError naming the option), before any run."""
    try:
        _binding.check_option(name, value)
    except (TypeError, ValueError) as e:
        raise type(e)(f"{what} {e}".strip()) from None
    return value


# Flags whose value the program derives from others where those are given:
# an error about one of them is about what it came from.
_DERIVED = {"wd": ("awg", "b"), "wcd": ("awg",), "wd2": ("awg2", "b2"), "wcd2": ("awg2",)}

# A flag's unit as its usage text ends, "(mm)", in the names pint knows.
_UNIT = re.compile(r"\(([^()]+)\)\s*$")
_PINT_NAMES = {"Ohms": "ohm", "turns": "", "m": "m"}


def _default(kind, value):
    if kind.startswith("unset "):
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
            self.options = _user_options("n2" in self.flags)
            self.units.update({n: flag_unit(o[3]) for n, o in self.options.items()})
            if "field_f" in self.options:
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
        """What runs for `keywords`: (command line, the engine's options by
        name, the inputs as given in the program's units)."""
        unknown = keywords.keys() - self.signature.parameters.keys()
        if unknown:
            raise TypeError(f"{self.word}() got an unexpected keyword argument {min(unknown)!r}")
        inputs = {n: _plain(self.word, n, self.units.get(n, ""), v) for n, v in keywords.items()}
        words = [self.word]
        for name, flag in self.flags.items():
            if name in inputs:
                words += self._word(flag, inputs[name])
        # An unset option given as None stays unset.
        options = {n: inputs.pop(n) for n in self.options if n in inputs}
        options = {n: v for n, v in options.items() if v is not None or not self.options[n][1].startswith("unset ")}
        for name, value in options.items():
            self._word(self.options[name], value)  # its type checked
        if "field_f" in options:
            options["field_f_hz"] = 1e3 * float(options.pop("field_f"))
        # Checked as the run checks them, before anything runs.
        for name, value in options.items():
            option_value(name, value, f"{self.word}() keyword {name!r}:")
        return (tuple(words), options, inputs)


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
    words, options, inputs = job
    command = COMMANDS[words[0]]
    try:
        run = _binding.run(list(words), design=True, turns=command.kind == "design", cancel=cancel,
                           **options)
    except ValueError as e:
        raise ValueError(f"{words[0]}(): {e}") from None
    if run["cancelled"]:
        raise Cancelled()
    if run["status"] != 0 or run["error"] or (command.kind == "design" and "values" not in run):
        raise failure(run, words[0], inputs)
    cls = Design if command.kind == "design" else Result
    return cls(words[0], words, inputs, text(run["stdout"]), run, run.get("turns"), options)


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
