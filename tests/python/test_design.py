# A design's values against the digits its report prints (and the README
# naming them all), its turns against the model file's loops, and a design
# that survives pickling.
import pathlib
import pickle
import re

import pytest

import zorim

# Report row -> (value name, factor from SI to the printed unit).  The
# report prints the reciprocals of the skin and proximity factors.
COIL_ROWS = {
    "L total": ("l_total_h", 1e3),
    "N total": ("n_total", 1),
    "Wire Length": ("wire_length_m", 1),
    "Wire Mass": ("wire_mass_kg", 1e3),
    "Wire Cu Dia": ("wire_cu_dia_m", 1e3),
    "Wire OD": ("wire_od_m", 1e3),
    "Form Dia": ("form_dia_m", 1e3),
    "Turns OD": ("turns_od_m", 1e3),
    "Turns Height": ("winding_height_m", 1e3),
    "Turns Width": ("layer_width_m", 1e3),  # a choke's whole length (below)
    "Donut Width": ("layer_width_m", 1e3),
    "L Mutual": ("l_mutual_h", 1e3),
    "L Self": ("l_self_h", 1e3),
    "L M/S": ("l_mutual_self_ratio", 1),
    "L/Wire Len": ("l_per_wire_length_h_per_m", 1e6),
    "DCR": ("dcr_ohm", 1),
    "Skin": ("skin_factor", -1),
    "Proximity": ("proximity_factor", -1),
    "ACR": ("acr_ohm", 1),
    "LR Q": ("q", 1),
    "LCR Q": ("q", 1),
}
XFMR_ROWS = {
    "N Total": ("n_total", "n2_total", 1),
    "Wire Length": ("wire_length_m", "wire2_length_m", 1),
    "Turns OD": ("turns_od_m", "turns2_od_m", 1e3),
    "L Mutual": ("l_mutual_h", "l2_mutual_h", 1e3),
    "DCR": ("dcr_ohm", "dcr2_ohm", 1),
    "LX Mutual": ("lx_mutual_h", None, 1e3),
    "k": ("k", None, 1),
}


def printed(value, factor):
    """The value as the report writes it: four significant digits."""
    return f"{(1 / value if factor < 0 else value * factor):.4g}"


NUMBER = r"(-?[\d.]+(?:e[+-]\d+)?)"
ROW = re.compile(r"  (\S+(?: \S+)*?)\s{2,}" + NUMBER + r"(?:\s+" + NUMBER + r")?\b")


def rows(report):
    """label -> the numbers printed on its row (the first of a repeated label)."""
    table = {}
    for line in report.splitlines():
        m = ROW.match(line)
        if m and m.group(1) not in table:
            table[m.group(1)] = [g for g in m.groups()[1:] if g]
    return table


@pytest.mark.parametrize(
    "command,keywords",
    [
        ("solenoid", dict(awg=30, fd=20, l=0.05, f=7000)),
        ("spiral", dict(awg=30, fd=10, n=12, c=10)),
        ("donut", dict(awg=28, fd=15, ow=5, n=40, f=500)),
        ("choke", dict(awg=30, fd=20, ow=4, o=3, oo=2, n=60, f=100)),
        ("brooks", dict(awg=30, l=0.02)),
    ],
)
def test_coil_values_are_the_printed_digits(command, keywords):
    design = getattr(zorim, command)(**keywords)
    table = rows(design.report)
    checked = 0
    rows_of = dict(COIL_ROWS)
    if command == "choke":
        rows_of["Turns Width"] = ("winding_length_m", 1e3)
    for label, (name, factor) in rows_of.items():
        if label in table:
            assert printed(design.values[name], factor) == table[label][0], label
            checked += 1
    assert checked >= 15
    assert design.units["l_total_h"] == "H"


def test_transformer_values_are_the_printed_digits():
    design = zorim.xfmr(awg=30, awg2=32, fd=20, fd2=30, ow=2, ow2=3, n=20, n2=12)
    assert not design.collision
    table = rows(design.report)
    for label, (first, second, factor) in XFMR_ROWS.items():
        assert printed(design.values[first], factor) == table[label][0], label
        if second:
            assert printed(design.values[second], factor) == table[label][1], label


LOOP = re.compile(r"^loop\(([^,]+), ([^,]+), ([^,]+), clip\);$")


@pytest.mark.parametrize(
    "command,keywords",
    [
        ("choke", dict(awg=30, fd=20, ow=4, o=3, oo=-0.2, n=50)),
        ("xfmr", dict(awg=30, fd=20, fd2=24, ow=2, ow2=2, n=9, n2=7)),
    ],
)
def test_turns_are_the_model_files_loops(command, keywords, scratch):
    design = getattr(zorim, command)(file="m", **keywords)
    winding, loops = -1, []
    for line in (scratch / "m.scad").read_text().splitlines():
        if line.startswith("color("):
            winding += 1
        m = LOOP.match(line)
        if m:
            wire_r, r, x = map(float, m.groups())
            loops.append((r, x, wire_r, winding))
    assert design.turns.tolist() == loops
    assert len(loops) == design.values["n_total"] + design.values.get("n2_total", 0)


def test_results_pickle():
    design = zorim.donut(awg=30, fd=20, ow=3, n=12, f=100)
    assert pickle.loads(pickle.dumps(design)) == design
    try:
        zorim.donut(awg=30, fd=0, n=12)
    except zorim.Error as e:
        error = e
    back = pickle.loads(pickle.dumps(error))
    assert (str(back), back.report, back.status) == (str(error), error.report, error.status)


def test_the_fields_figures_come_beside_an_unchanged_report():
    plain = zorim.solenoid(awg=30, fd=20, n=20, f=7000)
    solved = zorim.solenoid(awg=30, fd=20, n=20, f=7000, field=True)
    assert solved.report == plain.report
    assert "acr_field_ohm" not in plain.values and "field" not in plain.notes
    assert solved.values["acr_field_ohm"] > solved.values["dcr_ohm"] > 0
    assert solved.values["l_field_h"] > 0 and solved.notes["field"]
    pair = zorim.xfmr(awg=30, fd=20, fd2=24, n=9, n2=7, field=True, field_f=7000)
    assert pair.values["acr2_field_ohm"] > pair.values["dcr2_ohm"] > 0


def test_every_value_name_is_documented():
    # The manual's chapter on the module, and the headline's list in the
    # chapter on the model.
    docs = pathlib.Path(__file__).resolve().parents[2] / "docs"
    python = (docs / "python.md").read_text()
    section = python[: python.index("## A design search")] + (docs / "model.md").read_text()
    documented = set(re.findall(r"`([a-z0-9_]+)`", section))
    names = {name for _, name, _, _ in zorim.figures()}
    names |= set(zorim.solenoid(awg=30, fd=20, n=20, f=7000, field=True).values)
    names |= set(zorim.xfmr(awg=30, fd=20, fd2=24, n=9, n2=7, field=True, field_f=100).values)
    names |= set(zorim.solenoid(awg=30, fd=20, n=20, c=100).best)
    for name in names:
        # the secondary's: the primary's name with "2" after its first word
        assert name in documented or name.replace("2", "", 1) in documented, name


def test_impedance_and_field_sweep_at_many_frequencies():
    coil = zorim.solenoid(awg=26, fd=20, n=60, f=1000, field=True)
    f_sr = coil.values["f_self_res_hz"]
    freqs = [f_sr * 2 ** (k / 8) for k in range(-24, 9)]
    z = coil.impedance(freqs)
    assert [f for f, _ in z] == freqs
    # Inductive below the self-resonance, capacitive above, |Z| at its peak
    # next to it.
    assert z[0][1].imag > 0 and z[-1][1].imag < 0
    peak = max(range(len(z)), key=lambda i: abs(z[i][1]))
    assert abs(freqs[peak] / f_sr - 1) < 0.1
    # The field's sweep gives the design's own figure at the design frequency.
    f = coil.values["f_hz"]
    (point,) = coil.field_sweep([f])
    assert point[0] == f and point[1]
    assert point[2] == pytest.approx(coil.values["acr_field_ohm"], rel=1e-3)
    with pytest.raises(ValueError):
        coil.impedance([])
    pair = zorim.xfmr(awg=30, fd=20, fd2=30, n=20)
    assert len(pair.impedance([1e6, 2e6], winding=1)) == 2


def test_inductance_against_turns_in_one_pass():
    coil = zorim.donut(awg=30, fd=8, ow=7, n=20)
    curve = coil.l_by_turns()
    assert len(curve) == 30
    for k in (1, 7, 20, 30):
        assert curve[k - 1] == pytest.approx(
            zorim.donut(awg=30, fd=8, ow=7, n=k).values["l_total_h"], rel=1e-12)
    with pytest.raises(ValueError, match="several donuts"):
        zorim.choke(awg=30, fd=8, ow=5, o=2, n=20).l_by_turns()
    with pytest.raises(ValueError, match="whole number"):
        coil.l_by_turns(0)
