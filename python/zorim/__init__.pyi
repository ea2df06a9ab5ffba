# The zorim module's types, for type checkers and editors.  The functions of
# the commands, at the end, are written by `python3 -m zorim._stub` from the
# program's flag declarations: change the flags, not them.
import concurrent.futures
import os
from typing import Any, Callable, Dict, Iterable, List, Mapping, Optional, Protocol, Sequence, Tuple, Union

import numpy

__version__: str

class _Quantity(Protocol):
    """A pint quantity: converted to the flag's unit."""

    @property
    def magnitude(self) -> Any: ...
    def to(self, unit: Any) -> Any: ...

_Number = Union[float, _Quantity]
_Count = Union[int, _Quantity]
_Path = Union[str, "os.PathLike[str]"]

class Error(ValueError):
    line: str
    report: str
    status: int
    command: str
    inputs: Mapping[str, Any]
    note: str
    def __init__(
        self,
        line: str,
        report: str = ...,
        status: int = ...,
        command: str = ...,
        inputs: Optional[Mapping[str, Any]] = ...,
        note: str = ...,
    ) -> None: ...

class WorkerError(RuntimeError): ...
class Cancelled(Exception): ...

class Cancel:
    def __init__(self) -> None: ...
    def set(self) -> None: ...
    def clear(self) -> None: ...
    def is_set(self) -> bool: ...

class Completed:
    stdout: str
    stderr: str
    status: int
    def __init__(self, stdout: str, stderr: str, status: int) -> None: ...

class Result:
    command: str
    args: Tuple[str, ...]
    inputs: Mapping[str, Any]
    report: str
    values: Mapping[str, float]
    units: Mapping[str, str]
    notes: Mapping[str, str]
    best: Mapping[str, float]
    best_units: Mapping[str, str]
    best_methods: Mapping[str, str]
    best_labels: Mapping[str, str]
    turns: Optional["numpy.ndarray[Any, numpy.dtype[numpy.void]]"]
    @property
    def collision(self) -> bool: ...
    def _repr_html_(self) -> str: ...

_Frequencies = Union[Iterable[float], "numpy.ndarray[Any, numpy.dtype[Any]]"]
# 0 the design's winding (a transformer's primary), 1 a transformer's
# secondary; any other value is refused (an int, so that a variable passes).
_Winding = int

class Design(Result):
    turns: "numpy.ndarray[Any, numpy.dtype[numpy.void]]"
    # ValueError with the turn model's reason where it has no impedance.
    def impedance(
        self, f_hz: _Frequencies, winding: _Winding = ..., *, budget_s: Optional[float] = ...
    ) -> List[Tuple[float, complex]]: ...
    def field_sweep(
        self, f_hz: _Frequencies, winding: _Winding = ..., *, budget_s: Optional[float] = ...
    ) -> List[Tuple[float, bool, float, float]]: ...
    # The turns stay on this design's former: for a Brooks coil, sized from
    # its turns, the first entries are not those of brooks(n=k).
    def l_by_turns(
        self, n: Optional[Union[int, numpy.integer[Any]]] = ..., *, budget_s: Optional[float] = ...
    ) -> List[float]: ...

_Results = List[Union[Result, Error]]
_Function = Union[str, Callable[..., Result]]

def run(words: Sequence[Union[str, "os.PathLike[str]"]], *, cancel: Optional[Cancel] = ...) -> Completed: ...
def commands() -> Dict[str, str]: ...
def figures() -> List[Tuple[str, str, str, str]]: ...
def sweep(
    designs: Iterable[Tuple[_Function, Mapping[str, Any]]],
    executor: Union[None, str, concurrent.futures.Executor] = ...,
    batch: Optional[int] = ...,
    workers: Optional[int] = ...,
) -> _Results: ...
def frame(results: Iterable[Union[Result, Error]]) -> Any: ...
def grid(
    function: _Function,
    *,
    executor: Union[None, str, concurrent.futures.Executor] = ...,
    batch: Optional[int] = ...,
    workers: Optional[int] = ...,
    **keywords: Any,
) -> Any: ...

# --- The commands, written from their flags by `python3 -m zorim._stub` ---
def wire(
    *,
    awg: _Number = 0.0,  # AWG gauge
    b: _Count = 1,  # build (1 or 2 coats)
    wcd: _Number = 0.0,  # wire Cu dia (mm)
) -> Result: ...
def lcf(
    *,
    l: _Number = 0.0,  # inductance (mH)
    c: _Number = 0.0,  # capacitance (pF)
    f: _Number = 0.0,  # frequency (kHz)
    r: _Number = 0.0,  # resistance (Ohms)
) -> Result: ...
def pvc(
    *,
    i: bool = False,  # Inches
) -> Result: ...
def brooks(
    *,
    l: _Number = 0.0,  # inductance (mH)
    awg: _Number = 0.0,  # AWG gauge
    b: _Count = 1,  # build (1 or 2 coats)
    wd: _Number = 0.0,  # wire OD (mm)
    wcd: _Number = 0.0,  # wire Cu dia (mm)
    wl: _Number = 0.0,  # wire length (m)
    f: _Number = 0.0,  # frequency (kHz)
    c: _Number = 0.0,  # capacitance (pF)
    n: _Count = 0,  # turns
    file: _Path = '',  # file name
    field: bool = False,  # the AC figures from the winding's field (slow)
    budget_s: Optional[float] = None,  # bound on the time of the work past the report (s)
) -> Design: ...
def spiral(
    *,
    l: _Number = 0.0,  # inductance (mH)
    awg: _Number = 0.0,  # AWG gauge
    b: _Count = 1,  # build (1 or 2 coats)
    wd: _Number = 0.0,  # wire OD (mm)
    wcd: _Number = 0.0,  # wire Cu dia (mm)
    wl: _Number = 0.0,  # wire length (m)
    f: _Number = 0.0,  # frequency (kHz)
    c: _Number = 0.0,  # capacitance (pF)
    fd: _Number = 0.0,  # form dia (mm)
    n: _Count = 0,  # turns
    file: _Path = '',  # file name
    field: bool = False,  # the AC figures from the winding's field (slow)
    budget_s: Optional[float] = None,  # bound on the time of the work past the report (s)
) -> Design: ...
def solenoid(
    *,
    l: _Number = 0.0,  # inductance (mH)
    awg: _Number = 0.0,  # AWG gauge
    b: _Count = 1,  # build (1 or 2 coats)
    wd: _Number = 0.0,  # wire OD (mm)
    wcd: _Number = 0.0,  # wire Cu dia (mm)
    wl: _Number = 0.0,  # wire length (m)
    f: _Number = 0.0,  # frequency (kHz)
    c: _Number = 0.0,  # capacitance (pF)
    fd: _Number = 0.0,  # form dia (mm)
    n: _Count = 0,  # turns
    file: _Path = '',  # file name
    field: bool = False,  # the AC figures from the winding's field (slow)
    budget_s: Optional[float] = None,  # bound on the time of the work past the report (s)
) -> Design: ...
def donut(
    *,
    l: _Number = 0.0,  # inductance (mH)
    awg: _Number = 0.0,  # AWG gauge
    b: _Count = 1,  # build (1 or 2 coats)
    wd: _Number = 0.0,  # wire OD (mm)
    wcd: _Number = 0.0,  # wire Cu dia (mm)
    wl: _Number = 0.0,  # wire length (m)
    f: _Number = 0.0,  # frequency (kHz)
    c: _Number = 0.0,  # capacitance (pF)
    fd: _Number = 0.0,  # form dia (mm)
    ow: _Count = 0,  # donut width (turns)
    n: _Count = 0,  # turns
    file: _Path = '',  # file name
    field: bool = False,  # the AC figures from the winding's field (slow)
    budget_s: Optional[float] = None,  # bound on the time of the work past the report (s)
) -> Design: ...
def choke(
    *,
    l: _Number = 0.0,  # inductance (mH)
    awg: _Number = 0.0,  # AWG gauge
    b: _Count = 1,  # build (1 or 2 coats)
    wd: _Number = 0.0,  # wire OD (mm)
    wcd: _Number = 0.0,  # wire Cu dia (mm)
    wl: _Number = 0.0,  # wire length (m)
    f: _Number = 0.0,  # frequency (kHz)
    c: _Number = 0.0,  # capacitance (pF)
    fd: _Number = 0.0,  # form dia (mm)
    oo: _Number = 0.0,  # donut offset (mm)
    ow: _Count = 0,  # donut width (turns)
    o: _Count = 0,  # donuts
    n: _Count = 0,  # turns
    file: _Path = '',  # file name
    field: bool = False,  # the AC figures from the winding's field (slow)
    budget_s: Optional[float] = None,  # bound on the time of the work past the report (s)
) -> Design: ...
def xfmr(
    *,
    awg: _Number = 0.0,  # AWG gauge
    awg2: _Number = 0.0,  # AWG gauge
    b: _Count = 1,  # build (1 or 2 coats)
    b2: _Count = 1,  # build (1 or 2 coats)
    wd: _Number = 0.0,  # wire OD (mm)
    wd2: _Number = 0.0,  # wire 2 OD (mm)
    wcd: _Number = 0.0,  # wire Cu dia (mm)
    wcd2: _Number = 0.0,  # wire 2 Cu dia (mm)
    fd: _Number = 0.0,  # form dia (mm)
    fd2: _Number = 0.0,  # form 2 dia (mm)
    ow: _Count = 0,  # donut width (turns)
    ow2: _Count = 0,  # donut 2 width (turns)
    oo: _Number = 0.0,  # donut 2 offset (mm)
    n: _Count = 0,  # turns
    n2: _Count = 0,  # turns 2
    file: _Path = '',  # file name
    field: bool = False,  # the AC figures from the winding's field (slow)
    field_f: _Number = 0.0,  # frequency of the field's figures (kHz)
    budget_s: Optional[float] = None,  # bound on the time of the work past the report (s)
) -> Design: ...
