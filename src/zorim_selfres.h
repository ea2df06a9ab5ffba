// The winding as its turns, for its self-resonance and the impedance at its
// terminals: the turns' inductance matrix (the engine's coaxial-loop
// mutual inductances), each turn's resistance, and the capacitances between
// the turns and to the surroundings from the electrostatics of round
// enamelled wire in air.  The turns are in series from the first terminal
// (turn 0) to the second (the last turn), which is held at the potential of
// the surroundings, as an analyser with its ground lead on that end sees it
// (or, on request, floats).
//
// Quasi-static: every turn is short against the wavelength.  Where it is
// not (a turn longer than a tenth of a wavelength at the first resonance)
// the result says so and gives no figure.
//
// SI units: m, H, F, Hz, ohms.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "zorim_turns.h"

namespace zorim {

// The centre line of one turn: radius and axial position.
struct ring {
  double r;
  double x;
};

// The charges of the turns' neighbourhoods, solved in the winding's
// cross-section (the costliest part of the model), kept between solves of
// the same turns: a transformer's two windings, each solved with the other
// open, have the same neighbourhoods.
struct cluster_cache {
  // A neighbour's place, wire and copper radius (millionths of the wire
  // radius of the turn at the centre) and potential; a neighbourhood's are
  // sorted.
  using key = std::array<int64_t, 5>;
  double eps = 0;  // the enamel's permittivity they were solved with
  std::map<std::vector<key>, std::vector<double> > solved;
};

struct winding_spec {
  std::vector<ring> turns;  // in series order
  double wire_r = 0;        // outside radius of the wire (with its enamel)
  double cond_r = 0;        // copper radius
  // Relative permittivity of the enamel (polyurethane or polyester-imide
  // magnet wire is 3 to 4).
  double eps_enamel = 3.5;
  // Resistance of the whole winding at f_ref_hz; it is shared among the
  // turns by their length and scaled with the skin factor over frequency.
  double r_ref_ohm = 0;
  double f_ref_hz = 0;
  // Turns of another winding that is left open: one floating conductor,
  // carrying no current (a transformer's other winding).
  std::vector<ring> floating;
  double floating_wire_r = 0;
  double floating_cond_r = 0;
  // Whether the last turn's end is held at the potential of the
  // surroundings (an analyser's ground lead, a Tesla coil's base);
  // otherwise the winding floats, fed across its two ends.
  bool grounded_end = true;
  // A conducting plane across the axis at this axial position (all turns
  // on one side of it), as a bench or a ground plate under a coil stands:
  // it takes an image of every ring's charge and current.  None where not
  // finite (the coil alone in free space).
  double plane_x = std::numeric_limits<double>::quiet_NaN();
  // Neighbouring turns are grouped into at most this many sections.
  int max_sections = 400;
  // Where the neighbourhoods' charges are kept between solves (none: for
  // this solve only).
  cluster_cache* clusters = nullptr;
};

// A solved winding: the modes of its turns in series, each a resonant
// circuit seen at the terminals.
struct winding_modes {
  bool solved = false;
  std::string note;  // why not solved
  int64_t turns = 0;
  int64_t sections = 0;           // after grouping
  int64_t turns_per_section = 1;  // the largest group
  double l_lf_h = 0;              // the low-frequency inductance of the model
  double f_sr_hz = 0;             // first self-resonance
  double c_self_f = 0;            // with l_lf_h, resonant at f_sr_hz
  double turn_len_m = 0;          // the longest turn
  // Per mode: omega^2, weight at the terminals (its inverse is the mode's
  // capacitance) and damping rate at the reference resistance.
  std::vector<double> w2, weight, damping;
  // The part of the series resistance that the modes leave out (so that
  // the low-frequency resistance is the winding's own), at f_ref.
  double r_rest_ohm = 0;
  double f_ref_hz = 0;
  double cond_r = 0;
};

struct z_point {
  double f_hz;
  double re;  // ohms
  double im;
};

// Largest winding handled.
inline constexpr int64_t kSelfResMaxTurns = 20000;

winding_modes winding_solve(const winding_spec& spec);

// The Maxwell capacitance matrix of the turns (row-major, n x n, F): the
// charge on turn i with turn j at 1 V and every other turn at 0 V, the
// surroundings at infinity at 0 V.  Each turn is its own conductor (no
// grouping, up to 2000 turns; no open winding).  Empty where there is none
// (fewer than two turns, too many, or built without Eigen).
std::vector<double> turn_capacitance(const winding_spec& spec);

// Z at the terminals at each frequency.
std::vector<z_point> winding_impedance(const winding_modes& m, std::span<const double> f_hz);

// The highest frequency at which the model's Z holds: a turn a tenth of a
// wavelength long, the stop the resonance has too.  Past it the model's
// impedance means nothing (its resistance even turns negative, the part
// of it the modes leave out outgrowing them).
double winding_z_stop_hz(const winding_modes& m);

// The same from the circuit of the turns with their resistances solved at
// each frequency (a dense complex solve per point): the reference the modes
// are checked against.
std::vector<z_point> winding_impedance_direct(const winding_spec& spec,
                                              std::span<const double> f_hz);

// The self-capacitance of the same winding (its first self-resonance with
// the low-frequency inductance) with the turns' Maxwell capacitance matrix
// given instead of the model's (row-major, n x n, every turn its own
// section, the last turn's end held): how a capacitance matrix from
// elsewhere carries into the figure.  Zero where there is none.
double c_self_with(const winding_spec& spec, std::span<const double> c_turns);

// Frequencies from f_lo to f_hi, evenly spaced on a log scale.
std::vector<double> log_sweep(double f_lo, double f_hi, int points);

// The turns of a coil command's winding as the design places them (cond_r
// the copper radius), with its resistance r_ref_ohm at f_ref_hz.
winding_spec winding_spec_of(const coil_winding& w, double cond_r, double r_ref_ohm,
                             double f_ref_hz);

// One winding of a transformer (0 the primary, 1 the secondary), the other
// one open; cond_r and cond2_r the copper radii of the two.
winding_spec winding_spec_of(const xfmr_winding& w, int winding, double cond_r, double cond2_r,
                             double r_ref_ohm, double f_ref_hz);

}  // namespace zorim
