"""Results as a table: frame() and grid() (pandas, an optional dependency)."""

import itertools
import math
import os

from ._results import Error, Result
from ._sweep import sweep


def _pandas():
    try:
        import pandas
    except ImportError:
        raise ImportError("zorim.frame() and zorim.grid() need pandas (apt-get install python3-pandas)") from None
    return pandas


def frame(results):
    """A pandas DataFrame with one row per result (a Result, a Design or a
    zorim.Error, as sweep() returns them): the command, its inputs (one
    column per keyword, in the program's units), the headline figures as
    best_<name> (best_l_h, best_acr_ohm, best_q, ...: one figure per
    question, from the best method that ran, to rank designs by), its values
    (SI units) and its error (the error's text, or None)."""
    pandas = _pandas()
    rows, inputs, best, values = [], {}, {}, {}
    for r in results:
        if isinstance(r, Result):
            error, figures = None, dict(r.values)
            headline = {"best_" + name: value for name, value in r.best.items()}
        elif isinstance(r, Error):
            error, figures, headline = str(r), {}, {}
        else:
            raise TypeError(f"frame() takes zorim results and errors, not {type(r).__name__}")
        inputs.update(dict.fromkeys(r.inputs))
        best.update(dict.fromkeys(headline))
        values.update(dict.fromkeys(figures))
        rows.append({"command": r.command, **r.inputs, **headline, **figures, "error": error})
    columns = ["command", *inputs, *best, *(v for v in values if v not in inputs), "error"]
    return pandas.DataFrame(rows, columns=columns)


def _choices(value):
    """The values a keyword takes in a grid: a list, tuple, range or array
    is that many (a range is not spelled out); a set or another iterable
    that many, in its order; a string, a path or anything else is one."""
    if isinstance(value, (str, bytes, os.PathLike)) or hasattr(value, "magnitude"):
        return [value]
    if isinstance(value, (range, list, tuple)):
        return value
    try:
        return list(value)
    except TypeError:
        return [value]


# What one design of a grid keeps while the grid runs: its Result (report,
# figures, turns) and its row, about 10 KiB for a small winding; counted
# generously, as the turns grow with the winding.
_BYTES_PER_DESIGN = 16 * 1024


def _memory_available():
    """The bytes this process may still take, as far as it can tell: the
    system's available memory and the headroom under its address-space
    limit; None where neither is known."""
    limits = []
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemAvailable:"):
                    limits.append(int(line.split()[1]) * 1024)
    except (OSError, ValueError, IndexError):
        pass
    try:
        import resource

        soft = resource.getrlimit(resource.RLIMIT_AS)[0]
        if soft != resource.RLIM_INFINITY:
            with open("/proc/self/statm") as f:
                used = int(f.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
            limits.append(max(0, soft - used))
    except (ImportError, OSError, ValueError, IndexError):
        pass
    return min(limits) if limits else None


def grid(function, *, executor=None, batch=None, workers=None, **keywords):
    """Runs `function` (a command's function, zorim.solenoid, or its word)
    for every combination of the keywords' values through sweep() and
    returns frame() of the results:

        zorim.grid(zorim.solenoid, awg=range(14, 25), fd=[10, 20, 40], l=0.01, f=7000)

    is 11 x 3 designs, a row each, refused ones with their error.  A grid
    whose results would not fit in the memory there is (about 16 KiB a
    design) is refused at once with MemoryError, naming its count, before
    any combination is made."""
    command = getattr(function, "command", function)
    names = list(keywords)
    choices = [_choices(keywords[n]) for n in names]
    count = math.prod(len(c) for c in choices)
    available = _memory_available()
    if available is not None and count * _BYTES_PER_DESIGN > available:
        raise MemoryError(
            f"grid() of {count:,} designs would keep about {count * _BYTES_PER_DESIGN / 2**30:.3g} GiB "
            f"of results, and {available / 2**30:.3g} GiB is available: split it into smaller grids"
        )
    product = itertools.product(*choices)
    designs = ((command, dict(zip(names, combination))) for combination in product)
    return frame(sweep(designs, executor=executor, batch=batch, workers=workers))
