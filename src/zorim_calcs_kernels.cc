// Batched pair terms and the least-distance scan; see zorim_calcs_kernels.h.

#include "zorim_calcs_kernels.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "zorim_calcs.h"

namespace zorim::fast {

#ifdef ZORIM_X86_SIMD
bool has_avx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}
#endif

namespace {

#ifdef ZORIM_X86_SIMD

// loops_l_mut for 4 * G argument triples, as G independent chains of four
// lanes so that the square roots of the mean loop overlap (four chains keep
// the square-root unit busier than two; two serve the rest of a batch).  A
// lane leaves the loop exactly when its own test fails: later passes leave
// it as it is.
template <int G>
__attribute__((target("avx2"))) void loops_l_mut_lanes(const double* r1, const double* r2,
                                                       const double* dist, double* out) {
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256d two = _mm256_set1_pd(2.0);
  const __m256d abs_mask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
  const __m256d tol = _mm256_set1_pd(1e-15);
  __m256d A[G], B[G], beta_sq[G], c[G], g[G], a[G], i[G];
  for (int q = 0; q < G; ++q) {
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
    for (int q = 0; q < G; ++q) {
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
  for (int q = 0; q < G; ++q) {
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

}  // namespace

double least_sum_of_squares(double ri, double xi, const double* r, const double* x, int64_t n) {
#ifdef ZORIM_X86_SIMD
  if (has_avx2()) return least_sum_of_squares_avx2(ri, xi, r, x, n);
#endif
  return least_sum_of_squares_scalar(ri, xi, r, x, n);
}

void mutual_many(const double* ra, const double* rb, const double* dist, size_t n, double* out) {
  size_t k = 0;
#ifdef ZORIM_X86_SIMD
  if (has_avx2()) {
    for (; k + 16 <= n; k += 16) loops_l_mut_lanes<4>(ra + k, rb + k, dist + k, out + k);
    for (; k + 8 <= n; k += 8) loops_l_mut_lanes<2>(ra + k, rb + k, dist + k, out + k);
  }
#endif
  for (; k < n; ++k) out[k] = loops_l_mut(ra[k], rb[k], dist[k]);
}

prox_params make_prox_params(double cond_r, double f_hz) {
  prox_params p;
  p.d = cond_r + cond_r;
  double x = (10.3 * skin_delta(f_hz)) / p.d;
  p.expx = std::exp(-x);
  p.denom = 1 + 18 * p.expx;
  return p;
}

void prox_many(const prox_params& p, const double* ra, const double* rb, const double* x_dist,
               size_t n, double* out) {
  size_t k = 0;
#ifdef ZORIM_X86_SIMD
  if (has_avx2()) {
    for (; k + 4 <= n; k += 4) prox_4(p.d, p.expx, p.denom, ra + k, rb + k, x_dist + k, out + k);
  }
#endif
  for (; k < n; ++k) out[k] = prox_one(p, ra[k], rb[k], x_dist[k]);
}

}  // namespace zorim::fast
