// The public winding-level functions of the model, forwarded to the
// straightforward evaluation.  Linked only into the zorim_ref benchmark
// program, in place of zorim_calcs_fast.cc, so that whole commands can be
// timed and compared against the reference.

#include "zorim_calcs.h"

namespace zorim {

double choke_N_wl(double loop_r, double wire_r, double oo, int64_t ow, int64_t o, int64_t N) {
  // The ref:: qualifier is essential: an unqualified call would resolve to this very function,
  // whose signature is the same, and recurse without end. The same holds for every forwarder
  // below.
  return ref::choke_N_wl(loop_r, wire_r, oo, ow, o, N);
}

std::optional<int64_t> choke_wl_N(double loop_r, double wire_r, double wire_l, double oo,
                                  int64_t ow, int64_t o, std::ostream& marks) {
  // The optional is returned untouched, so an empty result reaches the caller as empty; marks is
  // the caller's own stream, passed on by reference.
  return ref::choke_wl_N(loop_r, wire_r, wire_l, oo, ow, o, marks);
}

rx_max choke_rx_max(double loop_r, double wire_r, double oo, int64_t ow, int64_t o, int64_t N) {
  return ref::choke_rx_max(loop_r, wire_r, oo, ow, o, N);
}

double choke_gap(double loop_r, double wire_r, double cond_r, double oo, int64_t ow, int64_t o,
                 int64_t N, std::ostream& marks) {
  return ref::choke_gap(loop_r, wire_r, cond_r, oo, ow, o, N, marks);
}

l_parts choke_N_L(double loop_r, double wire_r, double cond_r, double oo, int64_t ow, int64_t o,
                  int64_t N, bool act, std::ostream& marks) {
  // Order matters around act: int64_t and bool convert silently, so swapping N = 100 with act =
  // false would compile and ask for 0 turns with act true.
  return ref::choke_N_L(loop_r, wire_r, cond_r, oo, ow, o, N, act, marks);
}

std::optional<int64_t> choke_L_N(double L, double loop_r, double wire_r, double cond_r, double oo,
                                 int64_t ow, int64_t o, std::ostream& marks) {
  // The target L leads the list, next to four other doubles, so a misplaced argument would still
  // compile.
  return ref::choke_L_N(L, loop_r, wire_r, cond_r, oo, ow, o, marks);
}

double choke_prox(double loop_r, double wire_r, double cond_r, double oo, double f_hz, int64_t ow,
                  int64_t o, int64_t N) {
  return ref::choke_prox(loop_r, wire_r, cond_r, oo, f_hz, ow, o, N);
}

double xfmr_N_L(double loop_r, double loop2_r, double wire_r, double wire2_r, double cond_r,
                double cond2_r, double oo, int64_t ow, int64_t ow2, int64_t N, int64_t N2) {
  // Arguments alternate between the two windings (loop_r, loop2_r, wire_r, wire2_r), except the
  // single oo they share.
  return ref::xfmr_N_L(loop_r, loop2_r, wire_r, wire2_r, cond_r, cond2_r, oo, ow, ow2, N, N2);
}

double xfmr_gap(double loop_r, double loop2_r, double wire_r, double wire2_r, double cond_r,
                double cond2_r, double oo, int64_t ow, int64_t ow2, int64_t N, int64_t N2) {
  return ref::xfmr_gap(loop_r, loop2_r, wire_r, wire2_r, cond_r, cond2_r, oo, ow, ow2, N, N2);
}

}  // namespace zorim
