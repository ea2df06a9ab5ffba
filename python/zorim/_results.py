"""What a run gives back: Completed (a command line's output), Result and
Design (a command's figures with its report) and Error (a refused run)."""

import html
import math
import numbers
import types
import warnings

# numpy is imported where turns come (as the extension does): a process
# that wants figures only does not pay for it, in time or in address space.


def text(data):
    # The program writes UTF-8; any other byte survives as a lone surrogate,
    # so that text.encode("utf-8", "surrogateescape") gives the bytes back.
    return data.decode("utf-8", "surrogateescape")


class Error(ValueError):
    """A run the program refused.

    .line is the program's error line, for instance
    "> -ERROR- -fd must be greater than zero !" (for a mistake in the flags,
    the first line of the program's message on standard error); str(error)
    is that line, followed by the keyword that led to it where the line
    names a flag the caller did not give.  .report is the standard output up
    to and including that line, .status the exit status the program would
    end with; .command and .inputs say which design it was (as in a sweep).
    """

    def __init__(self, line, report="", status=1, command="", inputs=None, note=""):
        super().__init__(line)
        self.line = line
        self.report = report
        self.status = status
        self.command = command
        self.inputs = types.MappingProxyType(dict(inputs or {}))
        self.note = note

    def __str__(self):
        return f"{self.line} ({self.note})" if self.note else self.line

    def __reduce__(self):
        return (Error, (self.line, self.report, self.status, self.command, dict(self.inputs), self.note))

    def __eq__(self, other):
        return isinstance(other, Error) and self.__reduce__() == other.__reduce__()

    __hash__ = ValueError.__hash__


class WorkerError(RuntimeError):
    """A sweep could not start or keep its workers (threads or processes):
    too little memory, too many processes, or a worker that died."""


class Completed:
    """One run of a command line: standard output, standard error and the
    exit status, exactly the program's."""

    __slots__ = ("stdout", "stderr", "status")

    def __init__(self, stdout, stderr, status):
        for name, value in (("stdout", stdout), ("stderr", stderr), ("status", status)):
            object.__setattr__(self, name, value)

    def __setattr__(self, name, value):
        raise AttributeError(f"Completed.{name} is read-only")

    def __eq__(self, other):
        return isinstance(other, Completed) and self._state() == other._state()

    def __hash__(self):
        return hash(self._state())

    def _state(self):
        return (self.stdout, self.stderr, self.status)

    def __reduce__(self):
        return (Completed, self._state())

    def __repr__(self):
        return f"Completed(stdout={self.stdout!r}, stderr={self.stderr!r}, status={self.status!r})"


# Figures that count whole things: given as int where they are whole.
_COUNTS = ("turns", "layers", "donuts")
TURN = [("r_m", "<f8"), ("x_m", "<f8"), ("wire_r_m", "<f8"), ("winding", "<i4")]


def _number(value, unit):
    if unit in _COUNTS and math.isfinite(value) and float(value).is_integer():
        return int(value)
    return float(value)


def _eng(value, unit):
    """A value with an SI prefix, four significant digits: 49.96 uH."""
    if not isinstance(value, float) or not math.isfinite(value) or value == 0 or unit in ("1", ""):
        return f"{value:.4g}" + (f" {unit}" if unit not in ("1", "") else "")
    exponent = max(-12, min(9, 3 * math.floor(math.log10(abs(value)) / 3)))
    prefix = {-12: "p", -9: "n", -6: "u", -3: "m", 0: "", 3: "k", 6: "M", 9: "G"}[exponent]
    return f"{value / 10.0**exponent:.4g} {prefix}{unit}"


def _as_rows(run):
    """The figures of a run as rows: values (name, value, unit), notes
    (name, text), best (name, value, unit, method, label).  The engine
    walks them as dicts (values and units, notes, best by name); a pickled
    result keeps the rows."""
    values, best = run.get("values", ()), run.get("best", ())
    if isinstance(values, dict):
        units = run.get("units", {})
        values = [(n, v, units[n]) for n, v in values.items()]
    if isinstance(best, dict):
        best = [(n, b["value"], b["unit"], b["method"], b["label"]) for n, b in best.items()]
    notes = run.get("notes", ())
    return {"values": values, "notes": list(notes.items()) if isinstance(notes, dict) else notes,
            "best": best}


def _turns(turns):
    """The turns as a structured array (TURN): the engine gives them as a
    table, one row a turn, in TURN's columns."""
    import numpy

    if isinstance(turns, numpy.ndarray) and turns.dtype.names is None:
        rows = turns.reshape(-1, len(TURN))
        table = numpy.empty(len(rows), TURN)
        for i, (name, _) in enumerate(TURN):
            table[name] = rows[:, i]
        return table
    return numpy.asarray(turns, TURN)


class Result:
    """A command's result: its report and its figures.

    command: the command word; args: the command line (after the program's
    name) that made it; inputs: the keywords given, in the program's units;
    report: the standard output, progress marks included, byte for byte the
    program's; values: every figure by name in SI units (read-only), with
    .units; best: the headline figures (effective inductance, AC
    resistance, Q, self-capacitance, self-resonance, resonance) each from
    the best method that ran, with .best_methods naming the method and
    .best_labels giving the words a reader calls it by; notes:
    how some figures were found, or why they were not.
    """

    __slots__ = ("command", "args", "inputs", "report", "values", "units", "notes", "best",
                 "best_units", "best_methods", "best_labels", "turns", "options")

    def __init__(self, command, args, inputs, report, run=None, turns=None, options=None):
        run = _as_rows(run or {})
        if turns is not None:
            turns = _turns(turns)
            turns.flags.writeable = False
        fields = dict(
            command=command,
            args=tuple(args),
            inputs=types.MappingProxyType(dict(inputs)),
            report=report,
            values=types.MappingProxyType({n: _number(v, u) for n, v, u in run.get("values", ())}),
            units=types.MappingProxyType({n: u for n, _, u in run.get("values", ())}),
            notes=types.MappingProxyType(dict(run.get("notes", ()))),
            best=types.MappingProxyType({b[0]: float(b[1]) for b in run.get("best", ())}),
            best_units=types.MappingProxyType({b[0]: b[2] for b in run.get("best", ())}),
            best_methods=types.MappingProxyType({b[0]: b[3] for b in run.get("best", ())}),
            # A result pickled before the headline had labels reads its names.
            best_labels=types.MappingProxyType({b[0]: b[4] if len(b) > 4 else b[0]
                                                for b in run.get("best", ())}),
            turns=turns,
            # What was asked of the engine besides the command line (its
            # options table's names): a run made again from this result
            # asks the same.
            options=types.MappingProxyType(dict(options or {})),
        )
        for name, value in fields.items():
            object.__setattr__(self, name, value)

    def __setattr__(self, name, value):
        raise AttributeError(f"{type(self).__name__}.{name} is read-only")

    def _state(self):
        turns = self.turns
        return dict(
            command=self.command, args=self.args, inputs=dict(self.inputs), report=self.report,
            run={
                "values": [(n, v, self.units[n]) for n, v in self.values.items()],
                "notes": list(self.notes.items()),
                "best": [(n, v, self.best_units[n], self.best_methods[n], self.best_labels[n])
                         for n, v in self.best.items()],
            },
            turns=turns,
            options=dict(self.options),
        )

    def __reduce__(self):
        return (_restore, (type(self), self._state()))

    def __eq__(self, other):
        if type(other) is not type(self):
            return NotImplemented
        a, b = self._state(), other._state()
        # What was asked past the figures (a bound on the time of the work)
        # is not what the result is.
        a.pop("options"), b.pop("options")
        ta, tb = a.pop("turns"), b.pop("turns")
        same_turns = (ta is None and tb is None) or (
            ta is not None and tb is not None and (ta.shape == tb.shape and bool((ta == tb).all()))
        )
        return a == b and same_turns

    __hash__ = None

    @property
    def collision(self):
        """True where the windings overlap: a transformer's (its mutual
        inductance and coupling are then not given) or a choke's donuts
        (the report's "(COLLISION!)": its inductance is then meaningless)."""
        # A choke's values carry no mark of their own yet: the report's test.
        return bool(self.values.get("collision", 0)) or self.values.get("donut_gap_m", 0) < -1e-6

    def _figure(self, *names):
        for name in names:
            if name in self.best:
                return self.best[name], self.best_units[name]
            if name in self.values:
                return self.values[name], self.units[name]
        return None

    def _headline(self):
        """(label, value text) of the figures a glance wants."""
        shown = []
        for label, names in (("L", ("l_h", "l_total_h")), ("L2", ("l2_total_h",)),
                             ("N", ("n_total",)), ("N2", ("n2_total",)), ("k", ("k",)),
                             ("Q", ("q",)), ("DCR", ("dcr_ohm",))):
            found = self._figure(*names)
            if found:
                shown.append((label, _eng(found[0], found[1]) if label != "N" and label != "N2"
                              else f"{found[0]}"))
        if self.collision:
            shown.append(("k", "collision"))
        for name in ("wire_od_m", "f_hz", "c_f", "l_h"):
            if not shown and name in self.values:
                shown.append((name, _eng(self.values[name], self.units[name])))
        return shown

    def __repr__(self):
        given = ", ".join(f"{k}={v!r}" for k, v in self.inputs.items())
        figures = ", ".join(f"{label}={value}" for label, value in self._headline())
        return f"<zorim.{type(self).__name__} {self.command}({given})" + (f": {figures}>" if figures else ">")

    def _repr_html_(self):
        given = " ".join(f"{k}={v!r}" for k, v in self.inputs.items())
        rows = "".join(
            f"<tr><td>{html.escape(self.best_labels[n])}</td><td>{html.escape(_eng(v, self.best_units[n]))}</td>"
            f"<td>{html.escape(self.best_methods[n])}</td></tr>"
            for n, v in self.best.items()
        )
        if not rows:
            rows = "".join(f"<tr><td>{html.escape(label)}</td><td>{html.escape(value)}</td><td></td></tr>"
                           for label, value in self._headline())
        return (
            f"<div><p><b>zorim {html.escape(self.command)}</b> {html.escape(given)}</p>"
            f"<table><tr><th>figure</th><th>value</th><th>method</th></tr>{rows}</table>"
            f"<pre>{html.escape(self.report)}</pre></div>"
        )


class Design(Result):
    """The result of a design command (spiral, solenoid, donut, choke,
    brooks, xfmr): a Result with .turns, a numpy structured array with one
    row per turn, (r_m, x_m, wire_r_m, winding): radius, axial position and
    wire radius in metres, winding 0 the primary and 1 a transformer's
    secondary: the positions the inductance was summed over, those of the
    model file.

    impedance(f_hz) and field_sweep(f_hz) give the winding's figures at many
    frequencies in one run."""

    __slots__ = ()

    def impedance(self, f_hz, winding=0, *, budget_s=None):
        """The impedance at the terminals at each frequency of `f_hz` (Hz),
        from the winding as its turns in series (the model behind c_self_f
        and f_self_res_hz), from low frequency past the self-resonance, as
        an analyser shows it: a list of (f_hz, Z), Z complex in ohms.

        f_hz: positive frequencies in Hz, as a list, a range or a
        one-dimensional numpy array of numbers (a string, bytes or bools are
        a TypeError).  winding: 0, the design's winding (a transformer's
        primary), or 1, a transformer's secondary (the primary open), as in
        .turns["winding"].  budget_s: the bound on the time of the work
        (None the program's own, math.inf none).

        Where the turn model has no answer at all (turns that overlap, more
        than 20000 turns, too little memory, a sweep past the time bound, ...)
        it raises ValueError with the model's reason; where it holds at some
        of the frequencies only (not past a turn of a tenth of a wavelength,
        nor where its resistance would come out negative) the list has those
        and a RuntimeWarning says why the others are left out."""
        suffix = self._winding(winding)
        run = self._sweep(f_hz, False, budget_s)
        points = [(float(f), complex(re, im)) for f, re, im in run.get("impedance" + suffix, [])]
        return self._points(points, run, ("impedance" + suffix, "self_resonance" + suffix), winding)

    def field_sweep(self, f_hz, winding=0, *, budget_s=None):
        """The figures from the winding's own field at each frequency of
        `f_hz` (Hz): a list of (f_hz, solved, acr_ohm, l_h).  What does not
        depend on the frequency is computed once, so a sweep costs far less
        than its points one by one.  f_hz, winding and budget_s as for
        impedance(); ValueError with the field's reason where it has no
        answer at all."""
        suffix = self._winding(winding)
        run = self._sweep(f_hz, True, budget_s)
        # The engine gives the points solved; each frequency asked for is
        # one point, solved or not.
        solved = {float(f): (float(r), float(l)) for f, r, l in run.get("field_sweep" + suffix, [])}
        points = [(f, True, *solved[f]) if f in solved else (f, False, 0.0, 0.0) for f in run["sweep_hz"]]
        return self._points(points if solved else [], run, ("field" + suffix,), winding)

    def l_by_turns(self, n=None, *, budget_s=None):
        """The inductance (H) of the first k turns of this winding (a
        transformer's primary), continued past its own count, for k = 1..n
        (n: one and a half times the design's turns when not given): the
        curve of inductance against turns, summed in one pass.  A list of n
        floats; ValueError for a choke of several donuts, whose turns move
        when their count changes.  budget_s as for impedance().

        The turns stay where this design put them, on its former: the
        curve is that of this coil wound turn by turn, not of the designs
        the command gives for fewer turns.  For a Brooks coil, whose former
        and section the command sizes from the turns, the first entries
        therefore differ from brooks(n=k): its first turn sits on the
        former of all the design's turns, whose radius grows as their
        square root (for 100 turns of AWG 30, curve[0] is 16 times
        brooks(n=1)); only curve[n_total - 1] is the design's own.  For the
        other commands the former does not depend on the count, and
        curve[k-1] is the k-turn design's inductance."""
        from . import _binding
        from ._commands import failure

        if n is None:
            n = max(1, round(1.5 * int(self.values["n_total"])))
        if isinstance(n, bool) or not isinstance(n, numbers.Integral):
            raise TypeError(f"l_by_turns() n takes a whole number of turns, not {type(n).__name__}")
        if not 1 <= n <= 1_000_000:
            raise ValueError(f"l_by_turns() n must be a whole number of turns from 1 to 1000000, not {n!r}")
        run = _binding.run(list(self.args), **self._asked(budget_s, "l_by_turns()"), l_curve_n=int(n))
        if run["status"] != 0 or run["error"]:
            raise failure(run, self.command, self.inputs)
        if "l_curve" not in run:
            if self.values.get("donuts", 1) > 1:
                raise ValueError(f"{self.command}: its turns move when their count changes "
                                 "(several donuts): no curve from one pass")
            note = dict(run.get("notes", ())).get("l_curve") or "no curve"
            raise ValueError(f"l_by_turns() of {self.command}: {note}")
        return list(run["l_curve"])

    def _winding(self, winding):
        """The suffix of a winding's keys: "" the primary (0), "2" a
        transformer's secondary (1).  Only these two: a truthy value is no
        winding."""
        what = "winding must be 0 (the design's winding, a transformer's primary) or 1 (a transformer's secondary)"
        if isinstance(winding, bool) or not isinstance(winding, numbers.Integral):
            raise TypeError(f"{what}, not {type(winding).__name__}")
        if winding not in (0, 1):
            raise ValueError(f"{what}, not {winding!r}")
        if winding == 1 and "n2_total" not in self.values:
            raise ValueError(f"winding=1 is a transformer's secondary: {self.command} has one winding, winding=0")
        return "2" if winding else ""

    def _points(self, points, run, notes, winding):
        """The sweep's points of one winding: none only with its reason (an
        exception), fewer than asked with it (a warning)."""
        given = dict(run.get("notes", ()))
        reason = next((given[n] for n in notes if given.get(n)), "")
        if not points:
            raise ValueError(f"{self.command} winding {winding}: {reason or 'no figures'}")
        if len(points) < len(run["sweep_hz"]) and reason:
            warnings.warn(f"{self.command} winding {winding}: {reason}", RuntimeWarning, stacklevel=3)
        return points

    def _asked(self, budget_s, what):
        """What this design asked of the engine, asked again (with a new
        bound on the time of the work where one is given)."""
        from ._commands import option_value

        asked = {**self.options, "design": True}
        if budget_s is not None:
            asked["budget_s"] = option_value("budget_s", budget_s, what)
        return asked

    def _sweep(self, f_hz, field, budget_s):
        from . import _binding
        from ._commands import failure

        freqs = frequencies(f_hz)
        asked = self._asked(budget_s, "")
        run = _binding.run(list(self.args), **{**asked, "field": field, "sweep_hz": freqs})
        if run["status"] != 0 or run["error"] or "values" not in run:
            raise failure(run, self.command, self.inputs)
        run["sweep_hz"] = freqs
        return run


def frequencies(f_hz):
    """The frequencies of a sweep as floats: positive, finite numbers (Hz)
    in an iterable, a numpy array of them included; a string, bytes, bools
    or anything else that is not a real number is a TypeError, not read as
    a number."""
    what = "f_hz takes frequencies in Hz: a list, a range or a one-dimensional array of numbers"
    if isinstance(f_hz, (str, bytes, bytearray, memoryview)):
        raise TypeError(f"{what}, not {type(f_hz).__name__}")
    kind = getattr(getattr(f_hz, "dtype", None), "kind", None)
    if kind is not None and hasattr(f_hz, "ndim"):
        if f_hz.ndim != 1:
            raise TypeError(f"{what}, not an array of {f_hz.ndim} dimensions")
        if kind in "iuf":  # the numbers at once, not one Python object each
            freqs = f_hz.astype("float64").tolist()
            kind = "numbers"
        elif kind != "O":
            raise TypeError(f"{what}, not an array of {f_hz.dtype}")
    if kind != "numbers":
        try:
            items = list(f_hz)
        except TypeError:
            raise TypeError(f"{what}, not {type(f_hz).__name__}") from None
        for f in items:
            if isinstance(f, (bool, str, bytes)) or not isinstance(f, numbers.Real):
                raise TypeError(f"{what}; it holds a {type(f).__name__}")
        freqs = [float(f) for f in items]
    if not freqs or not all(math.isfinite(f) and f > 0 for f in freqs):
        raise ValueError("f_hz must be positive frequencies (Hz), at least one")
    return freqs


def _restore(cls, state):
    return cls(**state)
