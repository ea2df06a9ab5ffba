// Pieces the reference and the fast evaluation of the model share: the
// progress marks and the search of the turn solver.  The search decides
// which trial counts are evaluated and in what order, so both evaluations
// run the very same one and differ only in how a trial's inductance is
// summed.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>

#include "zorim_calcs_runner.h"

namespace zorim::calcs_detail {

inline constexpr int64_t kMaxCount = std::numeric_limits<int64_t>::max();

// Progress marks must reach the user while the loop still runs.
// Every mark is also where a cancelled run gives up (zorim_calcs_runner.h).
inline void mark(std::ostream& marks, const char* text) {
  marks << text << std::flush;
  fast::check_cancel();
}

// The state of the search of choke_L_N before a trial.
struct search_state {
  int64_t n;
  int64_t n_inc;
  bool init;
};

// The turn count whose total inductance, `trial(state)` for the trial count
// state.n, is nearest `L`: the trial count doubles while every trial stays
// below the target, then the step halves, moving up after a trial below and
// down otherwise, until the step is 0.  The answer is the trial of least
// absolute error (the empty winding, error |L|, to begin with; the earlier
// trial on a tie).  One dot per trial, then "L=>N".
//
// No count is found (std::nullopt, without the closing line) for an infinite
// target, a trial whose inductance is not a number, or a step or trial count
// that would leave the 64-bit range; the failing trial still gets its dot.
template <class Trial>
std::optional<int64_t> search_L_N(double L, std::ostream& marks, Trial trial) {
  if (L == std::numeric_limits<double>::infinity()) return std::nullopt;
  search_state s{1, 1, true};
  int64_t N = 0;
  double err_best = L;
  while (s.n_inc != 0) {
    const double l_calc = trial(s);
    if (std::isnan(l_calc)) {
      mark(marks, ".");
      return std::nullopt;
    }
    const double err = l_calc - L;
    if (std::fabs(err_best) > std::fabs(err)) {
      err_best = err;
      N = s.n;
    }
    if (err > 0) s.init = false;
    if (s.init) {
      if (s.n_inc > kMaxCount / 2) {
        mark(marks, ".");
        return std::nullopt;
      }
      s.n_inc = s.n_inc * 2;
    } else {
      s.n_inc = s.n_inc / 2;
    }
    int64_t n_next = 0;
    const bool overflow = err < 0 ? __builtin_add_overflow(s.n, s.n_inc, &n_next)
                                  : __builtin_sub_overflow(s.n, s.n_inc, &n_next);
    if (overflow) {
      mark(marks, ".");
      return std::nullopt;
    }
    s.n = n_next;
    mark(marks, ".");
  }
  mark(marks, "L=>N\n");
  return N;
}

}  // namespace zorim::calcs_detail
