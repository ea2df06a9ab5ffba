// AC resistance and inductance of a winding from its own field: an
// axisymmetric partial-element model.
//
// The model
// ---------
// Each turn's round copper section is cut into ring filaments: rings of
// cells, thin at the surface (a fraction of the skin depth) and thicker
// inwards, each ring cut into sectors about twice as long as it is thick,
// and a round core at the centre.  A filament k is a coaxial ring of radius
// R_k carrying a uniform current I_k; its resistance is 2 pi R_k rho / A_k,
// its self inductance that of a ring whose section has the cell's geometric
// mean distance from itself, and its mutual inductance with every other
// filament the coaxial-ring formula between the two centroids.  With Z the
// filament impedance matrix (R on the diagonal plus j omega times the
// inductances) the filaments of one turn share that turn's voltage and their
// currents add up to the winding current: Z I = V_t on every filament of turn
// t and sum(I over turn t) = 1.  The winding impedance is then
// I^T Z I (no conjugate: Z is complex symmetric), which is stationary in the
// current distribution, so it is accurate to second order in the solver's
// residual.
//
// The solve
// ---------
// A 100-turn winding at eight skin depths per diameter has tens of thousands
// of filaments, far beyond a dense factorisation, so the system is solved by
// GMRES (Eigen's) with a matrix-free operator:
//   * Each turn alone is solved exactly: for each distinct turn radius the
//     turn's own block Z_tt is inverted once, which gives the isolated turn's
//     skin-effect distribution g (the start) and the map K that turns an
//     induced voltage into the current redistribution it causes (the
//     constraint projected out).  Since K Z_tt leaves a redistribution as it
//     is, the iteration solves y + K Z_off y = -K Z_off g for the
//     redistribution y that the other turns cause (the proximity effect),
//     Z_off being the coupling between different turns.  The operator is
//     close to the identity: 5 to 17 iterations on the windings tried.
//   * Turns close together (centres within kNearOverA copper radii) interact
//     through exact filament-to-filament blocks.  A block depends only on the
//     two turn radii and the axial distance, and the reverse pair uses its
//     transpose, so a solenoid needs three blocks in all, and each block is
//     applied to all the turn pairs that share it in one matrix product.
//   * Turns further apart see each other's current only through its smooth
//     field: the kernel is interpolated on q x q Chebyshev nodes over each
//     turn's section, so the block becomes Phi^T C Phi with a small C of
//     node-to-node mutual inductances; q falls with the distance.
//
// Size and time are estimated before any work; a winding past what fits in
// about ten seconds is answered "not solved: N turns" at once.

#include "zorim_field.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <limits>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "zorim_calcs.h"
#include "zorim_calcs_turns.h"

#ifdef ZORIM_HAVE_EIGEN
#include <Eigen/Dense>
#include <unsupported/Eigen/IterativeSolvers>
#endif

namespace zorim {

namespace {

double dc_resistance(std::span<const field_turn> turns, double cond_r) {
  double r = 0;
  for (const field_turn& t : turns) r += kTwoPi * t.r * kRhoCu / (kPi * cond_r * cond_r);
  return r;
}

}  // namespace

std::vector<field_turn> field_turns(double loop_r, double wire_r, double oo, int64_t ow, int64_t o,
                                    int64_t N) {
  // The walker places them as choke_rxo does, without walking the donuts
  // again for every turn.
  std::vector<field_turn> turns;
  turns.reserve(static_cast<size_t>(std::max<int64_t>(N, 0)));
  fast::turn_walk walk(loop_r, wire_r, oo, ow, o, N);
  for (int64_t i = 0; i < N; ++i) {
    const turn_pos p = walk.next();
    turns.push_back({p.r, p.x});
  }
  return turns;
}

#ifndef ZORIM_HAVE_EIGEN

bool field_solver_available() { return false; }

field_result winding_field_mesh(std::span<const field_turn> turns, double cond_r, double f_hz, int,
                                bool) {
  return winding_field(turns, cond_r, f_hz);
}

field_result winding_field(std::span<const field_turn> turns, double cond_r, double) {
  field_result res;
  res.note = "not solved: built without Eigen";
  res.r_dc_ohm = dc_resistance(turns, cond_r);
  return res;
}

#else

bool field_solver_available() { return true; }

namespace field_detail {

using cplx = std::complex<double>;
using Eigen::Index;
using Eigen::MatrixXcd;
using Eigen::MatrixXd;
using Eigen::VectorXcd;
using Eigen::VectorXd;

// ---- the cross-section mesh

struct cell {
  double u;  // radial offset of the centroid from the turn centre
  double v;  // axial offset
  double area;
  double gmd;  // geometric mean distance of the cell from itself
};

// Geometric mean distance of a rectangle a x b from itself (Maxwell):
// ln g = ln sqrt(a^2+b^2) - (a/b)^2/12 ln(1+b^2/a^2) - (b/a)^2/12 ln(1+a^2/b^2)
//        + 2/3 (a/b) atan(b/a) + 2/3 (b/a) atan(a/b) - 25/12.
double rect_gmd(double a, double b) {
  double ab = a / b;
  double ba = b / a;
  double lg = 0.5 * std::log(a * a + b * b) - ab * ab / 12 * std::log1p(ba * ba) -
              ba * ba / 12 * std::log1p(ab * ab) + 2.0 / 3 * ab * std::atan(ba) +
              2.0 / 3 * ba * std::atan(ab) - 25.0 / 12;
  return std::exp(lg);
}

// Surface cell thickness of mesh level 0: kH0 skin depths or kH0A copper
// radii, whichever is less; each level shrinks it by kShrink.  Rings thicken
// inwards by kGrowth (the skin current decays there) up to kTMaxA copper
// radii, a cap that shrinks with the level too (the proximity effect drives
// eddy currents through the whole section at low frequency).  A sector is
// about kArc times as long as its ring is thick: the current varies round
// the section on the scale of the radius, across it on the scale of the skin
// depth.  Tried against the round-wire solution and against finer meshes,
// this grading gives the most accuracy per filament of the variants tried.
constexpr double kH0 = 0.35;
constexpr double kH0A = 0.25;
constexpr double kTMaxA = 0.25;
constexpr double kShrink = 0.75;
constexpr double kGrowth = 1.3;
constexpr double kArc = 2.0;
constexpr int kMaxLevel = 7;

double level_h(double a, double delta, int level) {
  return std::min(a * kH0A, delta * kH0) * std::pow(kShrink, level);
}

double level_t_max(double a, int level) { return a * kTMaxA * std::pow(kShrink, level); }

std::vector<cell> cross_section(double a, double h, double t_max) {
  std::vector<cell> cells;
  double outer = a;
  for (int i = 0;; ++i) {
    double t = std::min(h * std::pow(kGrowth, i), t_max);
    if (outer <= 1.25 * t) {
      // The core: one round filament.
      cells.push_back({0, 0, kPi * outer * outer, outer * std::exp(-0.25)});
      break;
    }
    double inner = outer - t;
    double mid = 0.5 * (inner + outer);
    // An even count keeps the mesh symmetric about both axes of the section.
    int n = std::max(8, 2 * static_cast<int>(std::ceil(kPi * mid / (kArc * t))));
    double dth = kTwoPi / n;
    double half = 0.5 * dth;
    double rc = (2.0 / 3) * (outer * outer * outer - inner * inner * inner) /
                (outer * outer - inner * inner) * (std::sin(half) / half);
    double area = 0.5 * dth * (outer * outer - inner * inner);
    double gmd = rect_gmd(t, mid * dth);
    for (int j = 0; j < n; ++j) {
      double th = (j + 0.5) * dth;
      cells.push_back({rc * std::cos(th), rc * std::sin(th), area, gmd});
    }
    outer = inner;
  }
  return cells;
}

// ---- far-field interpolation

// Chebyshev points on [-a, a] and the Lagrange weights of a point on them.
std::vector<double> cheb_nodes(int q, double a) {
  std::vector<double> x(q);
  for (int i = 0; i < q; ++i) x[i] = a * std::cos((2 * i + 1) * kPi / (2 * q));
  return x;
}

double lagrange(const std::vector<double>& nodes, int i, double x) {
  double p = 1;
  for (size_t j = 0; j < nodes.size(); ++j)
    if (static_cast<int>(j) != i) p *= (x - nodes[j]) / (nodes[i] - nodes[j]);
  return p;
}

// Nodes per direction for turns whose centres are D apart (a = copper
// radius); 0 means "near": exact blocks.  The interpolation error falls
// like (2 D / a)^-q; with these orders whole windings agree with a solve in
// which every block is exact to better than 1e-6 in R_ac and L (see the
// tests).
constexpr double kNearOverA = 4.5;
int far_q(double d_over_a) {
  if (d_over_a < kNearOverA) return 0;
  if (d_over_a < 6) return 7;
  if (d_over_a < 10) return 6;
  if (d_over_a < 20) return 5;
  if (d_over_a < 50) return 4;
  if (d_over_a < 200) return 3;
  return 2;
}
constexpr int kQMax = 7;

// ---- the interaction structure

struct pair_st {
  int s;  // the turn whose voltage is computed
  int t;  // the turn whose current acts
};

// Blocks are shared by all pairs of equal geometry: (radius of s, radius of
// t, axial distance from s to t), quantised to a millionth of the copper
// radius so that equal spacings computed by different roundings meet.
struct geo_key {
  int q;  // 0: exact block; otherwise the interpolation order
  int64_t rs;
  int64_t rt;
  int64_t dx;
  auto operator<=>(const geo_key&) const = default;
};

struct group {
  double rs, rt, dx;  // the geometry, in the stored orientation
  int q;
  bool self = false;         // a turn's own block
  MatrixXd block;            // exact M x M block (q = 0) or node block q^2 x q^2
  std::vector<pair_st> fwd;  // pairs that use the block as stored
  std::vector<pair_st> rev;  // pairs that use its transpose
};

struct turn_class {
  double r;
  int group;        // index of its self block among the groups
  VectorXd res;     // filament resistances
  MatrixXcd k_map;  // voltage -> redistribution, the constraint projected out
  VectorXcd g;      // the isolated turn's current distribution (sums to 1)
  std::vector<int> turns;
};

struct problem {
  double a = 0;
  double omega = 0;
  std::vector<cell> cells;
  std::vector<field_turn> turns;
  std::vector<int> cls_of;  // class of each turn
  std::vector<turn_class> classes;
  std::vector<group> groups;
  std::array<MatrixXd, kQMax + 1> phi;  // q^2 x M interpolation per order
  std::array<bool, kQMax + 1> q_used{};
  Index m() const { return static_cast<Index>(cells.size()); }
  Index n() const { return static_cast<Index>(turns.size()); }
};

// Gather the (re, im) column pairs of the acting turns, multiply, add to the
// column pairs of the receiving turns.
void apply_group(const MatrixXd& b, bool transpose, const std::vector<pair_st>& pairs,
                 const MatrixXd& x, MatrixXd& y) {
  if (pairs.empty()) return;
  Index p = static_cast<Index>(pairs.size());
  MatrixXd gath(x.rows(), 2 * p);
  for (Index i = 0; i < p; ++i) gath.middleCols(2 * i, 2) = x.middleCols(2 * pairs[i].t, 2);
  MatrixXd out = transpose ? MatrixXd(b.transpose() * gath) : MatrixXd(b * gath);
  for (Index i = 0; i < p; ++i) y.middleCols(2 * pairs[i].s, 2) += out.middleCols(2 * i, 2);
}

// F = L u for the whole winding (u: M x N complex, one column per turn),
// with L split into real products on (re, im) column pairs.
MatrixXcd apply_l(const problem& pb, const MatrixXcd& u, bool with_self = true) {
  Index m = pb.m(), n = pb.n();
  MatrixXd x(m, 2 * n);
  for (Index t = 0; t < n; ++t) {
    x.col(2 * t) = u.col(t).real();
    x.col(2 * t + 1) = u.col(t).imag();
  }
  MatrixXd y = MatrixXd::Zero(m, 2 * n);
  std::array<MatrixXd, kQMax + 1> mom, pot;
  for (int q = 1; q <= kQMax; ++q) {
    if (!pb.q_used[q]) continue;
    mom[q] = pb.phi[q] * x;
    pot[q] = MatrixXd::Zero(q * q, 2 * n);
  }
  for (const group& g : pb.groups) {
    if (g.self && !with_self) continue;
    if (g.q == 0) {
      apply_group(g.block, false, g.fwd, x, y);
      apply_group(g.block, true, g.rev, x, y);
    } else {
      apply_group(g.block, false, g.fwd, mom[g.q], pot[g.q]);
      apply_group(g.block, true, g.rev, mom[g.q], pot[g.q]);
    }
  }
  for (int q = 1; q <= kQMax; ++q)
    if (pb.q_used[q]) y.noalias() += pb.phi[q].transpose() * pot[q];
  MatrixXcd f(m, n);
  for (Index t = 0; t < n; ++t) {
    f.col(t).real() = y.col(2 * t);
    f.col(t).imag() = y.col(2 * t + 1);
  }
  return f;
}

// The voltages that the other turns induce: j omega times the off-diagonal
// blocks of L applied to u.
MatrixXcd apply_z_off(const problem& pb, const MatrixXcd& u) {
  return apply_l(pb, u, false) * cplx(0, pb.omega);
}

// The per-turn map K applied to every turn's column.
MatrixXcd apply_k(const problem& pb, const MatrixXcd& e) {
  MatrixXcd out(e.rows(), e.cols());
  for (const turn_class& c : pb.classes) {
    Index p = static_cast<Index>(c.turns.size());
    MatrixXcd gath(e.rows(), p);
    for (Index i = 0; i < p; ++i) gath.col(i) = e.col(c.turns[i]);
    MatrixXcd o = c.k_map * gath;
    for (Index i = 0; i < p; ++i) out.col(c.turns[i]) = o.col(i);
  }
  return out;
}

}  // namespace field_detail
}  // namespace zorim

// ---- the matrix-free operator K Z for Eigen's GMRES

namespace zorim::field_detail {
class kz_operator;
}

namespace Eigen::internal {
template <>
struct traits<zorim::field_detail::kz_operator>
    : public traits<Eigen::SparseMatrix<std::complex<double> > > {};
}  // namespace Eigen::internal

namespace zorim::field_detail {

class kz_operator : public Eigen::EigenBase<kz_operator> {
 public:
  using Scalar = std::complex<double>;
  using RealScalar = double;
  using StorageIndex = int;
  enum {
    ColsAtCompileTime = Eigen::Dynamic,
    MaxColsAtCompileTime = Eigen::Dynamic,
    IsRowMajor = false
  };

  explicit kz_operator(const problem& pb) : pb_(&pb) {}
  Index rows() const { return pb_->m() * pb_->n(); }
  Index cols() const { return rows(); }

  template <typename Rhs>
  Eigen::Product<kz_operator, Rhs, Eigen::AliasFreeProduct> operator*(
      const Eigen::MatrixBase<Rhs>& x) const {
    return Eigen::Product<kz_operator, Rhs, Eigen::AliasFreeProduct>(*this, x.derived());
  }

  VectorXcd apply(const VectorXcd& y) const {
    MatrixXcd u = Eigen::Map<const MatrixXcd>(y.data(), pb_->m(), pb_->n());
    // K Z_tt y = y for a redistribution y (it sums to 0 on every turn), so
    // only the other turns' part of Z is applied: K Z y = y + K Z_off y.
    // This also keeps the small proximity terms of a low frequency from
    // drowning in the rounding of the large own-turn terms.
    MatrixXcd r = apply_k(*pb_, apply_z_off(*pb_, u));
    r += u;
    return Eigen::Map<const VectorXcd>(r.data(), r.size());
  }

 private:
  const problem* pb_;
};

}  // namespace zorim::field_detail

namespace Eigen::internal {
template <typename Rhs>
struct generic_product_impl<zorim::field_detail::kz_operator, Rhs, SparseShape, DenseShape,
                            GemvProduct>
    : generic_product_impl_base<zorim::field_detail::kz_operator, Rhs,
                                generic_product_impl<zorim::field_detail::kz_operator, Rhs> > {
  using Scalar = typename Product<zorim::field_detail::kz_operator, Rhs>::Scalar;
  template <typename Dest>
  static void scaleAndAddTo(Dest& dst, const zorim::field_detail::kz_operator& lhs, const Rhs& rhs,
                            const Scalar& alpha) {
    Eigen::VectorXcd x = rhs;
    dst.noalias() += alpha * lhs.apply(x);
  }
};
}  // namespace Eigen::internal

namespace zorim {
namespace field_detail {

// ---- cost model

// Rough rates of this kind of machine (one core, SSE2 only, shared with
// other work): dense matrix products and one coaxial-ring evaluation.  GMRES
// takes 5 to 17 iterations on the windings tried (fewer at low frequency);
// 20 plus the start and the final product are assumed.  Past kMaxTurns even
// listing the turn pairs would take noticeable time.
#ifdef __EMSCRIPTEN__
// WebAssembly in a browser: no wide vector units, and a heap that has to stay
// well inside its 2 GB.
constexpr double kFlopsPerS = 1e9;
constexpr double kEvalS = 1e-7;
constexpr double kMemBytes = 5e8;
#else
constexpr double kFlopsPerS = 2e9;
constexpr double kEvalS = 6e-8;
constexpr double kMemBytes = 1.5e9;
#endif
constexpr double kIterations = 20;
constexpr double kBudgetS = 10;
constexpr int64_t kMaxTurns = 4000;

struct layout {
  std::map<geo_key, int> group_of;
  std::vector<group> groups;
  std::vector<int> cls_of;
  std::vector<double> cls_r;
  bool overlap = false;
};

int64_t quant(double v, double a) { return std::llround(v / (a * 1e-6)); }

// Which pairs share which block; independent of the mesh.
layout build_layout(std::span<const field_turn> turns, double a) {
  layout lo;
  std::map<int64_t, int> cls;
  for (const field_turn& t : turns) {
    auto [it, fresh] = cls.try_emplace(quant(t.r, a), static_cast<int>(lo.cls_r.size()));
    if (fresh) lo.cls_r.push_back(t.r);
    lo.cls_of.push_back(it->second);
  }
  int n = static_cast<int>(turns.size());
  auto add = [&](int q, int s, int t) {
    double rs = turns[s].r, rt = turns[t].r, dx = turns[t].x - turns[s].x;
    geo_key k{q, quant(rs, a), quant(rt, a), quant(dx, a)};
    // The pair (t, s) has the transposed block of (s, t): store one
    // orientation, the one with (rs, dx) first in order.
    bool flip = k.rs > k.rt || (k.rs == k.rt && k.dx < 0);
    if (flip) k = {q, k.rt, k.rs, -k.dx};
    auto [it, fresh] = lo.group_of.try_emplace(k, static_cast<int>(lo.groups.size()));
    if (fresh) {
      group g;
      g.q = q;
      if (flip) {
        g.rs = rt, g.rt = rs, g.dx = -dx;
      } else {
        g.rs = rs, g.rt = rt, g.dx = dx;
      }
      g.self = s == t;
      lo.groups.push_back(std::move(g));
    }
    (flip ? lo.groups[it->second].rev : lo.groups[it->second].fwd).push_back({s, t});
  };
  for (int s = 0; s < n; ++s) {
    add(0, s, s);
    for (int t = 0; t < n; ++t) {
      if (t == s) continue;
      double d = std::hypot(turns[t].r - turns[s].r, turns[t].x - turns[s].x);
      if (d < 2 * a * (1 - 1e-9)) lo.overlap = true;
      add(far_q(d / a), s, t);
    }
  }
  return lo;
}

struct cost {
  double seconds;
  double bytes;
};

cost estimate(const layout& lo, int64_t m, int64_t n) {
  double md = static_cast<double>(m), nd = static_cast<double>(n);
  double evals = 0, apply = 0, setup = 0, bytes = 0;
  std::array<bool, kQMax + 1> used{};
  for (const group& g : lo.groups) {
    double pairs = static_cast<double>(g.fwd.size() + g.rev.size());
    if (g.q == 0) {
      evals += md * md;
      bytes += 8 * md * md;
      apply += 4 * md * md * pairs;
    } else {
      double q2 = g.q * g.q;
      evals += q2 * q2;
      apply += 4 * q2 * q2 * pairs;
      used[g.q] = true;
    }
  }
  for (int q = 1; q <= kQMax; ++q)
    if (used[q]) apply += 8.0 * q * q * md * nd;
  double ncls = static_cast<double>(lo.cls_r.size());
  setup += ncls * 14 * md * md * md;  // complex LU and inverse
  bytes += ncls * 32 * md * md;
  apply += 8 * md * md * nd;   // K
  bytes += 16 * md * nd * 70;  // GMRES basis and work vectors
  double s = evals * kEvalS + (setup + apply * (kIterations + 2)) / kFlopsPerS;
  return {s, bytes};
}

// ---- one solve on one mesh

struct level_result {
  double r_ac;
  double l;
  int iterations;
  bool converged;
};

level_result solve_level(problem& pb, layout lo) {
  const Index m = pb.m(), n = pb.n();
  const double a = pb.a;
  auto self_l = [&](double r, const cell& c) { return loops_l_mut(r + c.u, r + c.u, c.gmd); };
  // Blocks.
  for (group& g : lo.groups) {
    if (g.q == 0) {
      g.block.resize(m, m);
      bool self = g.self;
      for (Index l = 0; l < m; ++l) {
        const cell& cl = pb.cells[l];
        for (Index k = 0; k < m; ++k) {
          const cell& ck = pb.cells[k];
          if (self && k == l)
            g.block(k, l) = self_l(g.rs, ck);
          else if (self && k > l)
            break;  // mirrored below
          else
            g.block(k, l) = loops_l_mut(g.rs + ck.u, g.rt + cl.u, std::fabs(g.dx + cl.v - ck.v));
        }
      }
      if (self) g.block.triangularView<Eigen::StrictlyLower>() = g.block.transpose();
    } else {
      int q = g.q;
      std::vector<double> nd = cheb_nodes(q, a);
      g.block.resize(q * q, q * q);
      for (int i1 = 0; i1 < q; ++i1)
        for (int j1 = 0; j1 < q; ++j1)
          for (int i2 = 0; i2 < q; ++i2)
            for (int j2 = 0; j2 < q; ++j2)
              g.block(i1 * q + j1, i2 * q + j2) =
                  loops_l_mut(g.rs + nd[i1], g.rt + nd[i2], std::fabs(g.dx + nd[j2] - nd[j1]));
      pb.q_used[q] = true;
    }
  }
  for (int q = 1; q <= kQMax; ++q) {
    if (!pb.q_used[q]) continue;
    std::vector<double> nd = cheb_nodes(q, a);
    pb.phi[q].resize(q * q, m);
    for (Index l = 0; l < m; ++l)
      for (int i = 0; i < q; ++i)
        for (int j = 0; j < q; ++j)
          pb.phi[q](i * q + j, l) = lagrange(nd, i, pb.cells[l].u) * lagrange(nd, j, pb.cells[l].v);
  }
  // Turn classes: each distinct radius solved alone.
  pb.classes.clear();
  for (size_t c = 0; c < lo.cls_r.size(); ++c) {
    turn_class tc;
    tc.r = lo.cls_r[c];
    geo_key k{0, quant(tc.r, a), quant(tc.r, a), 0};
    tc.group = lo.group_of.at(k);
    tc.res.resize(m);
    for (Index k2 = 0; k2 < m; ++k2)
      tc.res(k2) = kRhoCu * kTwoPi * (tc.r + pb.cells[k2].u) / pb.cells[k2].area;
    MatrixXcd z = lo.groups[tc.group].block.cast<cplx>() * cplx(0, pb.omega);
    z.diagonal() += tc.res.cast<cplx>();
    MatrixXcd zi = z.partialPivLu().inverse();
    VectorXcd w = zi.rowwise().sum();
    cplx s = w.sum();
    tc.g = w / s;
    tc.k_map = zi - w * w.transpose() / s;
    pb.classes.push_back(std::move(tc));
  }
  for (size_t t = 0; t < lo.cls_of.size(); ++t)
    pb.classes[lo.cls_of[t]].turns.push_back(static_cast<int>(t));
  pb.cls_of = lo.cls_of;
  pb.groups = std::move(lo.groups);

  // Start from every turn's isolated distribution and solve for the
  // redistribution that the other turns cause.
  MatrixXcd u0(m, n);
  for (Index t = 0; t < n; ++t) u0.col(t) = pb.classes[pb.cls_of[t]].g;
  level_result lr{};
  lr.converged = true;
  MatrixXcd u = u0;
  if (n > 1) {
    MatrixXcd b = -apply_k(pb, apply_z_off(pb, u0));
    VectorXcd bv = Eigen::Map<VectorXcd>(b.data(), b.size());
    kz_operator op(pb);
    Eigen::GMRES<kz_operator, Eigen::IdentityPreconditioner> gmres;
    gmres.set_restart(60);
    gmres.setTolerance(1e-8);
    gmres.setMaxIterations(400);
    gmres.compute(op);
    VectorXcd y = gmres.solve(bv);
    lr.iterations = static_cast<int>(gmres.iterations());
    lr.converged = gmres.info() == Eigen::Success || gmres.error() < 1e-6;
    u += Eigen::Map<MatrixXcd>(y.data(), m, n);
  }
  // Z = u^T (R + j omega L) u.
  MatrixXcd f = apply_l(pb, u);
  cplx p_r = 0, p_l = 0;
  for (Index t = 0; t < n; ++t) {
    const turn_class& c = pb.classes[pb.cls_of[t]];
    p_r += (c.res.cast<cplx>().array() * u.col(t).array().square()).sum();
    p_l += (f.col(t).array() * u.col(t).array()).sum();
  }
  cplx z = p_r + cplx(0, pb.omega) * p_l;
  lr.r_ac = z.real();
  lr.l = pb.omega > 0 ? z.imag() / pb.omega : p_l.real();
  return lr;
}

// The same model with every block exact, solved by one dense LU of the
// whole bordered system [Z -C; C^T 0] [I; V] = [0; 1] (C: which filament
// belongs to which turn).  Only for small windings: it checks the structured
// iterative solve above.
level_result solve_dense(const problem& pb) {
  const Index m = pb.m(), n = pb.n(), nm = m * n;
  MatrixXcd sys = MatrixXcd::Zero(nm + n, nm + n);
  for (Index s = 0; s < n; ++s)
    for (Index t = 0; t < n; ++t)
      for (Index k = 0; k < m; ++k)
        for (Index l = 0; l < m; ++l) {
          const cell& ck = pb.cells[k];
          const cell& cl = pb.cells[l];
          double rk = pb.turns[s].r + ck.u, rl = pb.turns[t].r + cl.u;
          double lkl =
              s == t && k == l
                  ? loops_l_mut(rk, rk, ck.gmd)
                  : loops_l_mut(rk, rl, std::fabs(pb.turns[t].x + cl.v - (pb.turns[s].x + ck.v)));
          sys(s * m + k, t * m + l) = cplx(0, pb.omega * lkl);
        }
  for (Index s = 0; s < n; ++s) {
    for (Index k = 0; k < m; ++k) {
      sys(s * m + k, s * m + k) +=
          kRhoCu * kTwoPi * (pb.turns[s].r + pb.cells[k].u) / pb.cells[k].area;
      sys(s * m + k, nm + s) = -1;
      sys(nm + s, s * m + k) = 1;
    }
  }
  VectorXcd rhs = VectorXcd::Zero(nm + n);
  rhs.tail(n).setOnes();
  VectorXcd sol = sys.partialPivLu().solve(rhs);
  cplx z = sol.tail(n).sum();
  level_result lr{};
  lr.converged = true;
  lr.r_ac = z.real();
  lr.l = z.imag() / pb.omega;
  return lr;
}

}  // namespace field_detail

namespace {

field_result field_solve(std::span<const field_turn> turns, double cond_r, double f_hz,
                         int fixed_level, bool dense) {
  using namespace field_detail;
  auto t_start = std::chrono::steady_clock::now();
  field_result res;
  res.r_dc_ohm = dc_resistance(turns, cond_r);
  const int64_t n = static_cast<int64_t>(turns.size());
  std::string too_big = "not solved: " + std::to_string(n) + " turns";
  if (n == 0) {
    res.note = "not solved: no turns";
    return res;
  }
  if (!(cond_r > 0) || !(f_hz >= 0) || !std::isfinite(f_hz)) {
    res.note = "not solved: no valid copper radius or frequency";
    return res;
  }
  for (const field_turn& t : turns)
    if (!(t.r > cond_r) || !std::isfinite(t.x) || !std::isfinite(t.r)) {
      res.note = "not solved: a turn does not lie off the axis";
      return res;
    }
  if (n > kMaxTurns) {
    res.note = too_big;
    return res;
  }
  layout lo = build_layout(turns, cond_r);
  if (lo.overlap) {
    res.note = "not solved: turns overlap";
    return res;
  }
  double delta = f_hz > 0 ? skin_delta(f_hz) : std::numeric_limits<double>::infinity();
  if (fixed_level >= 0) {
    problem pb;
    pb.a = cond_r;
    pb.omega = kTwoPi * f_hz;
    pb.cells = cross_section(cond_r, level_h(cond_r, delta, fixed_level),
                             level_t_max(cond_r, fixed_level));
    pb.turns.assign(turns.begin(), turns.end());
    level_result lr = dense ? solve_dense(pb) : solve_level(pb, lo);
    res.solved = lr.converged;
    res.r_ac_ohm = lr.r_ac;
    res.l_h = lr.l;
    res.filaments = static_cast<int64_t>(pb.cells.size()) * n;
    res.levels = 1;
    return res;
  }
  // Refinement takes at least two meshes; the estimate for them decides up
  // front, each further mesh is estimated before it is started.
  auto mesh_size = [&](int level) {
    return static_cast<int64_t>(
        cross_section(cond_r, level_h(cond_r, delta, level), level_t_max(cond_r, level)).size());
  };
  cost c0 = estimate(lo, mesh_size(0), n), c1 = estimate(lo, mesh_size(1), n);
  if (c0.seconds + c1.seconds > kBudgetS || c1.bytes > kMemBytes) {
    res.note = too_big;
    return res;
  }
  double prev = 0;
  for (int level = 0; level <= kMaxLevel; ++level) {
    if (level >= 2) {
      double spent =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t_start).count();
      cost c = estimate(lo, mesh_size(level), n);
      if (spent + c.seconds > kBudgetS || c.bytes > kMemBytes) {
        res.note = too_big;
        return res;
      }
    }
    problem pb;
    pb.a = cond_r;
    pb.omega = kTwoPi * f_hz;
    pb.cells = cross_section(cond_r, level_h(cond_r, delta, level), level_t_max(cond_r, level));
    pb.turns.assign(turns.begin(), turns.end());
    level_result lr = solve_level(pb, lo);
    if (!lr.converged) {
      res.note = "not solved: the iteration did not converge";
      return res;
    }
    res.r_ac_ohm = lr.r_ac;
    res.l_h = lr.l;
    res.filaments = static_cast<int64_t>(pb.cells.size()) * n;
    res.levels = level + 1;
    if (level > 0) {
      res.last_change = std::fabs(lr.r_ac - prev) / lr.r_ac;
      if (res.last_change < 0.005) {
        res.solved = true;
        return res;
      }
    }
    prev = lr.r_ac;
  }
  res.note = "not solved: the mesh did not settle";
  return res;
}

}  // namespace

field_result winding_field(std::span<const field_turn> turns, double cond_r, double f_hz) {
  return field_solve(turns, cond_r, f_hz, -1, false);
}

field_result winding_field_mesh(std::span<const field_turn> turns, double cond_r, double f_hz,
                                int level, bool dense) {
  return field_solve(turns, cond_r, f_hz, level, dense);
}

#endif

}  // namespace zorim
