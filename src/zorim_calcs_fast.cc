// The winding-level sums and searches, evaluated fast but to the same bits
// as the straightforward versions in zorim_calcs_ref.cc.
//
// Every sum is still one chain of dependent additions, taken in turn order
// (i ascending, then j ascending) with the operands in the order the
// reference writes them; only the way the terms are obtained changes:
//
// - Each winding's turns are placed once per call, in one walk over the
//   donuts, with the same expressions as choke_rxo, instead of once per
//   pair.
// - A pair term is a pure function of its exact arguments (the two radii
//   and the axial distance), and in real windings the same arguments recur
//   again and again: every layer has the same radius, and pairs at the
//   same spacing usually get bit-identical distances.  The terms are
//   therefore looked up by the bit patterns of their arguments and computed
//   only when a pattern is met for the first time.  Two caches serve:
//   a dense table indexed by (radius, radius, distance) ids when the
//   winding has few distinct axial positions (donuts, layered chokes,
//   transformers with a donut width), and for the others (solenoids) a
//   small set-associative cache per turn-index difference.  Both compare
//   all arguments bit for bit, so a hit is exactly the value the reference
//   computes.  Windings whose arguments never recur (spirals, transformers
//   of two different wires) have their terms computed in batches.
// - A dense table is filled beforehand, on both cores, and then summed
//   straight from the table on the calling thread, which keeps up with the
//   chain of additions.  Otherwise the terms of a block of rows are
//   produced by both cores while the calling thread adds the finished
//   blocks in order.
// - Terms are computed four to a vector register where the processor has
//   AVX2: each lane performs the scalar operations in the scalar order,
//   and vector arithmetic rounds exactly as scalar arithmetic.
// - The turn solver for one donut (o == 1, where a turn's place does not
//   depend on the turn count) evaluates several trial counts in one pass
//   over the pairs: the trials that the search can ask for next.  Each
//   trial keeps its own chain in its own order; one term feeds every chain
//   whose count includes the pair.
// - Searches over wire length reuse the prefix sum of the previous
//   candidate where the placement lets them: with one donut the length of
//   n + 1 turns is that of n turns plus one term.
//
// The progress marks are written by the calling thread at the same points
// of the sums as in the reference, and the failure conventions of the two
// solvers (see the top of zorim_calcs.cc) are those of the reference.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "zorim_calcs.h"
#include "zorim_calcs_search.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZORIM_X86_SIMD 1
#endif

namespace zorim {

namespace {

using calcs_detail::kMaxCount;
using calcs_detail::mark;
using calcs_detail::search_state;

uint64_t bits_of(double v) {
  uint64_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

double from_bits(uint64_t u) {
  double v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

// ---- placement

// Places the turns of a winding one after the other, exactly as choke_rxo
// places turn n of N, but walking the donuts only once.
struct turn_walk {
  double loop_r;
  double wire_r;
  double oo;
  int64_t ow;
  int64_t o_left;  // donuts from the current one on
  int64_t n_left;  // turns from the start of the current donut on
  int64_t donut = -1;
  int64_t on = 0;  // turns of the current donut
  int64_t k = 0;   // index of the next turn within the current donut

  turn_walk(double loop_r_, double wire_r_, double oo_, int64_t ow_, int64_t o, int64_t N)
      : loop_r(loop_r_), wire_r(wire_r_), oo(oo_), ow(ow_), o_left(o), n_left(N) {}

  turn_pos next() {
    while (k == on) {
      if (donut >= 0) {
        n_left = n_left - on;
        o_left = o_left - 1;
      }
      on = choke_on(o_left, n_left);
      donut = donut + 1;
      k = 0;
    }
    rx p = donut_rx(loop_r, wire_r, ow, k);
    if (oo < 0) {
      p.r = p.r - oo * static_cast<double>(donut);
    } else {
      p.x = p.x + oo * static_cast<double>(donut);
    }
    k = k + 1;
    return {p.r, p.x, donut};
  }
};

// The turns of one winding (or one side of a transformer), with an id for
// every distinct bit pattern of radius and of axial position.
struct turn_set {
  std::vector<double> r;
  std::vector<double> x;
  std::vector<uint32_t> rid;
  std::vector<double> r_val;
  std::vector<uint32_t> xid;  // empty when there are too many positions
  std::vector<double> x_val;
};

// Ids in order of first appearance; false (and no ids) when there are more
// than `limit` distinct patterns.
bool assign_ids(const std::vector<double>& v, size_t limit, std::vector<uint32_t>* id,
                std::vector<double>* val) {
  std::unordered_map<uint64_t, uint32_t> seen;
  id->resize(v.size());
  val->clear();
  for (size_t i = 0; i < v.size(); ++i) {
    auto [it, fresh] = seen.try_emplace(bits_of(v[i]), static_cast<uint32_t>(val->size()));
    if (fresh) {
      if (val->size() == limit) {
        id->clear();
        val->clear();
        return false;
      }
      val->push_back(v[i]);
    }
    (*id)[i] = it->second;
  }
  return true;
}

// Few enough axial positions for a full table of their distances: at most
// kMaxXPairs pairs of positions, and no more than kMaxXIds on one side.
constexpr size_t kMaxXPairs = size_t{1} << 16;
constexpr size_t kMaxXIds = 1024;

void index_turns(turn_set* s) {
  assign_ids(s->r, std::numeric_limits<uint32_t>::max(), &s->rid, &s->r_val);
  assign_ids(s->x, kMaxXIds, &s->xid, &s->x_val);
}

turn_set choke_turns(double loop_r, double wire_r, double oo, int64_t ow, int64_t o, int64_t N) {
  turn_set s;
  s.r.resize(N);
  s.x.resize(N);
  turn_walk walk(loop_r, wire_r, oo, ow, o, N);
  for (int64_t i = 0; i < N; ++i) {
    turn_pos p = walk.next();
    s.r[i] = p.r;
    s.x[i] = p.x;
  }
  index_turns(&s);
  return s;
}

// The transformer places its windings with donut_rx alone, the secondary
// moved along the axis by oo.
turn_set xfmr_turns(double loop_r, double wire_r, int64_t ow, int64_t N, bool shifted, double oo) {
  turn_set s;
  s.r.resize(N);
  s.x.resize(N);
  for (int64_t i = 0; i < N; ++i) {
    rx p = donut_rx(loop_r, wire_r, ow, i);
    if (shifted) p.x = p.x + oo;
    s.r[i] = p.r;
    s.x[i] = p.x;
  }
  index_turns(&s);
  return s;
}

// ---- pair terms

// Up to two threads share the work: the calling one (0) and a helper (1).
constexpr int kThreads = 2;

// Most trial counts of the turn solver evaluated in one pass.
constexpr int kMaxChains = 4;

bool two_cores() {
  static const bool two = std::thread::hardware_concurrency() >= 2;
  return two;
}

// Runs work(0) on the calling thread and work(1) on a helper, when there
// are two cores and the work is worth a thread; else work(0), then work(1).
template <class Work>
void on_both_cores(bool worth_it, Work work) {
  if (!worth_it || !two_cores()) {
    work(0);
    work(1);
    return;
  }
  std::thread helper;
  try {
    helper = std::thread([&] { work(1); });
  } catch (const std::system_error&) {
    // No thread to be had: the calling thread does both halves.
    work(0);
    work(1);
    return;
  }
  work(0);
  helper.join();
}

// ---- batches of terms on the vector unit
//
// The terms of a table are computed in batches.  On x86-64 processors
// with AVX2 the batches run four lanes to a register: every lane performs
// the operations of the scalar function in the same order, and vector
// addition, multiplication, division and square root round exactly as
// their scalar forms, so each lane has the bits of the scalar result.
// Contraction into fused multiply-adds is off for the whole build.

#ifdef ZORIM_X86_SIMD
bool has_avx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// loops_l_mut for 8 argument triples, as two independent chains of four
// lanes so that the square roots of the mean loop overlap.  A lane leaves
// the loop exactly when its own test fails: later passes leave it as it
// is.
__attribute__((target("avx2"))) void loops_l_mut_8(const double* r1, const double* r2,
                                                   const double* dist, double* out) {
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256d two = _mm256_set1_pd(2.0);
  const __m256d abs_mask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
  const __m256d tol = _mm256_set1_pd(1e-15);
  __m256d A[2], B[2], beta_sq[2], c[2], g[2], a[2], i[2];
  for (int q = 0; q < 2; ++q) {
    __m256d R1 = _mm256_loadu_pd(r1 + 4 * q);
    __m256d R2 = _mm256_loadu_pd(r2 + 4 * q);
    __m256d D = _mm256_loadu_pd(dist + 4 * q);
    __m256d r1_sq = _mm256_mul_pd(R1, R1);
    __m256d r2_sq = _mm256_mul_pd(R2, R2);
    __m256d d_sq = _mm256_mul_pd(D, D);
    A[q] = _mm256_div_pd(_mm256_add_pd(_mm256_add_pd(r1_sq, r2_sq), d_sq),
                         _mm256_mul_pd(r1_sq, r2_sq));
    B[q] = _mm256_div_pd(two, _mm256_mul_pd(R2, R1));
    __m256d beta =
        _mm256_sqrt_pd(_mm256_div_pd(_mm256_add_pd(B[q], B[q]), _mm256_add_pd(A[q], B[q])));
    beta_sq[q] = _mm256_mul_pd(beta, beta);
    c[q] = _mm256_sub_pd(one, _mm256_mul_pd(half, beta_sq[q]));
    g[q] = _mm256_sqrt_pd(_mm256_sub_pd(one, beta_sq[q]));
    a[q] = one;
    i[q] = one;
  }
  for (;;) {
    int any = 0;
    for (int q = 0; q < 2; ++q) {
      __m256d diff = _mm256_sub_pd(a[q], g[q]);
      __m256d on = _mm256_cmp_pd(_mm256_and_pd(diff, abs_mask), tol, _CMP_GT_OQ);
      any |= _mm256_movemask_pd(on);
      __m256d half_diff = _mm256_mul_pd(diff, half);
      __m256d c_nxt = _mm256_sub_pd(c[q], _mm256_mul_pd(_mm256_mul_pd(half_diff, half_diff), i[q]));
      __m256d i_nxt = _mm256_add_pd(i[q], i[q]);
      __m256d a_nxt = _mm256_mul_pd(_mm256_add_pd(g[q], a[q]), half);
      __m256d g_nxt = _mm256_sqrt_pd(_mm256_mul_pd(g[q], a[q]));
      c[q] = _mm256_blendv_pd(c[q], c_nxt, on);
      i[q] = _mm256_blendv_pd(i[q], i_nxt, on);
      g[q] = _mm256_blendv_pd(g[q], g_nxt, on);
      a[q] = _mm256_blendv_pd(a[q], a_nxt, on);
    }
    if (any == 0) break;
  }
  for (int q = 0; q < 2; ++q) {
    __m256d K = _mm256_div_pd(_mm256_set1_pd(kPi), _mm256_add_pd(a[q], a[q]));
    __m256d E = _mm256_mul_pd(c[q], K);
    __m256d bracket =
        _mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(one, _mm256_mul_pd(half, beta_sq[q])), K), E);
    __m256d factor = _mm256_mul_pd(_mm256_div_pd(_mm256_sqrt_pd(_mm256_add_pd(A[q], B[q])), B[q]),
                                   _mm256_set1_pd(kTwoMu0));
    _mm256_storeu_pd(out + 4 * q, _mm256_mul_pd(bracket, factor));
  }
}

// The proximity term of prox_term below for 4 turn pairs.
__attribute__((target("avx2"))) void prox_4(double d, double expx, double denom, const double* ra,
                                            const double* rb, const double* x_dist, double* out) {
  __m256d RA = _mm256_loadu_pd(ra);
  __m256d RB = _mm256_loadu_pd(rb);
  __m256d X = _mm256_loadu_pd(x_dist);
  __m256d r_dist = _mm256_sub_pd(RA, RB);
  __m256d dist = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(r_dist, r_dist), _mm256_mul_pd(X, X)));
  __m256d d_over = _mm256_div_pd(_mm256_set1_pd(d), dist);
  __m256d wire =
      _mm256_div_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(d_over, d_over), _mm256_set1_pd(7.8)),
                                  _mm256_set1_pd(expx)),
                    _mm256_set1_pd(denom));
  __m256d ratio = _mm256_div_pd(RB, RA);
  _mm256_storeu_pd(out, _mm256_mul_pd(_mm256_mul_pd(wire, ratio), RA));
}
#endif

// The least of (ri - r[j])^2 + (xi - x[j])^2 over j < n, each sum formed
// as the gap functions form it; NaN sums are passed over, +infinity when
// there is none.  The order of comparison does not matter: equal sums have
// equal bits (no sum is -0).
double least_sum_of_squares_scalar(double ri, double xi, const double* r, const double* x,
                                   int64_t n) {
  double least = std::numeric_limits<double>::infinity();
  for (int64_t j = 0; j < n; ++j) {
    double r_dist = ri - r[j];
    double x_dist = xi - x[j];
    double s = r_dist * r_dist + x_dist * x_dist;
    least = s < least ? s : least;
  }
  return least;
}

#ifdef ZORIM_X86_SIMD
__attribute__((target("avx2"))) double least_sum_of_squares_avx2(double ri, double xi,
                                                                 const double* r, const double* x,
                                                                 int64_t n) {
  // min_pd(s, least) keeps least when s is NaN, like the scalar test.
  __m256d least = _mm256_set1_pd(std::numeric_limits<double>::infinity());
  const __m256d RI = _mm256_set1_pd(ri);
  const __m256d XI = _mm256_set1_pd(xi);
  int64_t j = 0;
  for (; j + 4 <= n; j += 4) {
    __m256d r_dist = _mm256_sub_pd(RI, _mm256_loadu_pd(r + j));
    __m256d x_dist = _mm256_sub_pd(XI, _mm256_loadu_pd(x + j));
    __m256d s = _mm256_add_pd(_mm256_mul_pd(r_dist, r_dist), _mm256_mul_pd(x_dist, x_dist));
    least = _mm256_min_pd(s, least);
  }
  double lanes[4];
  _mm256_storeu_pd(lanes, least);
  double m = least_sum_of_squares_scalar(ri, xi, r + j, x + j, n - j);
  for (double v : lanes) m = v < m ? v : m;
  return m;
}
#endif

double least_sum_of_squares(double ri, double xi, const double* r, const double* x, int64_t n) {
#ifdef ZORIM_X86_SIMD
  if (has_avx2()) return least_sum_of_squares_avx2(ri, xi, r, x, n);
#endif
  return least_sum_of_squares_scalar(ri, xi, r, x, n);
}

// Mutual inductance of two turns: the reference passes |x_i - x_j|.
struct mutual_term {
  double key(double xa, double xb) const { return std::fabs(xa - xb); }
  double operator()(double ra, double rb, double dist) const { return loops_l_mut(ra, rb, dist); }
  // The terms of n pairs: radii ra[k], rb[k] at distance dist[k].
  void many(const double* ra, const double* rb, const double* dist, size_t n, double* out) const {
    size_t k = 0;
#ifdef ZORIM_X86_SIMD
    if (has_avx2()) {
      for (; k + 8 <= n; k += 8) loops_l_mut_8(ra + k, rb + k, dist + k, out + k);
    }
#endif
    for (; k < n; ++k) out[k] = loops_l_mut(ra[k], rb[k], dist[k]);
  }
};

// Proximity term of turn a caused by turn b, weighted by the radius of a:
// prox_2_loop(cond_r, ra, rb, xa, xb, f_hz) * ra, written out so that the
// skin depth and the exponential, which depend on neither turn, are
// evaluated once.  Every operation is the one of prox_2_wire and
// prox_2_loop, in their order; the key is the signed axial difference
// x_dist that prox_2_loop forms.
struct prox_term {
  double d;
  double expx;
  double denom;
  prox_term(double cond_r, double f_hz) {
    d = cond_r + cond_r;
    double x = (10.3 * skin_delta(f_hz)) / d;
    expx = std::exp(-x);
    denom = 1 + 18 * expx;
  }
  // x_dist enters only squared, and (-x)^2 has the bits of x^2 unless x is
  // NaN.  With every axial position finite no difference is NaN (at most
  // infinite), and the key may be |x_dist|: a table then holds half as
  // many distances.  With a NaN or infinite position the signed difference
  // is kept, so that even the sign of a NaN result stays that of the
  // reference.
  bool mirror = false;
  double key(double xa, double xb) const { return mirror ? std::fabs(xa - xb) : xa - xb; }
  double operator()(double ra, double rb, double x_dist) const {
    double r_dist = ra - rb;
    double dist = std::sqrt(r_dist * r_dist + x_dist * x_dist);
    double d_over = d / dist;
    double wire = (((d_over * d_over) * 7.8) * expx) / denom;
    return (wire * (rb / ra)) * ra;
  }
  void many(const double* ra, const double* rb, const double* x_dist, size_t n, double* out) const {
    size_t k = 0;
#ifdef ZORIM_X86_SIMD
    if (has_avx2()) {
      for (; k + 4 <= n; k += 4) prox_4(d, expx, denom, ra + k, rb + k, x_dist + k, out + k);
    }
#endif
    for (; k < n; ++k) out[k] = (*this)(ra[k], rb[k], x_dist[k]);
  }
};

// Marks an empty cell of a lazily filled table: a signalling NaN, which no
// arithmetic produces, so no term can have this pattern.  Cells hold the
// term's bits exclusive-or this pattern, so that zeroed memory is empty.
constexpr uint64_t kEmptyTerm = 0x7ff0dead0000beefULL;

// Upper bound on the cells of the dense table (64 MiB).  A lazily filled
// table is allocated zeroed and the system maps only the pages that get
// filled.
constexpr size_t kMaxDenseCells = size_t{1} << 23;

// Ways per turn-index difference in the small cache.
constexpr size_t kWays = 4;

// Terms of the pairs (a-turn i, b-turn j), found by the exact bits of their
// arguments.
//
// With few distinct axial positions the distance of a pair is given by the
// ids of its two positions, and a dense table holds the term of every
// (radius id, radius id, distance id): filled beforehand on both cores
// when its cells are few against the pairs to come, else as cells are met.
// Otherwise (solenoid-like windings) each thread keeps a small cache per
// turn-index difference j - i: pairs at the same difference have the same
// distance up to a few rounding variants, which the ways hold.
template <class Term>
class pair_terms {
 public:
  // `delta_lo` .. `delta_hi`: the range of j - i that rows will ask for;
  // `pairs`: about how many terms will be asked for; `upper`: rows ask only
  // for j > i of one set.
  pair_terms(const turn_set& a, const turn_set& b, Term term, int64_t delta_lo, int64_t delta_hi,
             double pairs, bool upper)
      : a_(a), b_(b), term_(term) {
    if (!a.xid.empty() && !b.xid.empty() && a.x_val.size() * b.x_val.size() <= kMaxXPairs) {
      dense_init(pairs, upper);
    }
    // Radius pairs that hardly recur (a spiral: every turn its own radius)
    // leave nothing to look up: the terms are computed in batches.
    if (!dense_ &&
        static_cast<double>(a.r_val.size()) * static_cast<double>(b.r_val.size()) >= pairs / 4) {
      compute_ = true;
      return;
    }
    if (!dense_) {
      single_radius_ = a.r_val.size() == 1 && b.r_val.size() == 1;
      delta_lo_ = delta_lo;
      size_t n = static_cast<size_t>(std::max<int64_t>(delta_hi - delta_lo + 1, 1));
      for (auto& c : caches_) {
        // Empty ways hold a key that no subtraction gives.
        c.ways.assign(n, way_set{});
        for (way_set& w : c.ways) {
          for (size_t q = 0; q < kWays; ++q) w.dist[q] = kEmptyTerm;
        }
        if (!single_radius_) c.radii.assign(n, way_radii{});
        c.next.assign(n, 0);
      }
    }
  }

  // The terms can be added straight from the filled table, without a
  // buffer: gathering from a table that stays in the cache keeps up with the
  // additions on one core.
  bool direct() const { return dense_ && filled_; }

  // Adds the terms of row i for j in [j0, j1), in order, to each of the k
  // chains s[0 .. k-1]: s = t + s when kTermFirst, else s = s + t.  Only
  // when direct().
  template <bool kTermFirst>
  void add_row(int64_t i, int64_t j0, int64_t j1, double* s, int k) const {
    switch (k) {
      case 1:
        return add_row_k<kTermFirst, 1>(i, j0, j1, s);
      case 2:
        return add_row_k<kTermFirst, 2>(i, j0, j1, s);
      case 3:
        return add_row_k<kTermFirst, 3>(i, j0, j1, s);
      case 4:
        return add_row_k<kTermFirst, 4>(i, j0, j1, s);
      case 5:
        return add_row_k<kTermFirst, 5>(i, j0, j1, s);
      case 6:
        return add_row_k<kTermFirst, 6>(i, j0, j1, s);
      case 7:
        return add_row_k<kTermFirst, 7>(i, j0, j1, s);
      default:
        return add_row_k<kTermFirst, kMaxChains>(i, j0, j1, s);
    }
  }

  // Terms of row i for j in [j0, j1), in order, into out.
  void row(int64_t i, int64_t j0, int64_t j1, double* out, int tid) {
    if (compute_ || (!dense_ && caches_[tid].given_up)) {
      compute_row(i, j0, j1, out);
    } else if (!dense_) {
      delta_cache& c = caches_[tid];
      c.looked += static_cast<size_t>(j1 - j0);
      if (c.looked >= 8192) {
        if (2 * c.missed > c.looked) c.given_up = true;
        c.looked = 0;
        c.missed = 0;
      }
#ifdef ZORIM_X86_SIMD
      if (has_avx2()) {
        if (single_radius_) {
          delta_row_avx2<true>(i, j0, j1, out, caches_[tid]);
        } else {
          delta_row_avx2<false>(i, j0, j1, out, caches_[tid]);
        }
        return;
      }
#endif
      if (single_radius_) {
        delta_row<true>(i, j0, j1, out, caches_[tid]);
      } else {
        delta_row<false>(i, j0, j1, out, caches_[tid]);
      }
    } else if (filled_) {
      dense_row<true>(i, j0, j1, out);
    } else {
      dense_row<false>(i, j0, j1, out);
    }
  }

 private:
  // One cache line per turn-index difference: the keys and the terms.
  struct alignas(64) way_set {
    uint64_t dist[kWays];
    double value[kWays];
  };
  struct alignas(32) way_radii {
    uint64_t radii[kWays];
  };
  struct delta_cache {
    std::vector<way_set> ways;
    std::vector<way_radii> radii;  // with several radii only
    std::vector<uint8_t> next;     // the way to replace next
    // Terms looked up and terms that pushed out another; a cache that
    // mostly misses (distances that drift from row to row, as with two
    // different wires) gives way to batched evaluation.
    size_t looked = 0;
    size_t missed = 0;
    bool given_up = false;
  };
  struct free_deleter {
    void operator()(uint64_t* p) const { std::free(p); }
  };

  void dense_init(double pairs, bool upper) {
    const size_t xb = b_.x_val.size();
    did_.resize(a_.x_val.size() * xb);
    std::unordered_map<uint64_t, uint32_t> seen;
    for (size_t p = 0; p < a_.x_val.size(); ++p) {
      for (size_t q = 0; q < xb; ++q) {
        double k = term_.key(a_.x_val[p], b_.x_val[q]);
        auto [it, fresh] = seen.try_emplace(bits_of(k), static_cast<uint32_t>(dist_val_.size()));
        if (fresh) dist_val_.push_back(k);
        did_[p * xb + q] = it->second;
      }
    }
    const size_t D = dist_val_.size();
    const size_t RA = a_.r_val.size();
    const size_t RB = b_.r_val.size();
    if (D == 0 || RA > kMaxDenseCells || RB > kMaxDenseCells / RA ||
        D > kMaxDenseCells / (RA * RB)) {
      did_.clear();
      dist_val_.clear();
      return;
    }
    const size_t cells = RA * RB * D;
    table_.reset(static_cast<uint64_t*>(std::calloc(cells, sizeof(uint64_t))));
    if (!table_) {
      did_.clear();
      dist_val_.clear();
      return;
    }
    col_.resize(b_.r.size());
    for (size_t j = 0; j < b_.r.size(); ++j) col_[j] = b_.rid[j] * D;
    // Runs of b-turns of one radius whose position ids count up by one (the
    // turns of a layer): a row takes a run's terms from one stretch of the
    // table through one stretch of its distance ids.
    run_end_.resize(b_.r.size());
    for (size_t j = b_.r.size(), end = j; j-- > 0;) {
      if (j + 1 < b_.r.size() && (b_.rid[j + 1] != b_.rid[j] || b_.xid[j + 1] != b_.xid[j] + 1)) {
        end = j + 1;
      }
      run_end_[j] = static_cast<int64_t>(end);
    }
    row_stride_ = RB * D;
    dense_ = true;

    // Rows of one set that only look ahead meet only radius ids at least
    // their own when the ids grow along the turns (one donut).
    bool ahead = upper && &a_ == &b_ && std::is_sorted(a_.rid.begin(), a_.rid.end());
    double needed = 0;
    for (size_t ra = 0; ra < RA; ++ra) needed += static_cast<double>((ahead ? RB - ra : RB) * D);
    if (needed > std::max(pairs / 2, 65536.0)) return;

    // Fill every needed cell, the radius pairs shared out between the
    // cores by their cell counts.
    std::vector<std::pair<uint32_t, uint32_t>> radius_pairs;
    for (size_t ra = 0; ra < RA; ++ra) {
      for (size_t rb = ahead ? ra : 0; rb < RB; ++rb) radius_pairs.push_back({ra, rb});
    }
    const size_t half = radius_pairs.size() / 2;
    on_both_cores(needed >= 4096, [&](int tid) {
      std::vector<double> vals(D);
      std::vector<double> ra_lanes(D);
      std::vector<double> rb_lanes(D);
      size_t from = tid == 0 ? 0 : half;
      size_t to = tid == 0 ? half : radius_pairs.size();
      for (size_t q = from; q < to; ++q) {
        auto [ra, rb] = radius_pairs[q];
        std::fill(ra_lanes.begin(), ra_lanes.end(), a_.r_val[ra]);
        std::fill(rb_lanes.begin(), rb_lanes.end(), b_.r_val[rb]);
        term_.many(ra_lanes.data(), rb_lanes.data(), dist_val_.data(), D, vals.data());
        uint64_t* cell = table_.get() + ra * row_stride_ + rb * D;
        for (size_t k = 0; k < D; ++k) cell[k] = bits_of(vals[k]);
      }
    });
    filled_ = true;
  }

  void compute_row(int64_t i, int64_t j0, int64_t j1, double* out) const {
    constexpr int64_t kChunk = 256;
    double ra[kChunk];
    double key[kChunk];
    std::fill(ra, ra + kChunk, a_.r[i]);
    const double xa = a_.x[i];
    for (int64_t j = j0; j < j1; j += kChunk) {
      const int64_t n = std::min(kChunk, j1 - j);
      for (int64_t q = 0; q < n; ++q) key[q] = term_.key(xa, b_.x[j + q]);
      term_.many(ra, b_.r.data() + j, key, static_cast<size_t>(n), out + (j - j0));
    }
  }

  template <bool kTermFirst, int K>
  void add_row_k(int64_t i, int64_t j0, int64_t j1, double* s) const {
    std::array<double, K> acc;
    for (int c = 0; c < K; ++c) acc[c] = s[c];
    const size_t xb = b_.x_val.size();
    const uint32_t* drow = &did_[static_cast<size_t>(a_.xid[i]) * xb];
    const uint64_t* base = table_.get() + a_.rid[i] * row_stride_;
    for (int64_t j = j0; j < j1;) {
      const int64_t end = std::min(run_end_[j], j1);
      const uint64_t* cells = base + col_[j];
      const uint32_t* dids = drow + b_.xid[j];
      const int64_t len = end - j;
      for (int64_t q = 0; q < len; ++q) {
        double t;
        std::memcpy(&t, cells + dids[q], sizeof t);
        for (int c = 0; c < K; ++c) acc[c] = kTermFirst ? t + acc[c] : acc[c] + t;
      }
      j = end;
    }
    for (int c = 0; c < K; ++c) s[c] = acc[c];
  }

  template <bool kFilled>
  void dense_row(int64_t i, int64_t j0, int64_t j1, double* out) {
    const size_t xb = b_.x_val.size();
    const uint32_t* drow = &did_[static_cast<size_t>(a_.xid[i]) * xb];
    uint64_t* base = table_.get() + a_.rid[i] * row_stride_;
    if (kFilled) {
      // The table holds the terms' bits as they are.
      for (int64_t j = j0; j < j1;) {
        const int64_t end = std::min(run_end_[j], j1);
        const uint64_t* cells = base + col_[j];
        const uint32_t* dids = drow + b_.xid[j];
        const int64_t len = end - j;
        for (int64_t k = 0; k < len; ++k) std::memcpy(out + k, cells + dids[k], sizeof(double));
        out += len;
        j = end;
      }
      return;
    }
    const double ra = a_.r[i];
    for (int64_t j = j0; j < j1; ++j) {
      uint32_t did = drow[b_.xid[j]];
      uint64_t* cell = base + col_[j] + did;
      uint64_t stored = std::atomic_ref<uint64_t>(*cell).load(std::memory_order_relaxed);
      double v;
      if (stored != 0) {
        v = from_bits(stored ^ kEmptyTerm);
      } else {
        v = term_(ra, b_.r[j], dist_val_[did]);
        // Both threads may fill the same cell; they store the same bits.
        std::atomic_ref<uint64_t>(*cell).store(bits_of(v) ^ kEmptyTerm, std::memory_order_relaxed);
      }
      *out++ = v;
    }
  }

#ifdef ZORIM_X86_SIMD
  // delta_row with the four ways compared in one instruction.
  template <bool kSingleRadius>
  __attribute__((target("avx2"))) void delta_row_avx2(int64_t i, int64_t j0, int64_t j1,
                                                      double* out, delta_cache& c) {
    const double ra = a_.r[i];
    const double xa = a_.x[i];
    const uint64_t rid_a = static_cast<uint64_t>(a_.rid[i]) << 32;
    const double* xb = b_.x.data();
    const int64_t shift = -delta_lo_ - i;
    for (int64_t j = j0; j < j1; ++j) {
      const double k = term_.key(xa, xb[j]);
      const uint64_t kb = bits_of(k);
      const size_t slot = static_cast<size_t>(j + shift);
      way_set& w = c.ways[slot];
      __m256i eq = _mm256_cmpeq_epi64(_mm256_load_si256(reinterpret_cast<const __m256i*>(w.dist)),
                                      _mm256_set1_epi64x(static_cast<long long>(kb)));
      uint64_t radii = 0;
      if (!kSingleRadius) {
        radii = rid_a | b_.rid[j];
        eq = _mm256_and_si256(
            eq, _mm256_cmpeq_epi64(
                    _mm256_load_si256(reinterpret_cast<const __m256i*>(c.radii[slot].radii)),
                    _mm256_set1_epi64x(static_cast<long long>(radii))));
      }
      const int hit = _mm256_movemask_pd(_mm256_castsi256_pd(eq));
      double v;
      if (hit != 0) {
        v = w.value[__builtin_ctz(static_cast<unsigned>(hit))];
      } else {
        v = miss(c, slot, ra, b_.r[j], k, kb, radii);
      }
      *out++ = v;
    }
  }
#endif

  template <bool kSingleRadius>
  void delta_row(int64_t i, int64_t j0, int64_t j1, double* out, delta_cache& c) {
    const double ra = a_.r[i];
    const double xa = a_.x[i];
    const uint64_t rid_a = static_cast<uint64_t>(a_.rid[i]) << 32;
    const double* xb = b_.x.data();
    const int64_t shift = -delta_lo_ - i;
    for (int64_t j = j0; j < j1; ++j) {
      const double k = term_.key(xa, xb[j]);
      const uint64_t kb = bits_of(k);
      const size_t slot = static_cast<size_t>(j + shift);
      const way_set& w = c.ways[slot];
      unsigned hit =
          static_cast<unsigned>(w.dist[0] == kb) | static_cast<unsigned>(w.dist[1] == kb) << 1 |
          static_cast<unsigned>(w.dist[2] == kb) << 2 | static_cast<unsigned>(w.dist[3] == kb) << 3;
      uint64_t radii = 0;
      if (!kSingleRadius) {
        radii = rid_a | b_.rid[j];
        const uint64_t* r = c.radii[slot].radii;
        hit &= static_cast<unsigned>(r[0] == radii) | static_cast<unsigned>(r[1] == radii) << 1 |
               static_cast<unsigned>(r[2] == radii) << 2 |
               static_cast<unsigned>(r[3] == radii) << 3;
      }
      double v;
      if (hit != 0) {
        v = w.value[__builtin_ctz(hit)];
      } else {
        v = miss(c, slot, ra, b_.r[j], k, kb, radii);
      }
      *out++ = v;
    }
  }

  // Computes a term that its ways do not hold and keeps it in place of the
  // oldest.
  double miss(delta_cache& c, size_t slot, double ra, double rb, double k, uint64_t kb,
              uint64_t radii) {
    double v = term_(ra, rb, k);
    size_t q = c.next[slot];
    // Only a term that pushes out another counts against the cache: the
    // first terms of a cold cache are missed whatever the winding.
    if (c.ways[slot].dist[q] != kEmptyTerm) c.missed = c.missed + 1;
    c.next[slot] = static_cast<uint8_t>((q + 1) % kWays);
    c.ways[slot].dist[q] = kb;
    c.ways[slot].value[q] = v;
    if (!c.radii.empty()) c.radii[slot].radii[q] = radii;
    return v;
  }

  const turn_set& a_;
  const turn_set& b_;
  Term term_;
  bool dense_ = false;
  bool filled_ = false;
  bool compute_ = false;
  // dense table
  std::vector<uint32_t> did_;     // distance id of (x id of a, x id of b)
  std::vector<double> dist_val_;  // distance by id
  std::vector<size_t> col_;       // per b-turn: its radius id times the distance count
  std::vector<int64_t> run_end_;  // per b-turn: the end of its run
  size_t row_stride_ = 0;
  std::unique_ptr<uint64_t, free_deleter> table_;
  // small caches, one per thread
  int64_t delta_lo_ = 0;
  bool single_radius_ = false;
  std::array<delta_cache, kThreads> caches_;
};

// ---- passes over rows of pairs

// Below this many terms a pass runs on the calling thread alone.
constexpr size_t kThreadedTerms = size_t{1} << 17;
// Terms per block handed between the threads.
constexpr size_t kBlockTerms = size_t{1} << 13;
// Blocks in flight.
constexpr size_t kSlots = 16;

// Waiting for the other thread: a short spin, then the core is offered to
// others.
void spin_wait(unsigned* count) {
  if (++*count < 2000) {
#ifdef ZORIM_X86_SIMD
    _mm_pause();
#endif
  } else {
    std::this_thread::yield();
  }
}

// Runs rows 0 .. n_rows - 1: `fill(i, out, tid)` writes the terms of row i
// (row_len(i) of them) and `take(i, terms)` adds them, strictly in row
// order and on the calling thread.  Rows are grouped into blocks; both
// threads fill blocks ahead of the adder, at most kSlots blocks ahead.
template <class Len, class Fill, class Take>
void run_rows(int64_t n_rows, Len row_len, Fill fill, Take take) {
  std::vector<int64_t> starts;  // first row of each block, then n_rows
  std::vector<size_t> offsets;  // per row of a block, filled while producing
  size_t total = 0;
  size_t widest = 0;
  size_t in_block = 0;
  for (int64_t i = 0; i < n_rows; ++i) {
    if (in_block == 0) starts.push_back(i);
    size_t len = row_len(i);
    in_block += len;
    total += len;
    if (in_block >= kBlockTerms) {
      widest = std::max(widest, in_block);
      in_block = 0;
    }
  }
  widest = std::max(widest, in_block);
  starts.push_back(n_rows);
  const size_t n_blocks = starts.size() - 1;

  auto produce = [&](size_t b, double* buf, int tid) {
    for (int64_t i = starts[b]; i < starts[b + 1]; ++i) {
      fill(i, buf, tid);
      buf += row_len(i);
    }
  };
  auto consume = [&](size_t b, const double* buf) {
    for (int64_t i = starts[b]; i < starts[b + 1]; ++i) {
      take(i, buf);
      buf += row_len(i);
    }
  };

  if (total < kThreadedTerms || !two_cores()) {
    std::vector<double> buf(widest);
    for (size_t b = 0; b < n_blocks; ++b) {
      produce(b, buf.data(), 0);
      consume(b, buf.data());
    }
    return;
  }

  std::vector<double> slots(kSlots * widest);
  std::atomic<size_t> claimed{0};
  std::atomic<size_t> consumed{0};
  std::array<std::atomic<size_t>, kSlots> ready{};  // block + 1 now in the slot
  auto try_claim = [&](size_t limit) -> std::optional<size_t> {
    size_t b = claimed.load(std::memory_order_relaxed);
    while (b < limit) {
      if (claimed.compare_exchange_weak(b, b + 1, std::memory_order_relaxed)) return b;
    }
    return std::nullopt;
  };
  auto make = [&](size_t b, int tid) {
    produce(b, &slots[(b % kSlots) * widest], tid);
    ready[b % kSlots].store(b + 1, std::memory_order_release);
  };

  std::thread helper;
  auto help = [&] {
    unsigned idle = 0;
    for (;;) {
      size_t limit = std::min(n_blocks, consumed.load(std::memory_order_acquire) + kSlots);
      if (std::optional<size_t> b = try_claim(limit)) {
        make(*b, 1);
        idle = 0;
      } else if (claimed.load(std::memory_order_relaxed) >= n_blocks) {
        return;
      } else {
        spin_wait(&idle);
      }
    }
  };
  try {
    helper = std::thread(help);
  } catch (const std::system_error&) {
    // No thread to be had: the calling thread produces every block itself.
  }
  unsigned idle = 0;
  for (size_t c = 0; c < n_blocks;) {
    if (ready[c % kSlots].load(std::memory_order_acquire) == c + 1) {
      consume(c, &slots[(c % kSlots) * widest]);
      ++c;
      consumed.store(c, std::memory_order_release);
      idle = 0;
    } else if (std::optional<size_t> b = try_claim(std::min(n_blocks, c + kSlots))) {
      make(*b, 0);
      idle = 0;
    } else {
      spin_wait(&idle);
    }
  }
  if (helper.joinable()) helper.join();
}

// s_c = t + s_c for every term t, for the K chains s[0 .. K-1].
template <int K>
void add_to_chains(const double* t, int64_t len, double* s) {
  std::array<double, K> acc;
  for (int c = 0; c < K; ++c) acc[c] = s[c];
  for (int64_t k = 0; k < len; ++k) {
    double v = t[k];
    for (int c = 0; c < K; ++c) acc[c] = v + acc[c];
  }
  for (int c = 0; c < K; ++c) s[c] = acc[c];
}

void add_to_chains(const double* t, int64_t len, double* s, int k) {
  switch (k) {
    case 1:
      return add_to_chains<1>(t, len, s);
    case 2:
      return add_to_chains<2>(t, len, s);
    case 3:
      return add_to_chains<3>(t, len, s);
    case 4:
      return add_to_chains<4>(t, len, s);
    case 5:
      return add_to_chains<5>(t, len, s);
    case 6:
      return add_to_chains<6>(t, len, s);
    case 7:
      return add_to_chains<7>(t, len, s);
    default:
      return add_to_chains<8>(t, len, s);
  }
}

// ---- inductance of one winding

struct trial_l {
  int64_t n;
  double l_mut;  // the sum over pairs, not yet doubled
  double l_self;
};

// A winding's turns with what its inductance sums need: the self
// inductance of each distinct radius and the pair terms.
struct winding_terms {
  turn_set turns;
  std::vector<double> self;
  pair_terms<mutual_term> pairs;

  winding_terms(turn_set t, double cond_r)
      : turns(std::move(t)),
        pairs(turns, turns, mutual_term{}, 1,
              std::max<int64_t>(static_cast<int64_t>(turns.r.size()) - 1, 1),
              0.5 * static_cast<double>(turns.r.size()) * static_cast<double>(turns.r.size()),
              true) {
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
  auto stretches = [&](int64_t i, auto add) {
    int64_t j = i + 1;
    int c0 = 0;
    while (c0 < k && count[c0] <= j) ++c0;
    while (c0 < k) {
      int64_t end = count[c0];
      add(j, end, &l_mut[c0], k - c0);
      j = end;
      ++c0;
    }
    if (marks != nullptr && i % 500 == 0) mark(*marks, ".");
  };
  if (w.pairs.direct()) {
    for (int64_t i = 0; i < n_max; ++i) {
      stretches(i, [&](int64_t j, int64_t end, double* s, int chains) {
        w.pairs.template add_row<true>(i, j, end, s, chains);
      });
    }
  } else {
    auto row_len = [&](int64_t i) { return static_cast<size_t>(n_max - 1 - i); };
    auto fill = [&](int64_t i, double* out, int tid) { w.pairs.row(i, i + 1, n_max, out, tid); };
    auto take = [&](int64_t i, const double* t) {
      stretches(i, [&](int64_t j, int64_t end, double* s, int chains) {
        add_to_chains(t + (j - i - 1), end - j, s, chains);
      });
    };
    run_rows(n_max, row_len, fill, take);
  }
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
      w_.reset();
      w_ = std::make_unique<winding_terms>(choke_turns(loop_r_, wire_r_, oo_, ow_, 1, n_max),
                                           cond_r_);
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
  if (terms.direct()) {
    for (int64_t i = 0; i < N; ++i) {
      terms.add_row<false>(i, 0, i, &prox, 1);
      terms.add_row<false>(i, i + 1, N, &prox, 1);
    }
    return prox;
  }
  auto row_len = [&](int64_t) { return static_cast<size_t>(N - 1); };
  auto fill = [&](int64_t i, double* out, int tid) {
    terms.row(i, 0, i, out, tid);
    terms.row(i, i + 1, N, out + i, tid);
  };
  auto take = [&](int64_t i, const double* t) {
    (void)i;
    for (int64_t k = 0; k < N - 1; ++k) prox = prox + t[k];
  };
  run_rows(N, row_len, fill, take);
  return prox;
}

}  // namespace

// ---- winding geometry

double choke_N_wl(double loop_r, double wire_r, double oo, int64_t ow, int64_t o, int64_t N) {
  double wire_l = 0;
  turn_walk walk(loop_r, wire_r, oo, ow, o, N);
  for (int64_t i = 0; i < N; ++i) wire_l = wire_l + walk.next().r * kTwoPi;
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
  // there, so the terms are kept as they are met.
  std::vector<int64_t> size;               // turns of donut d at candidate n
  std::vector<double> donut_end;           // chain value after donut d
  std::vector<std::vector<double>> terms;  // r * 2pi of turn k of donut d
  auto term = [&](size_t d, int64_t k) {
    std::vector<double>& t = terms[d];
    while (static_cast<int64_t>(t.size()) <= k) {
      rx p = donut_rx(loop_r, wire_r, ow, static_cast<int64_t>(t.size()));
      if (oo < 0) p.r = p.r - oo * static_cast<double>(d);
      t.push_back(p.r * kTwoPi);
    }
    return t[k];
  };

  int64_t n = 0;
  int64_t N = 0;
  double err_best = -wire_l;
  double err = -1;
  double wl = 0;  // the length of candidate n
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

    const size_t grown = static_cast<size_t>((n - 1) % o);
    double chain;
    if (grown == size.size()) {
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
    wl = donut_end.back();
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

double choke_gap(double loop_r, double wire_r, double /*cond_r*/, double oo, int64_t ow, int64_t o,
                 int64_t N, std::ostream& marks) {
  // The reference keeps the distance of the first pair of different donuts
  // whatever it is, then any strictly smaller one.  The distance is the
  // square root of r_dist^2 + x_dist^2, and the rounded root grows with the
  // rounded sum, so the least distance is the root of the least sum: only
  // the sums are compared, NaN sums never win, and a NaN first pair keeps
  // its NaN.  The donuts are contiguous runs of turns, so the partners of
  // turn i are the turns from the end of its donut on.
  const size_t n_turns = static_cast<size_t>(std::max<int64_t>(N, 0));
  std::vector<double> r(n_turns);
  std::vector<double> x(n_turns);
  std::vector<int64_t> donut(n_turns);
  turn_walk walk(loop_r, wire_r, oo, ow, o, N);
  for (int64_t i = 0; i < N; ++i) {
    turn_pos p = walk.next();
    r[i] = p.r;
    x[i] = p.x;
    donut[i] = p.donut;
  }
  std::vector<int64_t> next_donut(n_turns);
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

l_parts choke_N_L(double loop_r, double wire_r, double cond_r, double oo, int64_t ow, int64_t o,
                  int64_t N, bool act, std::ostream& marks) {
  l_parts parts{0.0 + 0.0, 0};
  if (N > 0) {
    winding_terms w(choke_turns(loop_r, wire_r, oo, ow, o, N), cond_r);
    std::vector<trial_l> one{{N, 0, 0}};
    winding_sums(w, &one, act ? &marks : nullptr);
    parts = {one[0].l_mut + one[0].l_mut, one[0].l_self};
  }
  if (act) mark(marks, "N=>L\n");
  return parts;
}

std::optional<int64_t> choke_L_N(double L, double loop_r, double wire_r, double cond_r, double oo,
                                 int64_t ow, int64_t o, std::ostream& marks) {
  // With one donut the trials share their turns and are evaluated a few at
  // a time; with several each trial places its own.
  std::optional<donut_trials> donut;
  if (o == 1) donut.emplace(loop_r, wire_r, cond_r, oo, ow);
  return calcs_detail::search_L_N(L, marks, [&](search_state s) {
    if (donut) return donut->l_calc(s);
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
    turn_set turns = choke_turns(loop_r, wire_r, oo, ow, o, N);
    for (int64_t i = 0; i < N; ++i) r_total = r_total + turns.r[i];
    prox = prox_sum(turns, cond_r, f_hz);
  }
  prox = 1 + prox / r_total;
  return prox;
}

// ---- two-winding coupling

double xfmr_N_L(double loop_r, double loop2_r, double wire_r, double wire2_r, double /*cond_r*/,
                double /*cond2_r*/, double oo, int64_t ow, int64_t ow2, int64_t N, int64_t N2) {
  double sum = 0;
  if (N > 0 && N2 > 0) {
    turn_set a = xfmr_turns(loop_r, wire_r, ow, N, false, oo);
    turn_set b = xfmr_turns(loop2_r, wire2_r, ow2, N2, true, oo);
    pair_terms<mutual_term> terms(a, b, mutual_term{}, -(N - 1), N2 - 1,
                                  static_cast<double>(N) * static_cast<double>(N2), false);
    if (terms.direct()) {
      for (int64_t i = 0; i < N; ++i) terms.add_row<false>(i, 0, N2, &sum, 1);
    } else {
      auto row_len = [&](int64_t) { return static_cast<size_t>(N2); };
      auto fill = [&](int64_t i, double* out, int tid) { terms.row(i, 0, N2, out, tid); };
      auto take = [&](int64_t, const double* t) {
        for (int64_t k = 0; k < N2; ++k) sum = sum + t[k];
      };
      run_rows(N, row_len, fill, take);
    }
  }
  return sum + sum;
}

double xfmr_gap(double loop_r, double loop2_r, double wire_r, double wire2_r, double /*cond_r*/,
                double /*cond2_r*/, double oo, int64_t ow, int64_t ow2, int64_t N, int64_t N2) {
  // As in choke_gap: the root of the least sum of squares, unless the
  // first pair's sum is NaN.
  double gap = 0;
  if (N > 0 && N2 > 0) {
    std::vector<double> r2(N2);
    std::vector<double> x2(N2);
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
