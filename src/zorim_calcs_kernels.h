// Batched evaluation of the pair terms of the winding sums, and the scan
// for the least distance of the clearance functions: the loops that run
// millions of times per command, written so that a vector unit can take
// four pairs at once while every result keeps the bits of the scalar
// functions of zorim_calcs.cc.
//
// Where the processor has AVX2 (x86-64, detected at run time) each lane
// performs the operations of the scalar function in the same order, and
// vector addition, multiplication, division and square root round exactly
// as their scalar forms; contraction into fused multiply-adds is off for
// the whole build.  Elsewhere (other processors, WebAssembly) the scalar
// loops serve.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

// x86-64 vector code is compiled where the compiler can target it; the
// choice of running it is made at run time (has_avx2).
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZORIM_X86_SIMD 1
#endif

namespace zorim::fast {

#ifdef ZORIM_X86_SIMD
// Whether the processor has AVX2, asked once.
bool has_avx2();
#endif

// loops_l_mut(ra[k], rb[k], dist[k]) for k < n, into out[k].
void mutual_many(const double* ra, const double* rb, const double* dist, size_t n, double* out);

// What the proximity term of two turns shares with every other pair: the
// copper diameter and the skin-depth factors, which depend on neither turn.
struct prox_params {
  double d;
  double expx;
  double denom;
};
prox_params make_prox_params(double cond_r, double f_hz);

// The proximity term of turn a caused by turn b, weighted by the radius of
// a: prox_2_loop(cond_r, ra, rb, xa, xb, f_hz) * ra, for x_dist = xa - xb.
// Every operation is the one of prox_2_wire and prox_2_loop, in their
// order.
inline double prox_one(const prox_params& p, double ra, double rb, double x_dist) {
  double r_dist = ra - rb;
  double dist = std::sqrt(r_dist * r_dist + x_dist * x_dist);
  double d_over = p.d / dist;
  double wire = (((d_over * d_over) * 7.8) * p.expx) / p.denom;
  return (wire * (rb / ra)) * ra;
}

// prox_one(p, ra[k], rb[k], x_dist[k]) for k < n, into out[k].
void prox_many(const prox_params& p, const double* ra, const double* rb, const double* x_dist,
               size_t n, double* out);

// The least of (ri - r[j])^2 + (xi - x[j])^2 over j < n, each sum formed
// as the clearance functions form it; NaN sums are passed over, +infinity
// when there is none.
double least_sum_of_squares(double ri, double xi, const double* r, const double* x, int64_t n);

}  // namespace zorim::fast
