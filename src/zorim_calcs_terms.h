// The pair-term stores of the fast sums.  A pair term is a pure function of
// its exact arguments (two radii and an axial distance), and in layered
// windings the same arguments recur again and again: every layer has one
// radius, and pairs at the same spacing usually get bit-identical
// distances.  pair_terms hands out the terms of a row of pairs, found by
// the bit patterns of their arguments where they recur and computed in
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
#include <memory>
#include <unordered_map>
#include <vector>

#include "zorim_calcs.h"
#include "zorim_calcs_kernels.h"
#include "zorim_calcs_runner.h"
#include "zorim_calcs_turns.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZORIM_X86_SIMD 1
#endif

namespace zorim::fast {

// Most trial counts of the turn solver evaluated in one pass.
constexpr int kMaxChains = 4;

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

}  // namespace zorim::fast
