// The winding-level sums and searches, evaluated fast but to the same bits
// as the straightforward versions in zorim_calcs_ref.cc.  This file holds
// the sums and the searches themselves; the pieces they stand on each have
// their own file:
//
//   zorim_calcs_turns    turn placement, once per call, with ids per radius
//                        and axial position
//   zorim_calcs_terms    the pair-term store: how each sum gets its terms
//   zorim_calcs_kernels  batched term evaluation on the vector unit
//   zorim_calcs_runner   the two-core runner: terms ahead, additions in order
//   zorim_calcs_pool     the run's memory, leased and given back
//
// Every sum is still one chain of dependent additions, taken in turn order
// (i ascending, then j ascending) with the operands in the order the
// reference writes them; only the way the terms are obtained changes.
//
// - The turn solver for one donut (o == 1, where a turn's place does not
//   depend on the turn count) evaluates several trial counts in one pass
//   over the pairs: the trials that the search can ask for next.  Each
//   trial keeps its own chain in its own order; one term feeds every chain
//   whose count includes the pair.
// - Searches over wire length reuse the prefix sum of the previous
//   candidate where the placement lets them: with one donut the length of
//   n + 1 turns is that of n turns plus one term.
// - The inductance of a winding summed without marks is kept until the
//   next such sum: the two alike windings of a transformer are summed once.
// - A winding too large for the memory of the fast sums is not refused: a
//   sum whose memory cannot be had is handed, before its first progress
//   mark, to the evaluation of zorim_calcs_ref.cc, which keeps no turns
//   (the same bits, the same marks); the wire-length search goes on
//   summing each candidate afresh.
//
// The progress marks are written by the calling thread at the same points
// of the sums as in the reference, and the failure conventions of the two
// solvers (see the top of zorim_calcs.cc) are those of the reference.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "zorim_calcs.h"
#include "zorim_calcs_kernels.h"
#include "zorim_calcs_pool.h"
#include "zorim_calcs_runner.h"
#include "zorim_calcs_search.h"
#include "zorim_calcs_terms.h"
#include "zorim_calcs_turns.h"

namespace zorim {

namespace {

using calcs_detail::kMaxCount;
using calcs_detail::mark;
using calcs_detail::search_state;
using fast::choke_turns;
using fast::kMaxChains;
using fast::least_sum_of_squares;
using fast::mutual_term;
using fast::pair_terms;
using fast::prox_term;
using fast::turn_set;
using fast::turn_walk;
using fast::xfmr_turns;

// ---- inductance of one winding

struct trial_l {
  int64_t n;
  double l_mut;  // the sum over pairs, not yet doubled
  double l_self;
};

// A winding's turns with what its inductance sums need: the self
// inductance of each distinct radius and the pair terms, for about
// `passes` sums over them.
struct winding_terms {
  turn_set turns;
  std::vector<double> self;
  pair_terms<mutual_term> pairs;

  winding_terms(turn_set t, double cond_r, double passes)
      : turns(std::move(t)),
        pairs(turns, turns, mutual_term{}, 1,
              std::max<int64_t>(static_cast<int64_t>(turns.r.size()) - 1, 1),
              0.5 * static_cast<double>(turns.r.size()) * static_cast<double>(turns.r.size()), true,
              passes) {
    self.resize(turns.r_val.size());
    for (size_t q = 0; q < self.size(); ++q) self[q] = loop_l_self(turns.r_val[q], cond_r);
  }
};

// Self and mutual inductance sums of the windings made of the first n_c
// turns of `w`, for each count of `trials` (ascending, each at most the
// number of turns): every pair term is produced once and added to the
// chain of every trial that contains the pair.  With `marks` the dots of
// choke_N_L are written (one trial only).
void winding_sums(winding_terms& w, std::vector<trial_l>* trials, std::ostream* marks) {
  const int64_t n_max = trials->back().n;
  const int k = static_cast<int>(trials->size());
  std::array<double, kMaxChains> l_mut{};
  std::array<int64_t, kMaxChains> count{};
  for (int c = 0; c < k; ++c) count[c] = (*trials)[c].n;

  for (int c = 0; c < k; ++c) {
    double l_self = 0;
    for (int64_t i = 0; i < count[c]; ++i) l_self = l_self + w.self[w.turns.rid[i]];
    (*trials)[c].l_self = l_self;
  }

  // Terms of j in [i + 1, count[c]) belong to chain c and to all longer
  // ones: each stretch between two counts goes to the chains that reach
  // past it.
  auto stretches = [&](int64_t i, auto emit) {
    int64_t j = i + 1;
    int c0 = 0;
    while (c0 < k && count[c0] <= j) ++c0;
    while (c0 < k) {
      int64_t end = count[c0];
      emit(j, end, &l_mut[c0], k - c0);
      j = end;
      ++c0;
    }
  };
  w.pairs.template sum_rows<true>(n_max, stretches, [&](int64_t i) {
    if (marks != nullptr && i % 500 == 0) mark(*marks, ".");
  });
  for (int c = 0; c < k; ++c) (*trials)[c].l_mut = l_mut[c];
}

// ---- the turn solver for one donut

// The trial after `s` when its error has the sign `above` (err > 0) or not
// (err < 0); none when the search would end or fail there.
std::optional<search_state> next_trial(search_state s, bool above) {
  if (above) s.init = false;
  if (s.init) {
    if (s.n_inc > kMaxCount / 2) return std::nullopt;
    s.n_inc = s.n_inc * 2;
  } else {
    s.n_inc = s.n_inc / 2;
  }
  if (s.n_inc == 0) return std::nullopt;
  int64_t n_next = 0;
  bool overflow = above ? __builtin_sub_overflow(s.n, s.n_inc, &n_next)
                        : __builtin_add_overflow(s.n, s.n_inc, &n_next);
  if (overflow) return std::nullopt;
  s.n = n_next;
  return s;
}

// The trial counts to evaluate in one pass when the search needs trial
// `root`: the root and the trials that may follow it, breadth first, as
// long as they do not make the pass much longer than the root itself.
std::vector<int64_t> speculative_trials(search_state root) {
  const int64_t cap = root.init ? root.n : root.n + root.n_inc;
  std::vector<search_state> queue{root};
  std::vector<int64_t> counts{root.n};
  for (size_t q = 0; q < queue.size() && counts.size() < kMaxChains; ++q) {
    for (bool above : {true, false}) {
      std::optional<search_state> s = next_trial(queue[q], above);
      if (!s || s->n < 1 || s->n > cap) continue;
      if (std::find(counts.begin(), counts.end(), s->n) != counts.end()) continue;
      if (counts.size() == kMaxChains) break;
      queue.push_back(*s);
      counts.push_back(s->n);
    }
  }
  std::sort(counts.begin(), counts.end());
  return counts;
}

// Total inductance of trial counts of one donut, computed a pass at a time.
class donut_trials {
 public:
  donut_trials(double loop_r, double wire_r, double cond_r, double oo, int64_t ow)
      : loop_r_(loop_r), wire_r_(wire_r), cond_r_(cond_r), oo_(oo), ow_(ow) {}

  double l_calc(search_state s) {
    // No pair and no turn: the sums stay at their start value.
    if (s.n <= 0) return 0.0 + 0.0 + 0.0;
    auto it = known_.find(s.n);
    if (it != known_.end()) return it->second;
    std::vector<int64_t> counts = speculative_trials(s);
    int64_t n_max = counts.back();
    if (!w_ || static_cast<int64_t>(w_->turns.r.size()) < n_max) {
      // The turns of one donut lie where they lie whatever the count, so
      // the tables of a pass serve every later pass that is no longer; a
      // longer one builds them anew (while the count doubles, at a cost
      // that adds up to about a third more than the last).
      // The last of them serves the passes that halve the step, about
      // half a dozen.
      w_.reset();
      w_ = std::make_unique<winding_terms>(choke_turns(loop_r_, wire_r_, oo_, ow_, 1, n_max),
                                           cond_r_, 6);
    }
    std::vector<trial_l> trials;
    for (int64_t n : counts) trials.push_back({n, 0, 0});
    winding_sums(*w_, &trials, nullptr);
    for (const trial_l& t : trials) known_[t.n] = (t.l_mut + t.l_mut) + t.l_self;
    return known_.at(s.n);
  }

 private:
  double loop_r_, wire_r_, cond_r_, oo_;
  int64_t ow_;
  std::unique_ptr<winding_terms> w_;
  std::map<int64_t, double> known_;
};

// ---- proximity

// Ordered pairs of distinct turns: row i takes j = 0 .. i-1 and i+1 .. N-1.
double prox_sum(const turn_set& turns, double cond_r, double f_hz) {
  const int64_t N = static_cast<int64_t>(turns.r.size());
  prox_term term(cond_r, f_hz);
  term.mirror =
      std::all_of(turns.x.begin(), turns.x.end(), [](double x) { return std::isfinite(x); });
  pair_terms<prox_term> terms(turns, turns, term, -(N - 1), N - 1,
                              static_cast<double>(N) * static_cast<double>(N - 1), false);
  double prox = 0;
  terms.sum_rows<false>(
      N,
      [&](int64_t i, auto emit) {
        emit(0, i, &prox, 1);
        emit(i + 1, N, &prox, 1);
      },
      [](int64_t) {});
  return prox;
}

}  // namespace

// ---- winding geometry

double choke_N_wl(double loop_r, double wire_r, double oo, int64_t ow, int64_t o, int64_t N) {
  double wire_l = 0;
  turn_walk walk(loop_r, wire_r, oo, ow, o, N);
  for (int64_t i = 0; i < N; ++i) {
    wire_l = wire_l + walk.next().r * kTwoPi;
    if ((i & 0xfffff) == 0xfffff) fast::check_cancel();
  }
  return wire_l;
}

std::optional<int64_t> choke_wl_N(double loop_r, double wire_r, double wire_l, double oo,
                                  int64_t ow, int64_t o, std::ostream& marks) {
  if (wire_l == std::numeric_limits<double>::infinity()) return std::nullopt;
  // Candidate n splits into ceil(n / o) turns for the first n mod o donuts
  // and floor(n / o) for the others, so going from n - 1 to n turns donut
  // (n - 1) mod o gains one turn at its end and the donuts before it keep
  // theirs.  The chain value at the end of each donut is kept: the chain is
  // continued from the end of the grown donut's old value and added again
  // only over the donuts after it.  With one donut that is one term per
  // candidate.  A turn's term depends only on its donut and its index
  // there, so the terms are kept as they are met.  Should that memory run
  // out, every later candidate is summed afresh with no memory at all.
  std::vector<int64_t> size;               // turns of donut d at candidate n
  std::vector<double> donut_end;           // chain value after donut d
  std::vector<std::vector<double>> terms;  // r * 2pi of turn k of donut d
  auto term = [&](size_t d, int64_t k) {
    std::vector<double>& t = terms[d];
    while (static_cast<int64_t>(t.size()) <= k) {
      rx p = donut_rx(loop_r, wire_r, ow, static_cast<int64_t>(t.size()));
      if (oo < 0) p.r = p.r - oo * static_cast<double>(d);
      if (t.size() == t.capacity()) fast::check_lease();
      t.push_back(p.r * kTwoPi);
    }
    return t[k];
  };
  // The length of candidate n from that of n - 1.
  auto grow = [&](int64_t n) {
    const size_t grown = static_cast<size_t>((n - 1) % o);
    double chain;
    if (grown == size.size()) {
      if (size.size() == size.capacity()) fast::check_lease();
      size.push_back(0);
      donut_end.push_back(0);
      terms.emplace_back();
      chain = grown == 0 ? 0 : donut_end[grown - 1];
    } else {
      chain = donut_end[grown];
    }
    chain = chain + term(grown, size[grown]);
    size[grown] = size[grown] + 1;
    donut_end[grown] = chain;
    for (size_t d = grown + 1; d < size.size(); ++d) {
      for (int64_t k = 0; k < size[d]; ++k) chain = chain + term(d, k);
      donut_end[d] = chain;
    }
    return donut_end.back();
  };

  int64_t n = 0;
  int64_t N = 0;
  double err_best = -wire_l;
  double err = -1;
  double wl = 0;  // the length of candidate n
  bool kept = true;
  while (err < 0) {
    if (std::isnan(wl)) return std::nullopt;
    err = wl - wire_l;
    if (std::fabs(err_best) > std::fabs(err)) {
      err_best = err;
      N = n;
    }
    if (n == kMaxCount) return std::nullopt;
    n = n + 1;
    if (n % 500 == 0) mark(marks, ".");
    if (!(err < 0)) break;
    if (kept) {
      try {
        wl = grow(n);
        continue;
      } catch (const std::bad_alloc&) {
        kept = false;
        size = {};
        donut_end = {};
        terms = {};
      }
    }
    wl = choke_N_wl(loop_r, wire_r, oo, ow, o, n);
  }
  mark(marks, "wl=>N\n");
  return N;
}

rx_max choke_rx_max(double loop_r, double wire_r, double oo, int64_t ow, int64_t o, int64_t N) {
  rx_max m{0, 0};
  turn_walk walk(loop_r, wire_r, oo, ow, o, N);
  for (int64_t i = 0; i < N; ++i) {
    turn_pos p = walk.next();
    if (p.r > m.r_max) m.r_max = p.r;
    if (p.x > m.x_max) m.x_max = p.x;
  }
  return m;
}

double choke_gap(double loop_r, double wire_r, double cond_r, double oo, int64_t ow, int64_t o,
                 int64_t N, std::ostream& marks) {
  // The reference keeps the distance of the first pair of different donuts
  // whatever it is, then any strictly smaller one.  The distance is the
  // square root of r_dist^2 + x_dist^2, and the rounded root grows with the
  // rounded sum, so the least distance is the root of the least sum: only
  // the sums are compared, NaN sums never win, and a NaN first pair keeps
  // its NaN.  The donuts are contiguous runs of turns, so the partners of
  // turn i are the turns from the end of its donut on.
  const size_t n_turns = static_cast<size_t>(std::max<int64_t>(N, 0));
  std::vector<double> r, x;
  std::vector<int64_t> donut, next_donut;
  try {
    r = fast::turn_array<double>(n_turns);
    x = fast::turn_array<double>(n_turns);
    donut = fast::turn_array<int64_t>(n_turns);
    next_donut = fast::turn_array<int64_t>(n_turns);
  } catch (const std::bad_alloc&) {
    // Too many turns to keep: each is placed anew for every pair.
    return ref::choke_gap(loop_r, wire_r, cond_r, oo, ow, o, N, marks);
  }
  turn_walk walk(loop_r, wire_r, oo, ow, o, N);
  for (int64_t i = 0; i < N; ++i) {
    turn_pos p = walk.next();
    r[i] = p.r;
    x[i] = p.x;
    donut[i] = p.donut;
  }
  for (int64_t i = N - 1, end = N; i >= 0; --i) {
    if (i + 1 < N && donut[i + 1] != donut[i]) end = i + 1;
    next_donut[i] = end;
  }

  const bool any = N > 0 && next_donut[0] < N;
  double first = 0;
  if (any) {
    double r_dist = r[0] - r[next_donut[0]];
    double x_dist = x[0] - x[next_donut[0]];
    first = r_dist * r_dist + x_dist * x_dist;
  }
  double least = std::numeric_limits<double>::infinity();
  for (int64_t i = 0; i < N; ++i) {
    const int64_t j0 = next_donut[i];
    double s = least_sum_of_squares(r[i], x[i], r.data() + j0, x.data() + j0, N - j0);
    least = s < least ? s : least;
    if (i % 500 == 0) mark(marks, ".");
  }
  mark(marks, "gap\n");
  double gap = 0;
  if (any) gap = std::isnan(first) ? std::sqrt(first) : std::sqrt(least);
  return gap - (wire_r + wire_r);
}

// ---- winding inductance and turn solver

namespace {

// The arguments and result of the last inductance summed without marks.  A
// transformer whose two windings are alike (the same wire on the same
// former: a pancake pair) asks for the same sum twice in a row, and the
// sum is a pure function of the bits of its arguments.
struct last_winding_l {
  std::array<uint64_t, 4> bits{};
  std::array<int64_t, 3> counts{};
  l_parts parts{};
  bool valid = false;
};
thread_local last_winding_l last_l;

}  // namespace

l_parts choke_N_L(double loop_r, double wire_r, double cond_r, double oo, int64_t ow, int64_t o,
                  int64_t N, bool act, std::ostream& marks) {
  const std::array<uint64_t, 4> bits{fast::bits_of(loop_r), fast::bits_of(wire_r),
                                     fast::bits_of(cond_r), fast::bits_of(oo)};
  const std::array<int64_t, 3> counts{ow, o, N};
  if (!act && last_l.valid && last_l.bits == bits && last_l.counts == counts) {
    return last_l.parts;
  }
  l_parts parts{0.0 + 0.0, 0};
  if (N > 0) {
    try {
      // Everything is had before the first mark.
      winding_terms w(choke_turns(loop_r, wire_r, oo, ow, o, N), cond_r, 1);
      std::vector<trial_l> one{{N, 0, 0}};
      winding_sums(w, &one, act ? &marks : nullptr);
      parts = {one[0].l_mut + one[0].l_mut, one[0].l_self};
    } catch (const std::bad_alloc&) {
      parts = ref::choke_N_L(loop_r, wire_r, cond_r, oo, ow, o, N, act, marks);
      last_l = {bits, counts, parts, true};
      return parts;
    }
  }
  if (act) mark(marks, "N=>L\n");
  last_l = {bits, counts, parts, true};
  return parts;
}

std::optional<int64_t> choke_L_N(double L, double loop_r, double wire_r, double cond_r, double oo,
                                 int64_t ow, int64_t o, std::ostream& marks) {
  // With one donut the trials share their turns and are evaluated a few at
  // a time; with several each trial places its own.
  std::optional<donut_trials> donut;
  if (o == 1) donut.emplace(loop_r, wire_r, cond_r, oo, ow);
  return calcs_detail::search_L_N(L, marks, [&](search_state s) {
    if (donut) {
      try {
        return donut->l_calc(s);
      } catch (const std::bad_alloc&) {
        // The trials go on one at a time (choke_N_L falls back further).
        donut.reset();
      }
    }
    l_parts parts = choke_N_L(loop_r, wire_r, cond_r, oo, ow, o, s.n, false, marks);
    return parts.l_mut + parts.l_self;
  });
}

// ---- skin and proximity

double choke_prox(double loop_r, double wire_r, double cond_r, double oo, double f_hz, int64_t ow,
                  int64_t o, int64_t N) {
  double prox = 0;
  double r_total = 0;
  if (N > 0) {
    try {
      turn_set turns = choke_turns(loop_r, wire_r, oo, ow, o, N);
      for (int64_t i = 0; i < N; ++i) r_total = r_total + turns.r[i];
      prox = prox_sum(turns, cond_r, f_hz);
    } catch (const std::bad_alloc&) {
      return ref::choke_prox(loop_r, wire_r, cond_r, oo, f_hz, ow, o, N);
    }
  }
  prox = 1 + prox / r_total;
  return prox;
}

// ---- two-winding coupling

double xfmr_N_L(double loop_r, double loop2_r, double wire_r, double wire2_r, double cond_r,
                double cond2_r, double oo, int64_t ow, int64_t ow2, int64_t N, int64_t N2) {
  double sum = 0;
  if (N > 0 && N2 > 0) try {
      turn_set a = xfmr_turns(loop_r, wire_r, ow, N, false, oo);
      turn_set b = xfmr_turns(loop2_r, wire2_r, ow2, N2, true, oo);
      pair_terms<mutual_term> terms(a, b, mutual_term{}, -(N - 1), N2 - 1,
                                    static_cast<double>(N) * static_cast<double>(N2), false);
      terms.sum_rows<false>(
          N, [&](int64_t, auto emit) { emit(0, N2, &sum, 1); }, [](int64_t) {});
    } catch (const std::bad_alloc&) {
      return ref::xfmr_N_L(loop_r, loop2_r, wire_r, wire2_r, cond_r, cond2_r, oo, ow, ow2, N, N2);
    }
  return sum + sum;
}

double xfmr_gap(double loop_r, double loop2_r, double wire_r, double wire2_r, double cond_r,
                double cond2_r, double oo, int64_t ow, int64_t ow2, int64_t N, int64_t N2) {
  // As in choke_gap: the root of the least sum of squares, unless the
  // first pair's sum is NaN.
  double gap = 0;
  if (N > 0 && N2 > 0) {
    std::vector<double> r2, x2;
    try {
      r2 = fast::turn_array<double>(N2);
      x2 = fast::turn_array<double>(N2);
    } catch (const std::bad_alloc&) {
      return ref::xfmr_gap(loop_r, loop2_r, wire_r, wire2_r, cond_r, cond2_r, oo, ow, ow2, N, N2);
    }
    for (int64_t j = 0; j < N2; ++j) {
      rx p = donut_rx(loop2_r, wire2_r, ow2, j);
      p.x = p.x + oo;
      r2[j] = p.r;
      x2[j] = p.x;
    }
    double first = 0;
    double least = std::numeric_limits<double>::infinity();
    for (int64_t i = 0; i < N; ++i) {
      rx pi = donut_rx(loop_r, wire_r, ow, i);
      double s = least_sum_of_squares(pi.r, pi.x, r2.data(), x2.data(), N2);
      least = s < least ? s : least;
      fast::check_cancel();
      if (i == 0) {
        double r_dist = pi.r - r2[0];
        double x_dist = pi.x - x2[0];
        first = r_dist * r_dist + x_dist * x_dist;
      }
    }
    gap = std::isnan(first) ? std::sqrt(first) : std::sqrt(least);
  }
  return gap - (wire2_r + wire_r);
}

}  // namespace zorim
