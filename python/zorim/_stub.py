"""Writes the commands' part of the package's type stub, __init__.pyi, from
the program's flag declarations and the engine's options: each command's
function with its keywords and their types.  The build runs it on the
hand-written part (python/zorim/__init__.pyi, up to MARK), so the stub
beside the built module is always current:

    PYTHONPATH=build/python python3 -m zorim._stub build/python/zorim/__init__.pyi
"""

import sys

from ._commands import COMMANDS

# The stub's hand-written part (the classes, run, sweep, ...) ends with this
# line; the commands' functions below it are written from their flags.
MARK = "# --- The commands, written from their flags by `python3 -m zorim._stub` ---\n"

_TYPES = {"bool": "bool", "int": "_Count", "float": "_Number", "string": "_Path",
          "unset float": "Optional[_Number]"}


def _default(kind, text):
    if kind.startswith("unset "):
        return "None"
    if kind == "bool":
        return repr(text == "true")
    if kind == "int":
        return repr(int(text))
    if kind == "float":
        return repr(float(text))
    return repr(text)


def stub(old):
    """The text of __init__.pyi, from its `old` text."""
    lines = [old[: old.index(MARK) + len(MARK) - 1]]
    for word, command in COMMANDS.items():
        result = "Design" if command.kind == "design" else "Result"
        lines.append(f"def {word}(\n    *,")
        for name, kind, _, usage, dflt in (*command.flags.values(), *command.options.values()):
            lines.append(f"    {name}: {_TYPES.get(kind, 'str')} = {_default(kind, dflt)},  # {usage}")
        lines.append(f") -> {result}: ...")
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: python3 -m zorim._stub python/zorim/__init__.pyi")
    with open(sys.argv[1], encoding="utf-8") as f:
        new = stub(f.read())
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write(new)
