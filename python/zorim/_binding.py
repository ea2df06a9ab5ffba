"""The extension zorim._zorim, as the rest of the package uses it.

Every run goes through `run(words, design=..., turns=..., field=...,
field_f_hz=..., model=..., cancel=...)`, which returns the run's output,
status and, where asked, its design as plain values (see the extension's
documentation); `commands()` lists the command words with their kind and
canonical word, `command_flags()` each command's flags, `figures()` every
figure a design reports, `version` is the program's.
"""

from . import _zorim

if hasattr(_zorim, "commands"):
    run = _zorim.run
    commands = _zorim.commands
    command_flags = _zorim.command_flags
    figures = _zorim.figures
    version = _zorim.version
    Cancel = _zorim.Cancel
else:  # an extension from before the typed request: the same answers from its JSON
    import json
    import threading

    import numpy

    version = "3"
    command_flags = _zorim.command_flags

    def commands():
        kinds = {"wire": "text", "lcf": "text", "pvc": "text", "help": "help"}
        return [(w, kinds.get(w, "design"), w) for w, _ in _zorim.command_flags()]

    def figures():
        return []

    class Cancel:
        def __init__(self):
            self._event = threading.Event()

        def set(self):
            self._event.set()

        def is_set(self):
            return self._event.is_set()

    _TURN = numpy.dtype([("r_m", "<f8"), ("x_m", "<f8"), ("wire_r_m", "<f8"), ("winding", "<i4")])

    def run(words, *, design=False, turns=False, field=False, field_f_hz=0.0, model=False, cancel=None):
        out, err, status, text = _zorim.run(list(words), design, field, field_f_hz)
        kind = dict((w, k) for w, k, _ in commands()).get(words[0] if words else "", "")
        error = ""
        for line in reversed(out.decode("utf-8", "replace").splitlines()):
            if line.startswith("> -ERROR- "):
                error = line[len("> -ERROR- ") :].removesuffix(" !")
                break
        result = {"stdout": out, "stderr": err, "status": status, "kind": kind, "error": error,
                  "command": words[0] if kind else "", "cancelled": False}
        if text:
            d = json.loads(text)
            if "values" in d:
                units = d.get("units", {})
                result["values"] = [(k, float(v if v is not None else "inf"), units.get(k, ""))
                                    for k, v in d["values"].items()]
                result["notes"] = list(d.get("notes", {}).items())
                result["best"] = []
                if turns:
                    result["turns"] = numpy.array([tuple(t) for t in d.get("turns", ())], _TURN)
        return result
