// Tests of the self-capacitance: Medhurst's table reproduced at its points
// and followed in between, the coil's diameter and length as the placement
// defines them, the effective inductance and Q against the circuit they come
// from; and the turn model of every winding: its modes against the direct
// solve of the same circuit, against Medhurst's measurements, the grouping
// of big windings, the figures of every shape and the limits of the model.

#include "zorim_selfc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "zorim_calcs.h"
#include "zorim_design.h"
#include "zorim_figures.h"
#include "zorim_selfres.h"
#include "zorim_wire.h"
#include "needs_solvers.h"

namespace zorim {
namespace {

TEST(SolenoidSelfC, TablePointsAndBetween) {
  // C = K D with D in cm: a 5 cm coil at each ratio of the table.
  for (const medhurst_point& p : kMedhurst) {
    selfc_result c = solenoid_self_c(0.05, 0.05 * p.l_over_d);
    ASSERT_TRUE(c.estimated) << p.l_over_d;
    EXPECT_NEAR(c.c_self_f, p.k_pf_per_cm * 5e-12, 1e-12 * p.k_pf_per_cm * 5e-12) << p.l_over_d;
  }
  // Between the points: within 10 % of Medhurst's fitted curve, and never
  // outside the two neighbouring table values.
  for (int i = 0; i <= 400; ++i) {
    double ratio = 0.2 * std::pow(100.0, i / 400.0);
    double k = solenoid_self_c(0.02, 0.02 * ratio).c_self_f / 2e-12;
    double fit = 0.1126 * ratio + 0.08 + 0.27 / std::sqrt(ratio);
    EXPECT_NEAR(k / fit, 1, 0.10) << ratio;
    const medhurst_point* p = kMedhurst;
    while (p[1].l_over_d < ratio) ++p;
    EXPECT_GE(k, std::fmin(p[0].k_pf_per_cm, p[1].k_pf_per_cm) * (1 - 1e-12)) << ratio;
    EXPECT_LE(k, std::fmax(p[0].k_pf_per_cm, p[1].k_pf_per_cm) * (1 + 1e-12)) << ratio;
  }
}

TEST(SolenoidSelfC, NoEstimateOutsideTheTable) {
  struct no_case {
    double d, l;
    const char* note;
  };
  for (const no_case& c : {no_case{0.1, 0.0099, "no estimate: length/diameter outside 0.1 to 50"},
                           no_case{0.01, 0.51, "no estimate: length/diameter outside 0.1 to 50"},
                           no_case{0, 0.01, "no estimate: no coil length or diameter"},
                           no_case{0.01, 0, "no estimate: no coil length or diameter"}}) {
    selfc_result r = solenoid_self_c(c.d, c.l);
    EXPECT_FALSE(r.estimated);
    EXPECT_EQ(r.note, c.note);
  }
}

TEST(WindingSelfC, SolenoidGeometryAndShapesWithoutAnEstimate) {
  // 84 turns of 0.2 mm wire on a 38 mm former: D = 2 loop_r = 38.2 mm, the
  // length 84 pitches = 16.8 mm.
  selfc_result s = winding_self_c(0.0191, 0.0001, 0, 1, 84);
  ASSERT_TRUE(s.estimated);
  EXPECT_DOUBLE_EQ(s.c_self_f, solenoid_self_c(0.0382, 84 * 0.0002).c_self_f);
  // A donut wider than its turns is one layer.
  EXPECT_DOUBLE_EQ(winding_self_c(0.0191, 0.0001, 100, 1, 84).c_self_f, s.c_self_f);

  struct shape_case {
    int64_t ow, o, N;
    std::string note;
  };
  for (const shape_case& c :
       {shape_case{1, 1, 20, "no estimate: no published method for a flat spiral"},
        shape_case{10, 1, 84, "no estimate: no published method for a multilayer winding"},
        shape_case{10, 3, 84, "no estimate: no published method for a choke of several donuts"},
        shape_case{0, 1, 1, "no estimate: fewer than two turns"}}) {
    selfc_result r = winding_self_c(0.0191, 0.0001, c.ow, c.o, c.N);
    EXPECT_FALSE(r.estimated) << c.note;
    EXPECT_EQ(r.note, c.note);
  }
}

TEST(SelfResonance, EffectiveInductanceAndQAgainstTheCircuit) {
  const double l = 100e-6, c = 5e-12, q = 200;
  double f_sr = self_res_hz(l, c);
  EXPECT_NEAR(f_sr, 1 / (2 * kPi * std::sqrt(l * c)), 1e-6);
  for (double frac : {0.05, 0.3, 0.6}) {
    double f = frac * f_sr;
    double w = 2 * kPi * f;
    double r = w * l / q;
    // L with its series resistance, shunted by the self-capacitance.
    std::complex<double> zl(r, w * l);
    std::complex<double> z = zl / (1.0 + zl * std::complex<double>(0, w * c));
    EXPECT_NEAR(l_eff_h(l, f, f_sr) / (z.imag() / w), 1, 1e-3) << frac;
    EXPECT_NEAR(q_eff(q, f, f_sr) / (z.imag() / z.real()), 1, 1e-3) << frac;
  }
  EXPECT_TRUE(std::isnan(l_eff_h(l, f_sr, f_sr)));
  EXPECT_TRUE(std::isnan(q_eff(q, 2 * f_sr, f_sr)));
}

// A close-wound winding of build-1 wire of gauge awg on a former of fd_m,
// with its DC resistance at f_ref scaled by the skin factor.
winding_spec awg_winding(double fd_m, double awg, int64_t ow, int64_t n, double f_ref = 0) {
  const double wcr = awg_to_wcd(awg) / 2000, wr = build_dia(awg_to_wcd(awg), 1) / 2000;
  const double lr = fd_m / 2 + wr;
  const double r = dcr_per_m(wcr) * choke_N_wl(lr, wr, 0, ow, 1, n) * skin_factor(wcr, f_ref);
  return winding_spec_of(coil_winding{lr, wr, 0, ow, 1, n}, wcr, r, f_ref);
}

TEST(TurnModel, ModesAgainstTheDirectSolveOfTheSameCircuit) {
  ZORIM_NEEDS_SOLVERS();
  struct model_case {
    const char* name;
    winding_spec spec;
  };
  winding_spec floating = awg_winding(0.02, 30, 1, 20, 1e6);
  floating.grounded_end = false;
  const winding_spec one = awg_winding(0.02, 30, 0, 15, 1e6);
  const winding_spec xfmr = winding_spec_of(
      xfmr_winding{one.turns[0].r, one.turns[0].r, one.wire_r, one.wire_r, 0.01, 0, 0, 15, 10}, 0,
      one.cond_r, one.cond_r, one.r_ref_ohm, one.f_ref_hz);
  for (const model_case& c :
       {model_case{"solenoid", awg_winding(0.02, 30, 0, 40, 1e6)},
        model_case{"multilayer", awg_winding(0.02, 30, 10, 60, 1e5)},
        model_case{"floating spiral", floating}, model_case{"winding beside an open one", xfmr}}) {
    const winding_modes m = winding_solve(c.spec);
    ASSERT_TRUE(m.solved) << c.name << ": " << m.note;
    // The inductance of the modes together is the sum of the turns' matrix.
    double l_sum = 0;
    for (size_t i = 0; i < c.spec.turns.size(); ++i) {
      for (size_t j = 0; j < c.spec.turns.size(); ++j) {
        const ring& a = c.spec.turns[i];
        const ring& b = c.spec.turns[j];
        l_sum += i == j ? loop_l_self(a.r, c.spec.cond_r) : loops_l_mut(a.r, b.r, a.x - b.x);
      }
    }
    EXPECT_NEAR(m.l_lf_h / l_sum, 1, 1e-9) << c.name;
    std::vector<double> f;
    for (double x : {0.001, 0.1, 0.3, 0.6, 0.9, 0.99, 1.0, 1.01, 1.2, 2.0})
      f.push_back(x * m.f_sr_hz);
    const std::vector<z_point> modal = winding_impedance(m, f);
    const std::vector<z_point> direct = winding_impedance_direct(c.spec, f);
    ASSERT_EQ(direct.size(), f.size());
    // At DC the winding's own resistance.
    const double r_dc = c.spec.r_ref_ohm * skin_factor(c.spec.cond_r, f[0]) /
                        skin_factor(c.spec.cond_r, c.spec.f_ref_hz);
    EXPECT_NEAR(modal[0].re / r_dc, 1, 1e-3) << c.name;
    for (size_t i = 0; i < f.size(); ++i) {
      const double ratio =
          std::hypot(modal[i].re, modal[i].im) / std::hypot(direct[i].re, direct[i].im);
      EXPECT_NEAR(ratio, 1, 1e-3) << c.name << " at " << f[i] / m.f_sr_hz << " f_sr";
      // The losses of the modes taken one by one: within 6 % below the
      // resonance, where the effective Q is read.
      if (f[i] < 0.95 * m.f_sr_hz) {
        EXPECT_NEAR(modal[i].re / direct[i].re, 1, 0.06) << c.name << " at " << f[i] / m.f_sr_hz;
      }
    }
    // |Z| of the direct solve peaks at the first self-resonance.
    const std::vector<z_point> near =
        winding_impedance_direct(c.spec, log_sweep(0.9 * m.f_sr_hz, 1.1 * m.f_sr_hz, 201));
    auto top = std::max_element(near.begin(), near.end(), [](const z_point& a, const z_point& b) {
      return std::hypot(a.re, a.im) < std::hypot(b.re, b.im);
    });
    EXPECT_NEAR(top->f_hz / m.f_sr_hz, 1, 0.002) << c.name;
  }
}

// The figures past the report, as the page and the module ask for them.
const design_options kWithSelfRes = [] {
  design_options o;
  o.self_res = true;
  return o;
}();

TEST(TurnModel, SingleLayerSolenoidsAgainstMedhurst) {
  ZORIM_NEEDS_SOLVERS();
  // 0.5 mm wire (0.45 mm copper) close wound on a 49.5 mm former: the
  // turns' centre line is 50 mm across and l/D is n / 100.  From l/D 1 to
  // 3 the model meets the table within 10 %; shorter and longer coils fall
  // further below it (the manual's docs/accuracy.md says by how much).
  struct medhurst_case {
    int64_t n;
    double low, high;  // the model over the table
  };
  for (const medhurst_case& c :
       {medhurst_case{30, 0.65, 0.85}, medhurst_case{50, 0.75, 0.95}, medhurst_case{100, 0.9, 1.1},
        medhurst_case{200, 0.9, 1.1}, medhurst_case{300, 0.9, 1.1}, medhurst_case{500, 0.75, 0.95},
        medhurst_case{1000, 0.6, 0.85}}) {
    coil_inputs in;
    in.mode = "solenoid";
    in.wd_mm = 0.5;
    in.wcd_mm = 0.45;
    in.fd_mm = 49.5;
    in.n = c.n;
    const coil_result r = coil_compute(in, nullptr, kWithSelfRes);
    ASSERT_TRUE(r.ok()) << r.error;
    const self_res_figures& s = r.design.self_res;
    ASSERT_TRUE(s.estimated) << s.note;
    const double medhurst = solenoid_self_c(0.05, 0.0005 * static_cast<double>(c.n)).c_self_f;
    EXPECT_GT(s.c_self / medhurst, c.low) << c.n;
    EXPECT_LT(s.c_self / medhurst, c.high) << c.n;
    EXPECT_NEAR(s.f_res, self_res_hz(r.design.l_total, s.c_self), 1e-9 * s.f_res);
  }
}

TEST(TurnModel, TeslaCoilWithItsTopLoad) {
  ZORIM_NEEDS_SOLVERS();
  // 1,000 turns of AWG 26 on 110 mm with 15 pF: the report's resonance
  // leaves out the coil's own capacitance; with Medhurst's 7.8 pF the pair
  // resonates near 211 kHz.
  coil_inputs in;
  in.mode = "solenoid";
  in.awg = 26;
  in.fd_mm = 110;
  in.n = 1000;
  in.c_pf = 15;
  const coil_result r = coil_compute(in, nullptr, kWithSelfRes);
  ASSERT_TRUE(r.ok()) << r.error;
  const coil_design& d = r.design;
  ASSERT_TRUE(d.self_res.estimated) << d.self_res.note;
  EXPECT_NEAR(d.f_hz, 260e3, 5e3);
  EXPECT_NEAR(d.self_res.c_self, 7.8e-12, 0.15 * 7.8e-12);
  ASSERT_TRUE(d.self_res.with_c);
  EXPECT_NEAR(d.self_res.f_res_with_c / 211e3, 1, 0.05);
  EXPECT_DOUBLE_EQ(d.self_res.f_res_with_c, lc_f(d.l_total, d.c_f + d.self_res.c_self));
  // At the report's resonance, below the self-resonance: L seen at the
  // terminals is higher and Q lower than the report's.
  ASSERT_TRUE(d.self_res.at_f);
  EXPECT_GT(d.self_res.l_eff, d.l_total);
  EXPECT_LT(d.self_res.q_eff, d.q);
  bool named = false;
  for (const named_value& v : design_values(d)) named |= v.name == "f_res_with_self_c_hz";
  EXPECT_TRUE(named);
}

TEST(TurnModel, GroupingBigWindings) {
  ZORIM_NEEDS_SOLVERS();
  // 450 turns solved turn by turn and in 150 and 45 sections (3 and 10
  // turns each): the cost of grouping on the self-resonance.
  for (int64_t ow : {0, 20}) {
    winding_spec spec = awg_winding(0.05, 30, ow, 450);
    spec.max_sections = 450;
    const winding_modes whole = winding_solve(spec);
    ASSERT_TRUE(whole.solved) << whole.note;
    EXPECT_EQ(whole.sections, 450);
    for (int sections : {150, 45}) {
      spec.max_sections = sections;
      const winding_modes grouped = winding_solve(spec);
      ASSERT_TRUE(grouped.solved) << grouped.note;
      EXPECT_EQ(grouped.sections, sections);
      EXPECT_NEAR(grouped.f_sr_hz / whole.f_sr_hz, 1, sections == 150 ? 0.015 : 0.06) << ow;
      EXPECT_NEAR(grouped.l_lf_h / whole.l_lf_h, 1, 1e-3) << ow;
    }
  }
}

TEST(TurnModel, EveryShapeHasItsFigureAndMethod) {
  ZORIM_NEEDS_SOLVERS();
  struct shape_case {
    const char* mode;
    int64_t ow, o, n;
    double oo_mm;
  };
  double c_single = 0;
  for (const shape_case& c :
       {shape_case{"solenoid", 0, 1, 100, 0}, shape_case{"spiral", 1, 1, 30, 0},
        shape_case{"donut", 10, 1, 100, 0}, shape_case{"choke", 10, 3, 150, 5}}) {
    coil_inputs in;
    in.mode = c.mode;
    in.awg = 30;
    in.fd_mm = 20;
    in.ow = c.ow;
    in.o = c.o;
    in.n = c.n;
    in.oo_mm = c.oo_mm;
    in.f_khz = 100;
    const coil_result r = coil_compute(in, nullptr, kWithSelfRes);
    ASSERT_TRUE(r.ok()) << r.error;
    const self_res_figures& s = r.design.self_res;
    ASSERT_TRUE(s.estimated) << c.mode << ": " << s.note;
    EXPECT_EQ(s.note.rfind("turn model: ", 0), 0u) << s.note;
    EXPECT_TRUE(s.at_f) << c.mode;
    EXPECT_GT(s.f_res, 100e3) << c.mode;
    if (c.ow == 0) c_single = s.c_self;
    // Ten layers of ten hold more charge between their layers than one
    // layer of a hundred.
    if (c.ow == 10 && c.o == 1) {
      EXPECT_GT(s.c_self, 2 * c_single);
    }
  }
  coil_inputs brooks;
  brooks.mode = "brooks";
  brooks.awg = 30;
  brooks.n = 400;
  const coil_result b = brooks_compute(brooks, nullptr, kWithSelfRes);
  ASSERT_TRUE(b.ok()) << b.error;
  EXPECT_TRUE(b.design.self_res.estimated) << b.design.self_res.note;

  xfmr_inputs x;
  x.awg = 30;
  x.fd_mm = 20;
  x.n = 30;
  x.n2 = 60;
  x.oo_mm = 12;
  const xfmr_result xr = xfmr_compute(x, kWithSelfRes);
  ASSERT_TRUE(xr.ok()) << xr.error;
  ASSERT_TRUE(xr.design.self_res.estimated) << xr.design.self_res.note;
  ASSERT_TRUE(xr.design.self_res2.estimated) << xr.design.self_res2.note;
  EXPECT_LT(xr.design.self_res2.f_res, xr.design.self_res.f_res);
  std::vector<std::string> names;
  for (const named_value& v : design_values(xr.design)) names.push_back(v.name);
  for (const char* want : {"c_self_f", "f_self_res_hz", "c2_self_f", "f2_self_res_hz"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
  }
  const std::vector<named_note> notes = design_notes(xr.design);
  ASSERT_GE(notes.size(), 2u);
  EXPECT_NE(notes[notes.size() - 2].text.find("the other winding open"), std::string::npos);
  EXPECT_EQ(notes.back().name, "self_resonance2");
}

TEST(TurnModel, WhereTheModelStops) {
  ZORIM_NEEDS_SOLVERS();
  // Two turns of 6.3 m, half a metre apart, resonate where a turn is longer
  // than a tenth of a wavelength.
  winding_spec big;
  big.turns = {{1.0, 0}, {1.0, 0.5}};
  big.wire_r = 1e-3;
  big.cond_r = 0.9e-3;
  big.r_ref_ohm = 0.1;
  const winding_modes m = winding_solve(big);
  EXPECT_FALSE(m.solved);
  EXPECT_GT(m.turn_len_m * m.f_sr_hz / 299792458.0, 0.1);
  EXPECT_NE(m.note.find("tenth of a wavelength"), std::string::npos) << m.note;
  // Too many turns for the model, and too few for a resonance.
  winding_spec many;
  many.turns.resize(static_cast<size_t>(kSelfResMaxTurns) + 1, ring{0.01, 0});
  EXPECT_NE(winding_solve(many).note.find("too big"), std::string::npos);
  EXPECT_EQ(winding_solve(awg_winding(0.02, 30, 0, 1)).note, "no estimate: fewer than two turns");
  // A design frequency at or above the self-resonance gives no L and Q.
  coil_inputs in;
  in.mode = "solenoid";
  in.awg = 30;
  in.fd_mm = 20;
  in.n = 100;
  in.f_khz = 100000;
  const coil_result r = coil_compute(in, nullptr, kWithSelfRes);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.design.self_res.estimated);
  EXPECT_FALSE(r.design.self_res.at_f);
  EXPECT_NE(r.design.self_res.note.find("at or above the self-resonance"), std::string::npos);
}

}  // namespace
}  // namespace zorim
