// The pair-term stores of the fast sums.  A pair term is a pure function of
// its exact arguments (two radii and an axial distance), and in layered
// windings the same arguments recur again and again: every layer has one
// radius, and pairs at the same spacing usually get bit-identical
// distances.  pair_terms adds up rows of pair terms, finding them by the
// bit patterns of their arguments where they recur and computing them in
// batches where they do not; how it gets them is chosen by what it costs.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "zorim_calcs.h"
#include "zorim_calcs_kernels.h"
#include "zorim_calcs_pool.h"
#include "zorim_calcs_runner.h"
#include "zorim_calcs_turns.h"

namespace zorim::fast {

// Most trial counts of the turn solver evaluated in one pass: eight
// independent chains of additions take no longer per term than one.
constexpr int kMaxChains = 8;

// f(std::integral_constant<int, k>) for 1 <= k <= kMaxChains: the chain
// loops are compiled for each count, their accumulators in registers.
template <int K = 1, class F>
void with_chain_count(int k, F f) {
  if constexpr (K < kMaxChains) {
    if (k != K) return with_chain_count<K + 1>(k, f);
  }
  f(std::integral_constant<int, K>{});
}

// Mutual inductance of two turns: the reference passes |x_i - x_j|.
struct mutual_term {
  double key(double xa, double xb) const { return std::fabs(xa - xb); }
  double operator()(double ra, double rb, double dist) const { return loops_l_mut(ra, rb, dist); }
  // The terms of n pairs: radii ra[k], rb[k] at distance dist[k].
  void many(const double* ra, const double* rb, const double* dist, size_t n, double* out) const {
    mutual_many(ra, rb, dist, n, out);
  }
};

// Proximity term of turn a caused by turn b, weighted by the radius of a
// (prox_one); the key is the signed axial difference x_dist that
// prox_2_loop forms.
struct prox_term {
  prox_params p;
  prox_term(double cond_r, double f_hz) : p(make_prox_params(cond_r, f_hz)) {}
  // x_dist enters only squared, and (-x)^2 has the bits of x^2 unless x is
  // NaN.  With every axial position finite no difference is NaN (at most
  // infinite), and the key may be |x_dist|: a table then holds half as
  // many distances.  With a NaN or infinite position the signed difference
  // is kept, so that even the sign of a NaN result stays that of the
  // reference.
  bool mirror = false;
  double key(double xa, double xb) const { return mirror ? std::fabs(xa - xb) : xa - xb; }
  double operator()(double ra, double rb, double x_dist) const {
    return prox_one(p, ra, rb, x_dist);
  }
  void many(const double* ra, const double* rb, const double* x_dist, size_t n, double* out) const {
    prox_many(p, ra, rb, x_dist, n, out);
  }
};

// Marks an empty way of the small caches: a signalling NaN, which no
// arithmetic produces, so no key can have this pattern.
constexpr uint64_t kEmptyTerm = 0x7ff0dead0000beefULL;

// Upper bound on the cells of a table of every term (64 MiB), and of the
// cells of one slab of it.
constexpr size_t kMaxDenseCells = size_t{1} << 23;
constexpr size_t kMaxSlabCells = size_t{1} << 18;

// Ways per turn-index difference in the small cache.
constexpr size_t kWays = 4;

// How a pair_terms gets its terms (see below).
enum class term_strategy { none, table, slab, compute, delta };

// Terms of the pairs (a-turn i, b-turn j), found by the exact bits of their
// arguments, and the sums over rows of them.
//
// How the terms are had is chosen by what they cost: a term evaluation
// (about ten nanoseconds on the vector unit), a fresh page (about as much
// as a few hundred terms here) and the chain of additions itself (about a
// nanosecond per term, on the calling thread).
//
// - With few distinct axial positions the distance of a pair is given by
//   the ids of its two positions, and a term by (radius id of a, radius id
//   of b, distance id).  Rows of one a-radius (the turns of a layer) come
//   in runs, and a run needs one slab of the table: the terms of its radius
//   against every b-radius and distance.  When the slabs of all runs (of
//   every pass that will use them) are not many more cells than the whole
//   table, each run's slab is computed as the run comes (both cores, ahead
//   of the additions) and the run's rows are added straight from it: no
//   table, nothing fresh per sum.  Else, when every cell of the whole
//   table will be used often enough to pay for its fresh memory, it is
//   filled beforehand on both cores and the rows are added straight from
//   it.
// - Radius pairs that hardly recur (a spiral: every turn its own radius;
//   two different wires) leave nothing to look up: the terms are computed
//   in batches, on both cores, ahead of the additions.
// - Otherwise (solenoid-like windings: one radius, positions without end)
//   each thread keeps a small cache per turn-index difference j - i: pairs
//   at the same difference have the same distance up to a few rounding
//   variants, which the ways hold.
template <class Term>
class pair_terms {
 public:
  using mode = term_strategy;
  // `delta_lo` .. `delta_hi`: the range of j - i that rows will ask for;
  // `pairs`: about how many terms one sum asks for, and `passes`: about
  // how many sums will ask for them (the passes of a turn solver); `upper`:
  // rows ask only for j > i of one set.
  pair_terms(const turn_set& a, const turn_set& b, Term term, int64_t delta_lo, int64_t delta_hi,
             double pairs, bool upper, double passes = 1)
      : a_(a), b_(b), term_(term) {
    if (!a.xid.empty() && !b.xid.empty() && a.x_val.size() * b.x_val.size() <= kMaxXPairs) {
      dense_init(pairs, upper, passes);
    }
    if (mode_ != mode::none) return;
    if (static_cast<double>(a.r_val.size()) * static_cast<double>(b.r_val.size()) >= pairs / 4) {
      mode_ = mode::compute;
      return;
    }
    mode_ = mode::delta;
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

  term_strategy strategy() const { return mode_; }

  // Adds the terms of rows 0 .. n_rows - 1 in row order on the calling
  // thread.  `segments(i, emit)` names the pieces of row i:
  // emit(j0, j1, s, k) adds the terms of j in [j0, j1), in order, to each
  // of the k chains s[0 .. k-1] (s = t + s when kTermFirst, else
  // s = s + t); it may be called on either thread to learn the pieces,
  // but adds only on the calling thread.  `after_row(i)` runs after row i
  // is added.  Everything is leased before the first row is added.
  template <bool kTermFirst, class Segments, class AfterRow>
  void sum_rows(int64_t n_rows, Segments segments, AfterRow after_row) {
    if (n_rows <= 0) return;
    if (mode_ == mode::table) {
      for (int64_t i = 0; i < n_rows; ++i) {
        const uint64_t* base = table_.as<uint64_t>() + slab_at_[a_.rid[i]];
        segments(i, [&](int64_t j0, int64_t j1, double* s, int k) {
          add_row<kTermFirst>(base, i, j0, j1, s, k);
        });
        after_row(i);
      }
      return;
    }
    if (mode_ == mode::slab) {
      // Runs of rows of one a-radius, each with its slab.
      std::vector<int64_t> starts;
      for (int64_t i = 0; i < n_rows; ++i) {
        if (i == 0 || a_.rid[i] != a_.rid[i - 1]) starts.push_back(i);
      }
      starts.push_back(n_rows);
      const size_t n_runs = starts.size() - 1;
      run_blocks(
          n_runs, row_stride_,
          static_cast<double>(n_runs) * static_cast<double>(row_stride_) >= 4096,
          [&](size_t r, double* buf, int) {
            fill_slab(a_.rid[starts[r]], reinterpret_cast<uint64_t*>(buf));
          },
          [&](size_t r, const double* buf) {
            const uint64_t* base = reinterpret_cast<const uint64_t*>(buf);
            for (int64_t i = starts[r]; i < starts[r + 1]; ++i) {
              segments(i, [&](int64_t j0, int64_t j1, double* s, int k) {
                add_row<kTermFirst>(base, i, j0, j1, s, k);
              });
              after_row(i);
            }
          });
      return;
    }
    // Terms into buffers, then added.
    auto row_len = [&](int64_t i) {
      size_t len = 0;
      segments(i,
               [&](int64_t j0, int64_t j1, double*, int) { len += static_cast<size_t>(j1 - j0); });
      return len;
    };
    auto fill = [&](int64_t i, double* out, int tid) {
      segments(i, [&](int64_t j0, int64_t j1, double*, int) {
        row(i, j0, j1, out, tid);
        out += j1 - j0;
      });
    };
    auto take = [&](int64_t i, const double* t) {
      segments(i, [&](int64_t j0, int64_t j1, double* s, int k) {
        add_to_chains<kTermFirst>(t, j1 - j0, s, k);
        t += j1 - j0;
      });
      after_row(i);
    };
    run_rows(n_rows, row_len, fill, take);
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
    // mostly misses (distances that drift from row to row) gives way to
    // batched evaluation.
    size_t looked = 0;
    size_t missed = 0;
    bool given_up = false;
  };

  // The first b-radius id that rows of a-radius `ra` can meet.
  size_t first_rb(size_t ra) const { return ahead_ ? ra : 0; }

  void dense_init(double pairs, bool upper, double passes) {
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
    if (D == 0 || RA == 0 || RB > kMaxSlabCells / D) return;
    row_stride_ = RB * D;
    // Rows of one set that only look ahead meet only radius ids at least
    // their own when the ids grow along the turns (one donut).
    ahead_ = upper && &a_ == &b_ && std::is_sorted(a_.rid.begin(), a_.rid.end());

    // Cells of the whole table, and of the slabs of all runs.
    double table_cells = 0;
    for (size_t ra = 0; ra < RA; ++ra) table_cells += static_cast<double>((RB - first_rb(ra)) * D);
    double slab_cells = 0;
    for (size_t i = 0; i < a_.rid.size(); ++i) {
      if (i == 0 || a_.rid[i] != a_.rid[i - 1]) {
        slab_cells += static_cast<double>((RB - first_rb(a_.rid[i])) * D);
      }
    }
    // A table pays when its cells are used twice at least in one sum, or,
    // when several passes use it, eight times at least over them all: its
    // fresh memory costs about as much as a few term evaluations.
    const bool table_fits = table_cells <= static_cast<double>(kMaxDenseCells) &&
                            table_cells <= std::max(pairs / 2, passes * pairs / 8);
    // A slab pays when its terms recur: twice at least over the sum.
    // Against a whole table it saves the fresh memory and overlaps the
    // additions, and it is chosen unless it computes many more cells (the
    // slabs are computed again in every pass, the table once).
    if (slab_cells <= pairs / 2 && (passes * slab_cells <= 1.5 * table_cells || !table_fits)) {
      mode_ = mode::slab;
    } else if (table_fits) {
      mode_ = mode::table;
    } else {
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
    if (mode_ == mode::slab) return;

    // The slabs packed one after the other, each holding only the b-radii
    // its rows can meet: slab_at_[ra] + rb * D is the cell of (ra, rb, 0).
    slab_at_.resize(RA);
    size_t packed = 0;
    for (size_t ra = 0; ra < RA; ++ra) {
      slab_at_[ra] = packed - first_rb(ra) * D;
      packed += (RB - first_rb(ra)) * D;
    }
    table_ = pool_lease(packed * sizeof(uint64_t));
    // Fill every cell, the radii of a shared out between the cores by their
    // cell counts.
    size_t half = 0;
    while (half < RA && slab_at_[half] + first_rb(half) * D < packed / 2) ++half;
    on_both_cores(table_cells >= 4096, [&](int tid) {
      for (size_t ra = tid == 0 ? 0 : half; ra < (tid == 0 ? half : RA); ++ra) {
        fill_slab(static_cast<uint32_t>(ra), table_.as<uint64_t>() + slab_at_[ra]);
      }
    });
  }

  // The terms of a-radius `ra` against every b-radius it can meet and
  // every distance: cells[rb * D + d].  No allocation: it runs on either
  // thread.
  void fill_slab(uint32_t ra, uint64_t* cells) const {
    constexpr size_t kChunk = 256;
    const size_t D = dist_val_.size();
    double ra_lanes[kChunk];
    double rb_lanes[kChunk];
    double dist_lanes[kChunk];
    double vals[kChunk];
    std::fill(ra_lanes, ra_lanes + kChunk, a_.r_val[ra]);
    // The cells in order, a batch at a time across b-radii and distances.
    const size_t end = b_.r_val.size() * D;
    size_t rb = first_rb(ra);
    size_t d = 0;
    for (size_t q = rb * D; q < end;) {
      const size_t n = std::min(kChunk, end - q);
      for (size_t k = 0; k < n; ++k) {
        rb_lanes[k] = b_.r_val[rb];
        dist_lanes[k] = dist_val_[d];
        if (++d == D) {
          d = 0;
          ++rb;
        }
      }
      term_.many(ra_lanes, rb_lanes, dist_lanes, n, vals);
      for (size_t k = 0; k < n; ++k) cells[q + k] = bits_of(vals[k]);
      q += n;
    }
  }

  // Adds the terms of row i for j in [j0, j1), in order, to each of the k
  // chains s[0 .. k-1], from the slab `base` of the row's radius.
  template <bool kTermFirst>
  void add_row(const uint64_t* base, int64_t i, int64_t j0, int64_t j1, double* s, int k) const {
    with_chain_count(k, [&](auto K) { add_row_k<kTermFirst, K.value>(base, i, j0, j1, s); });
  }

  template <bool kTermFirst, int K>
  void add_row_k(const uint64_t* base, int64_t i, int64_t j0, int64_t j1, double* s) const {
    std::array<double, K> acc;
    for (int c = 0; c < K; ++c) acc[c] = s[c];
    const size_t xb = b_.x_val.size();
    const uint32_t* drow = &did_[static_cast<size_t>(a_.xid[i]) * xb];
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

  // s_c = t + s_c (kTermFirst) or s_c + t for every term t, for the K
  // chains s[0 .. K-1].
  template <bool kTermFirst, int K>
  static void add_to_chains_k(const double* t, int64_t len, double* s) {
    std::array<double, K> acc;
    for (int c = 0; c < K; ++c) acc[c] = s[c];
    for (int64_t q = 0; q < len; ++q) {
      double v = t[q];
      for (int c = 0; c < K; ++c) acc[c] = kTermFirst ? v + acc[c] : acc[c] + v;
    }
    for (int c = 0; c < K; ++c) s[c] = acc[c];
  }

  template <bool kTermFirst>
  static void add_to_chains(const double* t, int64_t len, double* s, int k) {
    with_chain_count(k, [&](auto K) { add_to_chains_k<kTermFirst, K.value>(t, len, s); });
  }

  // Terms of row i for j in [j0, j1), in order, into out.
  void row(int64_t i, int64_t j0, int64_t j1, double* out, int tid) {
    if (mode_ == mode::compute || caches_[tid].given_up) {
      compute_row(i, j0, j1, out);
      return;
    }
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
        delta_row_avx2<true>(i, j0, j1, out, c);
      } else {
        delta_row_avx2<false>(i, j0, j1, out, c);
      }
      return;
    }
#endif
    if (single_radius_) {
      delta_row<true>(i, j0, j1, out, c);
    } else {
      delta_row<false>(i, j0, j1, out, c);
    }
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
  mode mode_ = mode::none;
  // table and slabs
  bool ahead_ = false;
  std::vector<uint32_t> did_;     // distance id of (x id of a, x id of b)
  std::vector<double> dist_val_;  // distance by id
  std::vector<size_t> col_;       // per b-turn: its radius id times the distance count
  std::vector<int64_t> run_end_;  // per b-turn: the end of its run
  size_t row_stride_ = 0;         // cells of one slab
  std::vector<size_t> slab_at_;   // per a-radius id: where its slab's cells are counted from
  pool_lease table_;
  // small caches, one per thread
  int64_t delta_lo_ = 0;
  bool single_radius_ = false;
  std::array<delta_cache, kThreads> caches_;
};

}  // namespace zorim::fast
