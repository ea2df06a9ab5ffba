"""The extension zorim._zorim, as the rest of the package uses it.

Every run goes through `run(words, cancel=..., **options)`, the options
those of the engine's table, `options()`, by name (design, turns, field,
field_f_hz, sweep_hz, l_curve_n, budget_s, model, ...); it returns the
run's output, status and, where asked, its design as plain values (see the
extension's documentation).  `commands()` lists the command words with their
kind and canonical word, `command_flags()` each command's flags, `figures()`
every figure a design reports, `version` is the program's; `interrupts()` the
SIGINTs counted while Python takes them as Ctrl-C (None where it does not).
"""

from . import _zorim

run = _zorim.run
options = _zorim.options
check_option = _zorim.check_option
commands = _zorim.commands
command_flags = _zorim.command_flags
figures = _zorim.figures
interrupts = _zorim.interrupts
version = _zorim.version
Cancel = _zorim.Cancel
