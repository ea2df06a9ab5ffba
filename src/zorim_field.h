// AC resistance and inductance of one winding from its own field.
//
// Every turn is a coaxial ring of round copper (radius cond_r).  Two models
// of the copper share one solver:
//   * ring filaments: the cross-section is split into ring filaments, finer
//     towards the surface and sized by the skin depth; the filaments of one
//     turn are in parallel (each sees the turn's voltage), so the current
//     inside a turn distributes itself by skin and proximity effect.  Exact
//     for rings at DC, but its size grows with d/delta.
//   * surface: the current is a sheet on each turn's surface, sampled at
//     points round it, with the copper's own impedance to each mode of the
//     sheet (exact for a straight round wire at any frequency); its size
//     depends on how close the turns are, never on d/delta.
// The turns are in series (each carries the whole current) and interact
// through the exact mutual inductance of coaxial rings.  winding_field takes
// the filaments below d/delta 4 (and on rings so fat that the surface
// model's straight-wire impedance is off by more than 0.1 %), the surface
// above, and whichever fits where the other would not; each refines its mesh
// until R_ac settles.
//
// Before any work the inputs are checked against where the method holds
// (frequency, sizes, turn count) and the work and memory are estimated; what
// falls outside is answered "not solved: <why>" at once.  No solved figure
// is ever NaN, negative or zero.
//
// SI units throughout.  The solver is pure: it keeps no state between calls
// (a caller's time budget, below, is the caller's own setting).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zorim {

// Centre of one turn's copper cross-section: radius from the axis and axial
// position, m.
struct field_turn {
  double r;
  double x;
};

// How the copper is modelled: ring filaments through its section, or the
// current sheet on its surface with the copper's own impedance to it.
enum class field_model { automatic, filaments, surface };

struct field_result {
  bool solved = false;
  field_model model = field_model::automatic;  // the model that answered
  // When solved: the model, its size and how well it settled, for the note,
  // and why R_ac is below r_dc_ohm where it is.
  std::string method;
  // Empty when solved; otherwise why not, e.g. "not solved: 4000 turns".
  std::string note;
  double r_ac_ohm = 0;  // series resistance at the frequency
  // Series inductance at the frequency.  Towards 0 Hz it approaches the
  // model's inductance sum (choke_N_L: l_mut + l_self) to within terms of
  // order (cond_r / r)^2, a few parts in 10^4 for ordinary coils: that sum
  // puts each turn's current on its centre line for the mutual terms and
  // takes the self term of a round section with uniform current (a filament
  // cond_r e^-1/4 off its copy), while the filaments here carry the true DC
  // distribution, which is denser on the inner side of each ring.  As the
  // frequency rises the current leaves the inside of the copper and l_h
  // falls below that sum by a few per cent.
  double l_h = 0;
  // DC resistance of the straight-wire formula: the sum over turns of
  // 2 pi r rho / (pi cond_r^2).  It is filled in even when not solved.
  double r_dc_ohm = 0;
  int64_t filaments = 0;   // unknowns of the finest mesh solved (all turns)
  int levels = 0;          // meshes solved while refining
  double last_change = 0;  // relative change of R_ac at the last refinement
};

// The winding's turns in any order; cond_r is the copper radius (m), f_hz the
// frequency (0 gives the DC values).  Turns must not overlap.
field_result winding_field(std::span<const field_turn> turns, double cond_r, double f_hz);

// The turns of a winding as the model places them (choke_rxo), for
// winding_field: the Winding parameters loop_r, wire_r, oo, ow, o, N.
std::vector<field_turn> field_turns(double loop_r, double wire_r, double oo, int64_t ow, int64_t o,
                                    int64_t N);

// One fixed mesh (level 0 is the coarsest; each level makes the surface
// cells 0.75 times as thick), no refinement and no size limit; dense = true
// solves the same model with every block exact by one dense LU (small
// windings only).  For checking the solver.
field_result winding_field_mesh(std::span<const field_turn> turns, double cond_r, double f_hz,
                                int level, bool dense);

// The surface model on a fixed number of points round each turn (no
// refinement), dense as above.  For checking the solver.
field_result winding_field_surface(std::span<const field_turn> turns, double cond_r, double f_hz,
                                   int points, bool dense);

// winding_field at each of the frequencies f_hz, in order.  What does not
// depend on the frequency (the turns' mutual inductances) is computed once
// where the model allows it, so a sweep costs far less than its points
// solved one by one.  Its work is estimated as a whole before any of it:
// past the budget every frequency is answered "not solved: a sweep of N
// frequencies, about S s of work estimated ..." at once (a frequency refused
// on its own keeps its own reason).
std::vector<field_result> winding_field_sweep(std::span<const field_turn> turns, double cond_r,
                                              std::span<const double> f_hz);

// Whether this build has the solver (it needs Eigen at build time).
bool field_solver_available();

// The time the field may take on this thread while the scope lasts: a
// winding, or a sweep as a whole, whose work is estimated past it is
// answered "not solved" at once, its note giving the estimate.  Without a
// scope it is about 30 s (10 s in the browser).  A caller may raise it (a
// user who will wait) or lower it (a fuzzer under sanitizers, some twenty
// times slower than the estimates assume).  Scopes nest; like a cancel
// flag, it is not seen by other threads.
class field_budget_scope {
 public:
  explicit field_budget_scope(double seconds);
  ~field_budget_scope();
  field_budget_scope(const field_budget_scope&) = delete;
  field_budget_scope& operator=(const field_budget_scope&) = delete;

 private:
  double prev_;
};

}  // namespace zorim
