// Self-capacitance and self-resonance of single-layer solenoids from
// Medhurst's measurements, and what it does to the inductance and Q at a
// frequency below the self-resonance.
//
// SI units: m, H, F, Hz.
#pragma once

#include <cstdint>
#include <string>

namespace zorim {

struct selfc_result {
  bool estimated = false;
  // Empty when estimated; otherwise "no estimate: <reason>".
  std::string note;
  double c_self_f = 0;
};

// Medhurst's self-capacitance of a single-layer solenoid: C = K D pF with D
// in cm and K from his table in length/diameter.  diameter_m is the mean turn
// diameter, 2 (former radius + wire outside radius), i.e. twice the
// centre-line radius of the turns; length_m is the winding length, turns
// times pitch.  Outside length/diameter 0.1 ... 50 (the table's range) there
// is no estimate.
selfc_result solenoid_self_c(double diameter_m, double length_m);

// The same for a winding as the model places it (loop_r: centre-line radius
// of turn 0; wire_r: outside wire radius, so the pitch is 2 wire_r; ow, o, N
// as for the placement): an estimate for a single-layer solenoid of 2 or more
// turns, "no estimate: <reason>" for flat spirals, multilayer windings and
// chokes of several donuts.
selfc_result winding_self_c(double loop_r, double wire_r, int64_t ow, int64_t o, int64_t N);

// The table itself, for the tests and the validation: length/diameter and K
// (pF per cm of diameter), in rising length/diameter.
struct medhurst_point {
  double l_over_d;
  double k_pf_per_cm;
};
inline constexpr medhurst_point kMedhurst[] = {{0.1, 0.96}, {0.2, 0.70}, {0.3, 0.60}, {0.5, 0.50},
                                               {1, 0.46},   {2, 0.50},   {3, 0.61},   {5, 0.81},
                                               {10, 1.32},  {20, 2.36},  {50, 5.8}};

// Self-resonant frequency of the inductance l_h with its self-capacitance.
double self_res_hz(double l_h, double c_self_f);

// The coil as its inductance L (with its series resistance R) shunted by its
// self-capacitance C resonates at f_sr = 1/(2 pi sqrt(L C)).  Below f_sr, with
// x = (f/f_sr)^2 and Q = 2 pi f L / R >> 1, its terminals show
//   Z = (R + j w L) / (1 - w^2 L C + j w R C) ~ R/(1-x)^2 + j w L/(1-x),
// so the effective inductance is L/(1-x), and the effective Q (reactance over
// resistance of that Z) is Q (1-x).  Both are not a number at or above f_sr,
// where the winding no longer behaves as an inductance.
double l_eff_h(double l_h, double f_hz, double f_sr_hz);
double q_eff(double q, double f_hz, double f_sr_hz);

}  // namespace zorim
