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
    options: Mapping[str, Any]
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
