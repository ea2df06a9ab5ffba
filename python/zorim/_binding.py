"""The extension zorim._zorim, as the rest of the package uses it.

Every run goes through `run(words, design=..., turns=..., field=...,
field_f_hz=..., model=..., cancel=..., sweep_hz=..., l_curve_n=...,
budget_s=...)`, which returns the run's output,
status and, where asked, its design as plain values (see the extension's
documentation); `commands()` lists the command words with their kind and
canonical word, `command_flags()` each command's flags, `figures()` every
figure a design reports, `version` is the program's; `interrupts()` the
SIGINTs counted while Python takes them as Ctrl-C (None where it does not).
"""

from . import _zorim

run = _zorim.run
commands = _zorim.commands
command_flags = _zorim.command_flags
figures = _zorim.figures
version = _zorim.version
Cancel = _zorim.Cancel
interrupts = _zorim.interrupts
