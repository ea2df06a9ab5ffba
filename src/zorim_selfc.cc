// Medhurst's self-capacitance of single-layer solenoids.
//
// The table gives K = C / D (pF per cm of mean diameter) at eleven ratios of
// length to diameter.  Over its range of 500:1 K behaves like a power of l/D
// at either end (about (l/D)^-1/2 for short coils, (l/D)^1 for long ones,
// with a flat minimum near 1), so it is interpolated as a power law between
// neighbouring table points, linearly in ln K against ln(l/D): exact at the
// table points, continuous, and within 8 % of the usual fitted curve
// K = 0.1126 l/D + 0.08 + 0.27/sqrt(l/D) in between (the table itself lies
// up to 6 % off that curve).  Outside the table there is no estimate rather
// than an extrapolation.
//
// No correction for the pitch angle of the winding is applied: the table is
// for the close-wound and spaced coils of his measurements as they were.

#include "zorim_selfc.h"

#include <cmath>
#include <iterator>
#include <limits>

#include "zorim_calcs.h"

namespace zorim {

selfc_result solenoid_self_c(double diameter_m, double length_m) {
  selfc_result res;
  if (!(diameter_m > 0) || !(length_m > 0) || !std::isfinite(diameter_m) ||
      !std::isfinite(length_m)) {
    res.note = "no estimate: no coil length or diameter";
    return res;
  }
  double ratio = length_m / diameter_m;
  const medhurst_point* first = std::begin(kMedhurst);
  const medhurst_point* last = std::end(kMedhurst) - 1;
  if (ratio < first->l_over_d || ratio > last->l_over_d) {
    res.note = "no estimate: length/diameter outside 0.1 to 50";
    return res;
  }
  double k = last->k_pf_per_cm;
  for (const medhurst_point* p = first; p != last; ++p) {
    const medhurst_point* q = p + 1;
    if (ratio <= q->l_over_d) {
      double w = std::log(ratio / p->l_over_d) / std::log(q->l_over_d / p->l_over_d);
      k = p->k_pf_per_cm * std::pow(q->k_pf_per_cm / p->k_pf_per_cm, w);
      break;
    }
  }
  res.estimated = true;
  res.c_self_f = k * (diameter_m * 100) * 1e-12;
  return res;
}

selfc_result winding_self_c(double loop_r, double wire_r, int64_t ow, int64_t o, int64_t N) {
  selfc_result res;
  if (N < 2) {
    res.note = "no estimate: fewer than two turns";
  } else if (o > 1) {
    res.note = "no estimate: no published method for a choke of several donuts";
  } else if (ow == 1) {
    res.note = "no estimate: no published method for a flat spiral";
  } else if (ow > 0 && ow < N) {
    res.note = "no estimate: no published method for a multilayer winding";
  } else {
    return solenoid_self_c(2 * loop_r, static_cast<double>(N) * (wire_r + wire_r));
  }
  return res;
}

double self_res_hz(double l_h, double c_self_f) { return 1 / (kTwoPi * std::sqrt(l_h * c_self_f)); }

namespace {
double detune(double f_hz, double f_sr_hz) {
  double x = (f_hz / f_sr_hz) * (f_hz / f_sr_hz);
  return x < 1 ? 1 - x : std::numeric_limits<double>::quiet_NaN();
}
}  // namespace

double l_eff_h(double l_h, double f_hz, double f_sr_hz) { return l_h / detune(f_hz, f_sr_hz); }

double q_eff(double q, double f_hz, double f_sr_hz) { return q * detune(f_hz, f_sr_hz); }

}  // namespace zorim
