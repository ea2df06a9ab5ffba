// AC resistance and inductance of a winding from its own field: an
// axisymmetric partial-element model, of filaments through the copper or of
// the current sheet on its surface.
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
// The surface model
// -----------------
// Past a few skin depths per diameter the filaments needed grow as
// (d/delta)^2, so the copper is also modelled by the current sheet on each
// turn's surface, at N points round it.  Inside the copper the field obeys
// the diffusion equation, so to each mode cos(n theta) of the sheet the
// copper opposes its own impedance Z_n = rho k J_n(ka) / J_n+1(ka), and the
// sheets make the field outside the copper: the same turn-voltage and
// turn-current equations hold with the filament resistances replaced by the
// turn's full N x N matrix of Z_n and the filament inductances by the
// points' (the log singularity of a turn's own kernel integrated exactly,
// see surface_self_block).  N follows from how close the turns are, not
// from d/delta, and the far-field interpolation and the iteration are those
// of the filaments.
//
// Before any work the inputs are checked against where the method holds
// (refusal: the frequency against the skin depth, the sizes against the
// precision of the ring formula) and size and time are estimated; a winding
// or a sweep past them is answered "not solved: ..." at once, its note
// giving the reason or the estimate.

#include "zorim_field.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>
#include <limits>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zorim_calcs.h"
#include "zorim_calcs_runner.h"
#include "zorim_calcs_turns.h"
#include "zorim_format.h"

#ifdef ZORIM_HAVE_EIGEN
#include <Eigen/Dense>
#include <unsupported/Eigen/IterativeSolvers>
#endif

namespace zorim {

namespace {

// The innermost field_budget_scope's seconds on this thread, 0 for none.
thread_local double t_budget_s = 0;

double dc_resistance(std::span<const field_turn> turns, double cond_r) {
  double r = 0;
  for (const field_turn& t : turns) r += kTwoPi * t.r * kRhoCu / (kPi * cond_r * cond_r);
  return r;
}

}  // namespace

field_budget_scope::field_budget_scope(double seconds) : prev_(t_budget_s) {
  // A budget that is no number or not above 0 leaves the one in force.
  if (seconds > 0) t_budget_s = seconds;
}

field_budget_scope::~field_budget_scope() { t_budget_s = prev_; }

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

field_result winding_field_surface(std::span<const field_turn> turns, double cond_r, double f_hz,
                                   int, bool) {
  return winding_field(turns, cond_r, f_hz);
}

std::vector<field_result> winding_field_sweep(std::span<const field_turn> turns, double cond_r,
                                              std::span<const double> f_hz) {
  return std::vector<field_result>(f_hz.size(), winding_field(turns, cond_r, 0));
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
// The surface model's orders: a sheet current is smoother across the turns
// far away than the filaments' distribution is, and big windings are what it
// is for, so it takes lower orders: within 1e-4 in R_ac and 1e-5 in L of
// exact blocks (see the tests), 0.03 % on 1,000 turns.  Never fewer than two nodes a way:
// the field of the far turns, near uniform across a turn, is what drives its
// eddy currents in a long winding.
int far_q_surface(double d_over_a) {
  if (d_over_a < kNearOverA) return 0;
  if (d_over_a < 8) return 5;
  if (d_over_a < 16) return 4;
  if (d_over_a < 50) return 3;
  return 2;
}
constexpr int kQMax = 7;
// The surface model's iteration runs on lower orders still (cheap_q), and
// the impedance is then taken with the full ones: as it is stationary in
// the distribution, the iteration's error enters it only squared.
// The error it leaves in R_ac is that squared times Q, so the order drops
// by one only where the interpolation error is already small.
int cheap_q_surface(int q, double d_over_a) {
  if (q >= 4) return q - 1;
  return q == 3 && d_over_a >= 30 ? 2 : 0;
}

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

struct geo_key_hash {
  size_t operator()(const geo_key& k) const {
    uint64_t h = static_cast<uint64_t>(k.q);
    for (int64_t v : {k.rs, k.rt, k.dx}) h = (h ^ static_cast<uint64_t>(v)) * 0x100000001b3ULL;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

struct group {
  double rs, rt, dx;  // the geometry, in the stored orientation
  int q;
  bool self = false;  // a turn's own block
  MatrixXd block;     // exact M x M block (q = 0) or node block q^2 x q^2
  // The iteration's cheaper node block (order cheap_q), or cheap_q = 0.
  int cheap_q = 0;
  MatrixXd cheap_block;
  std::vector<pair_st> fwd;  // pairs that use the block as stored
  std::vector<pair_st> rev;  // pairs that use its transpose
};

struct turn_class {
  double r;
  int group;        // index of its self block among the groups
  MatrixXcd z_int;  // the copper's own impedance (diagonal for filaments)
  MatrixXcd k_map;  // voltage -> redistribution, the constraint projected out
  VectorXcd g;      // the isolated turn's current distribution (sums to 1)
  std::vector<int> turns;
};

struct problem {
  double a = 0;
  double omega = 0;
  double f_hz = 0;
  bool surface = false;  // points on the copper's surface instead of filaments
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
// The gathered columns and the products live in `scratch`, reused from group
// to group.
void apply_group(const MatrixXd& b, bool transpose, const std::vector<pair_st>& pairs,
                 const MatrixXd& x, MatrixXd& y, std::vector<double>& scratch) {
  if (pairs.empty()) return;
  const Index p = static_cast<Index>(pairs.size()), rows = x.rows();
  const size_t need = static_cast<size_t>(2 * rows * 2 * p);
  if (scratch.size() < need) scratch.resize(need);
  Eigen::Map<MatrixXd> gath(scratch.data(), rows, 2 * p);
  Eigen::Map<MatrixXd> out(scratch.data() + need / 2, rows, 2 * p);
  for (Index i = 0; i < p; ++i) gath.middleCols(2 * i, 2) = x.middleCols(2 * pairs[i].t, 2);
  if (transpose)
    out.noalias() = b.transpose() * gath;
  else
    out.noalias() = b * gath;
  for (Index i = 0; i < p; ++i) y.middleCols(2 * pairs[i].s, 2) += out.middleCols(2 * i, 2);
}

// F = L u for the whole winding (u: M x N complex, one column per turn),
// with L split into real products on (re, im) column pairs.
MatrixXcd apply_l(const problem& pb, const MatrixXcd& u, bool with_self = true,
                  bool cheap = false) {
  // Every iteration and every impedance passes here: a caller's Ctrl-C is
  // seen within one product.
  fast::check_cancel();
  Index m = pb.m(), n = pb.n();
  MatrixXd x(m, 2 * n);
  for (Index t = 0; t < n; ++t) {
    x.col(2 * t) = u.col(t).real();
    x.col(2 * t + 1) = u.col(t).imag();
  }
  MatrixXd y = MatrixXd::Zero(m, 2 * n);
  std::vector<double> scratch;
  std::array<MatrixXd, kQMax + 1> mom, pot;
  for (int q = 1; q <= kQMax; ++q) {
    if (!pb.q_used[q]) continue;
    mom[q] = pb.phi[q] * x;
    pot[q] = MatrixXd::Zero(q * q, 2 * n);
  }
  for (const group& g : pb.groups) {
    if (g.self && !with_self) continue;
    if (g.q == 0) {
      apply_group(g.block, false, g.fwd, x, y, scratch);
      apply_group(g.block, true, g.rev, x, y, scratch);
    } else {
      const bool low = cheap && g.cheap_q > 0;
      const int q = low ? g.cheap_q : g.q;
      const MatrixXd& b = low ? g.cheap_block : g.block;
      apply_group(b, false, g.fwd, mom[q], pot[q], scratch);
      apply_group(b, true, g.rev, mom[q], pot[q], scratch);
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
// blocks of L applied to u; `cheap`: with the iteration's lower orders.
MatrixXcd apply_z_off(const problem& pb, const MatrixXcd& u, bool cheap = false) {
  return apply_l(pb, u, false, cheap) * cplx(0, pb.omega);
}

// A per-class matrix (which) applied to every turn's column.
MatrixXcd apply_per_class(const problem& pb, const MatrixXcd& e, MatrixXcd turn_class::*which) {
  MatrixXcd out(e.rows(), e.cols());
  for (const turn_class& c : pb.classes) {
    Index p = static_cast<Index>(c.turns.size());
    MatrixXcd gath(e.rows(), p);
    for (Index i = 0; i < p; ++i) gath.col(i) = e.col(c.turns[i]);
    MatrixXcd o = c.*which * gath;
    for (Index i = 0; i < p; ++i) out.col(c.turns[i]) = o.col(i);
  }
  return out;
}

// The per-turn map K applied to every turn's column.
MatrixXcd apply_k(const problem& pb, const MatrixXcd& e) {
  return apply_per_class(pb, e, &turn_class::k_map);
}

// The copper's own impedance applied to every turn's column.
MatrixXcd apply_z_int(const problem& pb, const MatrixXcd& u) {
  return apply_per_class(pb, u, &turn_class::z_int);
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
    MatrixXcd r = apply_k(*pb_, apply_z_off(*pb_, u, true));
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
// 20 plus the start and the final product are assumed.  A winding estimated
// past kBudgetS seconds or kMemBytes is not started, and past kMaxTurns even
// listing the turn pairs would take noticeable time.
#ifdef __EMSCRIPTEN__
// WebAssembly in a browser: no wide vector units, and a heap that has to stay
// well inside its 2 GB.
constexpr double kFlopsPerS = 1e9;
constexpr double kSurfaceFlopsPerS = kFlopsPerS;
constexpr double kEvalS = 1e-7;
constexpr double kMemBytes = 5e8;
// The page asks for the field of every coil it shows, beside the report.
constexpr double kBudgetS = 10;
#else
constexpr double kFlopsPerS = 2e9;
// The surface model's products are of dense blocks of dozens of points over
// many pairs, which run at about twice that rate (5 to 6e9 flop/s measured
// on a shared machine).
constexpr double kSurfaceFlopsPerS = 2 * kFlopsPerS;
constexpr double kEvalS = 6e-8;
constexpr double kMemBytes = 1.5e9;
// Asked for on purpose: enough for every multilayer winding of 1,000 turns
// (the thickest wire in 200 layers of 5 takes about 18 s).
constexpr double kBudgetS = 30;
#endif
constexpr double kIterations = 20;
// The surface model's GMRES takes 7 to 20 iterations from the isolated
// turns and 3 to 12 from the coarser mesh's solution on windings of 500 to
// 1,000 turns in 25 to 100 layers.
constexpr double kIterationsSurface = 20;
constexpr double kIterationsSurfaceWarm = 12;
constexpr int64_t kMaxTurns = 4000;

// The time a winding or a sweep may take: the caller's, or the default.
double budget_s() { return t_budget_s > 0 ? t_budget_s : kBudgetS; }

struct layout {
  std::unordered_map<geo_key, int, geo_key_hash> group_of;
  std::vector<group> groups;
  std::vector<int> cls_of;
  std::vector<double> cls_r;
  bool overlap = false;
  double min_d_over_a = std::numeric_limits<double>::infinity();  // nearest centres
  double r_min = std::numeric_limits<double>::infinity();         // smallest turn radius
  bool surface = false;                                           // laid out for the surface model
  double a = 0;                                                   // the copper radius
};

int64_t quant(double v, double a) { return std::llround(v / (a * 1e-6)); }

// Which pairs share which block; independent of the mesh.
layout build_layout(std::span<const field_turn> turns, double a, bool surface = false) {
  layout lo;
  lo.surface = surface;
  lo.a = a;
  std::map<int64_t, int> cls;
  for (const field_turn& t : turns) {
    lo.r_min = std::min(lo.r_min, t.r);
    auto [it, fresh] = cls.try_emplace(quant(t.r, a), static_cast<int>(lo.cls_r.size()));
    if (fresh) lo.cls_r.push_back(t.r);
    lo.cls_of.push_back(it->second);
  }
  int n = static_cast<int>(turns.size());
  // The pair (s, t) and, unless s = t, its reverse (t, s), which uses the
  // transposed block.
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
    group& g = lo.groups[it->second];
    (flip ? g.rev : g.fwd).push_back({s, t});
    if (s == t) return;
    bool back_flip = k.rs == k.rt && k.dx == 0 ? flip : !flip;
    (back_flip ? g.rev : g.fwd).push_back({t, s});
  };
  for (int s = 0; s < n; ++s) {
    fast::check_cancel();
    add(0, s, s);
    for (int t = s + 1; t < n; ++t) {
      double d = std::hypot(turns[t].r - turns[s].r, turns[t].x - turns[s].x);
      if (d < 2 * a * (1 - 1e-9)) lo.overlap = true;
      lo.min_d_over_a = std::min(lo.min_d_over_a, d / a);
      add(surface ? far_q_surface(d / a) : far_q(d / a), s, t);
    }
  }
  return lo;
}

struct cost {
  double seconds;
  double bytes;
};

// The parts of a mesh's work: kernel evaluations, the flops of one product
// of L with the full and with the iteration's far orders, of the turns'
// own LUs, and the memory.
struct mesh_work {
  double evals = 0, apply = 0, apply_cheap = 0, setup = 0, bytes = 0;
};

mesh_work work_of(const layout& lo, int64_t m, int64_t n, bool warm) {
  double md = static_cast<double>(m), nd = static_cast<double>(n);
  double evals = 0, apply = 0, apply_cheap = 0, setup = 0, bytes = 0;
  std::array<bool, kQMax + 1> used{}, used_cheap{};
  for (const group& g : lo.groups) {
    double pairs = static_cast<double>(g.fwd.size() + g.rev.size());
    if (g.q == 0) {
      evals += md * md;
      bytes += 8 * md * md;
      apply += 4 * md * md * pairs;
      apply_cheap += 4 * md * md * pairs;
    } else {
      double q2 = g.q * g.q;
      int cq = lo.surface ? cheap_q_surface(g.q, std::hypot(g.rt - g.rs, g.dx) / lo.a) : 0;
      double c2 = cq * cq;
      if (!warm) evals += q2 * q2 + c2 * c2;
      apply += 4 * q2 * q2 * pairs;
      used[g.q] = true;
      const int qi = cq > 0 ? cq : g.q;
      apply_cheap += 4.0 * qi * qi * qi * qi * pairs;
      used_cheap[qi] = true;
    }
  }
  for (int q = 1; q <= kQMax; ++q) {
    if (used[q]) apply += 8.0 * q * q * md * nd;
    if (used_cheap[q]) apply_cheap += 8.0 * q * q * md * nd;
  }
  double ncls = static_cast<double>(lo.cls_r.size());
  setup += ncls * 14 * md * md * md;  // complex LU and inverse
  bytes += ncls * 32 * md * md;
  apply += 8 * md * md * nd;  // K
  apply_cheap += 8 * md * md * nd;
  bytes += 16 * md * nd * 70;  // GMRES basis and work vectors
  return {evals, apply, apply_cheap, setup, bytes};
}

// The work of one mesh of m unknowns a turn.  The surface model iterates on
// the cheaper far orders and applies the full ones twice (the start and the
// impedance); on a finer mesh (`warm`) it keeps the far node blocks of the
// mesh before and starts from its solution.
cost estimate(const layout& lo, int64_t m, int64_t n, bool warm = false) {
  const mesh_work w = work_of(lo, m, n, warm);
  double s = w.evals * kEvalS;
  if (lo.surface)
    s += (w.setup + 2 * w.apply +
          (warm ? kIterationsSurfaceWarm : kIterationsSurface) * w.apply_cheap) /
         kSurfaceFlopsPerS;
  else
    s += (w.setup + w.apply * (kIterations + 2)) / kFlopsPerS;
  return {s, w.bytes};
}

// ---- the surface model

// Points round the copper's surface: n of them evenly spaced, half a step
// off the axes, so that the set is symmetric about both axes of the section.
std::vector<cell> surface_points(double a, int n) {
  std::vector<cell> pts;
  double w = kTwoPi * a / n;
  for (int j = 0; j < n; ++j) {
    double th = kTwoPi * (j + 0.5) / n;
    pts.push_back({a * std::cos(th), a * std::sin(th), w, 0});
  }
  return pts;
}

// The copper's own impedance to a sheet current varying as cos(n theta)
// round a round wire of radius a: the field inside obeys the diffusion
// equation, so E = C J_n(k r) cos(n theta) with k = (1 - j)/delta, and a
// sheet on the surface that makes the same field outside carries
// K = (2 n / a - k J_n-1 / J_n) E / (j omega mu0).  Hence
// Z_n = E / K = rho k J_n(ka) / J_n+1(ka), exact for a straight wire at any
// frequency (0: 2 rho / a, the DC resistance of the section).  The ratios
// J_n+1 / J_n come from the backward recurrence, which is stable and never
// overflows, even at d/delta in the thousands.
std::vector<cplx> mode_impedances(double a, double f_hz, int n_max) {
  std::vector<cplx> zn(n_max + 1);
  if (!(f_hz > 0)) {
    for (int n = 0; n <= n_max; ++n) zn[n] = 2.0 * (n + 1) * kRhoCu / a;
    return zn;
  }
  cplx k = cplx(1, -1) / skin_delta(f_hz);
  cplx z = k * a;
  int top = n_max + static_cast<int>(std::ceil(std::abs(z))) + 60;
  cplx q = z / (2.0 * (top + 1));  // J_top+1 / J_top, to first order
  std::vector<cplx> ratio(n_max + 1);
  for (int n = top; n >= 1; --n) {
    if (n <= n_max) ratio[n] = q;
    q = 1.0 / (2.0 * n / z - q);
  }
  ratio[0] = q;
  for (int n = 0; n <= n_max; ++n) zn[n] = kRhoCu * k / ratio[n];
  return zn;
}

// A turn's own inductance block on its surface points.  The mutual
// inductance of two close coaxial rings is mu0 sqrt(r1 r2) (ln(8 r / d) - 2)
// plus terms that vanish with d, so the kernel is split into
// mu0 sqrt(r1 r2) (-ln d), integrated exactly for a trigonometric sheet
// current (-ln |2 a sin(t/2)| = -ln a + sum cos(m t) / m), and a smooth
// rest sampled at the points (its value at d = 0 is mu0 r (ln 8 r - 2)).
MatrixXd surface_self_block(const std::vector<cell>& pts, double a, double r) {
  const Index n = static_cast<Index>(pts.size());
  std::vector<double> g(n);
  for (Index d = 0; d < n; ++d) {
    double s = -std::log(a);
    for (Index m = 1; m <= n / 2; ++m) {
      double w = 2 * m == n ? 0.5 : 1.0;
      s += w * std::cos(kTwoPi * static_cast<double>(m * d) / n) / m;
    }
    g[d] = s;
  }
  MatrixXd b(n, n);
  for (Index l = 0; l < n; ++l) {
    for (Index j = 0; j <= l; ++j) {
      double rj = r + pts[j].u, rl = r + pts[l].u;
      double sq = std::sqrt(rj * rl);
      double rest =
          j == l ? kMu0 * rj * (std::log(8 * rj) - 2)
                 : loops_l_mut(rj, rl, std::fabs(pts[j].v - pts[l].v)) +
                       kMu0 * sq * std::log(std::hypot(pts[j].u - pts[l].u, pts[j].v - pts[l].v));
      b(j, l) = b(l, j) = kMu0 * sq * g[l - j] + rest;
    }
  }
  return b;
}

// The copper's own impedance of a turn of radius r at the problem's
// frequency: the filaments' resistances, or on the surface the mode
// impedances Z_n turned into point-to-point terms, each point's share scaled
// by its ring's length.
MatrixXcd own_impedance(const problem& pb, double r) {
  const Index m = pb.m();
  if (!pb.surface) {
    MatrixXcd z = MatrixXcd::Zero(m, m);
    for (Index k = 0; k < m; ++k)
      z(k, k) = kRhoCu * kTwoPi * (r + pb.cells[k].u) / pb.cells[k].area;
    return z;
  }
  std::vector<cplx> zn = mode_impedances(pb.a, pb.f_hz, static_cast<int>(m / 2));
  std::vector<cplx> c(m);
  for (Index d = 0; d < m; ++d) {
    cplx s = zn[0];
    for (Index n = 1; n <= m / 2; ++n) {
      double w = 2 * n == m ? 1.0 : 2.0;
      s += w * zn[n] * std::cos(kTwoPi * static_cast<double>(n * d) / m);
    }
    c[d] = s / pb.a;
  }
  MatrixXcd z(m, m);
  for (Index l = 0; l < m; ++l)
    for (Index j = 0; j < m; ++j)
      z(j, l) = std::sqrt((r + pb.cells[j].u) * (r + pb.cells[l].u)) * c[std::abs(j - l)];
  return z;
}

// A turn's own inductance block, filaments or surface.
MatrixXd self_block(const problem& pb, double r) {
  if (pb.surface) return surface_self_block(pb.cells, pb.a, r);
  const Index m = pb.m();
  MatrixXd b(m, m);
  for (Index l = 0; l < m; ++l) {
    const cell& cl = pb.cells[l];
    for (Index k = l; k < m; ++k) {
      const cell& ck = pb.cells[k];
      b(k, l) = k == l ? loops_l_mut(r + ck.u, r + ck.u, ck.gmd)
                       : loops_l_mut(r + ck.u, r + cl.u, std::fabs(cl.v - ck.v));
      b(l, k) = b(k, l);
    }
  }
  return b;
}

// ---- one solve on one mesh

struct level_result {
  double r_ac;
  double l;
  int iterations;
  bool converged;
};

// The node-to-node mutual inductances of a far group on q x q nodes.
MatrixXd node_block(const group& g, int q, double a) {
  std::vector<double> nd = cheb_nodes(q, a);
  MatrixXd b(q * q, q * q);
  for (int i1 = 0; i1 < q; ++i1)
    for (int j1 = 0; j1 < q; ++j1)
      for (int i2 = 0; i2 < q; ++i2)
        for (int j2 = 0; j2 < q; ++j2)
          b(i1 * q + j1, i2 * q + j2) =
              loops_l_mut(g.rs + nd[i1], g.rt + nd[i2], std::fabs(g.dx + nd[j2] - nd[j1]));
  return b;
}

// The parts of the system that do not depend on the frequency: the blocks,
// the far-field interpolation and the turn classes.
// The layout's groups move into the problem (solve_level hands them back):
// the node blocks of far pairs do not depend on the mesh, so a finer mesh
// keeps those of the one before.
void build_operator(problem& pb, layout& lo) {
  const Index m = pb.m();
  const double a = pb.a;
  size_t built = 0;
  for (group& g : lo.groups) {
    if ((++built & 0xff) == 0) fast::check_cancel();
    if (g.q == 0) {
      if (g.self) {
        g.block = self_block(pb, g.rs);
        continue;
      }
      g.block.resize(m, m);
      for (Index l = 0; l < m; ++l) {
        const cell& cl = pb.cells[l];
        for (Index k = 0; k < m; ++k) {
          const cell& ck = pb.cells[k];
          g.block(k, l) = loops_l_mut(g.rs + ck.u, g.rt + cl.u, std::fabs(g.dx + cl.v - ck.v));
        }
      }
    } else {
      if (g.block.size() == 0) g.block = node_block(g, g.q, a);
      pb.q_used[g.q] = true;
      g.cheap_q = pb.surface ? cheap_q_surface(g.q, std::hypot(g.rt - g.rs, g.dx) / a) : 0;
      if (g.cheap_q > 0) {
        if (g.cheap_block.size() == 0) g.cheap_block = node_block(g, g.cheap_q, a);
        pb.q_used[g.cheap_q] = true;
      }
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
  pb.classes.clear();
  for (size_t c = 0; c < lo.cls_r.size(); ++c) {
    turn_class tc;
    tc.r = lo.cls_r[c];
    tc.group = lo.group_of.at(geo_key{0, quant(tc.r, a), quant(tc.r, a), 0});
    pb.classes.push_back(std::move(tc));
  }
  for (size_t t = 0; t < lo.cls_of.size(); ++t)
    pb.classes[lo.cls_of[t]].turns.push_back(static_cast<int>(t));
  pb.cls_of = lo.cls_of;
  pb.groups = std::move(lo.groups);
}

// Each distinct turn radius solved alone at the problem's frequency.
void prepare_classes(problem& pb) {
  for (turn_class& tc : pb.classes) {
    tc.z_int = own_impedance(pb, tc.r);
    MatrixXcd z = pb.groups[tc.group].block.cast<cplx>() * cplx(0, pb.omega);
    z += tc.z_int;
    MatrixXcd zi = z.partialPivLu().inverse();
    VectorXcd w = zi.rowwise().sum();
    cplx s = w.sum();
    tc.g = w / s;
    tc.k_map = zi - w * w.transpose() / s;
  }
}

// A solved current distribution u (every turn's column sums to 1) and L u.
struct solution {
  MatrixXcd u, lu;
};

level_result from_impedance(const problem& pb, cplx p_r, cplx p_l) {
  level_result lr{};
  lr.converged = true;
  cplx z = p_r + cplx(0, pb.omega) * p_l;
  lr.r_ac = z.real();
  lr.l = pb.omega > 0 ? z.imag() / pb.omega : p_l.real();
  return lr;
}

// One frequency (pb.f_hz, pb.omega) on a built operator, from the isolated
// turns' distributions or from `guess`; `keep` receives the solution.
level_result solve_freq(problem& pb, const MatrixXcd* guess = nullptr, solution* keep = nullptr) {
  const Index m = pb.m(), n = pb.n();
  prepare_classes(pb);

  // Start from every turn's isolated distribution and solve for the
  // redistribution that the other turns cause.
  MatrixXcd u0(m, n);
  for (Index t = 0; t < n; ++t) u0.col(t) = pb.classes[pb.cls_of[t]].g;
  bool converged = true;
  int iterations = 0;
  MatrixXcd u = u0;
  if (n > 1) {
    MatrixXcd b = -apply_k(pb, apply_z_off(pb, u0, true));
    VectorXcd bv = Eigen::Map<VectorXcd>(b.data(), b.size());
    kz_operator op(pb);
    Eigen::GMRES<kz_operator, Eigen::IdentityPreconditioner> gmres;
    gmres.set_restart(60);
    // The impedance is stationary in the distribution: on the surface, for
    // big windings, a residual of 1e-6 leaves it good to about 1e-8 of its
    // size, well below the mesh's error (deep in the skin regime R is a small
    // part of it, R / omega L about 3e-4 at d/delta 1,000, and keeps about
    // 1e-4); the filaments keep 1e-8 (their results are held to the turns'
    // order to 1e-7).
    const double tol = pb.surface ? 1e-6 : 1e-8;
    gmres.setMaxIterations(400);
    gmres.compute(op);
    VectorXcd y;
    // Eigen's GMRES measures its residual against the start's, so a start
    // from a guess (the coarser mesh's solution, or a sweep's) is held to
    // the same residual against b as a cold one.
    double start = 1;
    if (guess) {
      MatrixXcd y0m = *guess - u0;
      VectorXcd y0 = Eigen::Map<VectorXcd>(y0m.data(), y0m.size());
      const double b_norm = bv.norm();
      start = b_norm > 0 ? (bv - op.apply(y0)).norm() / b_norm : 0;
      if (start <= tol) {
        y = std::move(y0);
      } else {
        gmres.setTolerance(tol / start);
        y = gmres.solveWithGuess(bv, y0);
      }
    } else {
      gmres.setTolerance(tol);
      y = gmres.solve(bv);
    }
    if (!guess || start > tol) {
      iterations = static_cast<int>(gmres.iterations());
      converged = gmres.info() == Eigen::Success || gmres.error() * start < 1e-6;
    }
    u += Eigen::Map<MatrixXcd>(y.data(), m, n);
  }
  // Z = u^T (Z_int + j omega L) u.
  MatrixXcd f = apply_l(pb, u);
  cplx p_r = (u.array() * apply_z_int(pb, u).array()).sum();
  cplx p_l = (f.array() * u.array()).sum();
  level_result lr = from_impedance(pb, p_r, p_l);
  lr.converged = converged;
  lr.iterations = iterations;
  if (keep) *keep = {std::move(u), std::move(f)};
  return lr;
}

// What a sweep has solved, for the next frequencies: whole distributions
// (every turn's column sums to 1) and redistributions (they sum to 0).  At
// a new frequency the distribution is sought first among their
// combinations, the distributions' coefficients adding up to 1 (Galerkin:
// Z = u^T Z u is stationary, so its error is second order in the
// distribution's).  Where the combination leaves a correction larger than
// kProjectTol, that correction (one turn-by-turn step of the iteration)
// joins the basis and the projection is tried again, up to kMaxEnrich
// times before the frequency is solved in full from the best combination.
// Across a sweep the basis soon holds what the frequencies share, and most
// frequencies cost a few applications of L instead of a whole solve.
constexpr double kProjectTol = 1e-3;
constexpr int kMaxEnrich = 6;
constexpr Index kMaxBasis = 60;
struct reduced_basis {
  // Column j is w_j flattened (turn after turn); lw holds L w_j.
  MatrixXcd w, lw;
  std::vector<bool> whole;  // a distribution, not a redistribution
  MatrixXcd wlw;            // w_i^T L w_j, independent of the frequency
  // The surface model's own impedance is sum_n Z_n(f) B_n with fixed B_n
  // (the modes cos and sin n theta, each point weighted by the square root
  // of its ring's radius), so w_i^T Z_int w_j = sum_n Z_n g_n(i, j): the
  // modes of each w_j (alpha) and the g_n are kept, and a frequency costs a
  // sum of small matrices.
  MatrixXd modes;                // M x 2(M/2 + 1): cos, sin n theta_j
  MatrixXd root_r;               // M x N: sqrt of each point's ring radius
  std::vector<MatrixXcd> alpha;  // per w_j: 2(M/2 + 1) x N
  std::vector<MatrixXcd> g;      // per mode n

  Index k() const { return static_cast<Index>(whole.size()); }

  explicit reduced_basis(const problem& pb) {
    const Index m = pb.m(), n = pb.n(), h = m / 2;
    modes.resize(m, 2 * (h + 1));
    for (Index j = 0; j < m; ++j) {
      double th = kTwoPi * (static_cast<double>(j) + 0.5) / static_cast<double>(m);
      for (Index q = 0; q <= h; ++q) {
        modes(j, 2 * q) = std::cos(static_cast<double>(q) * th);
        modes(j, 2 * q + 1) = std::sin(static_cast<double>(q) * th);
      }
    }
    root_r.resize(m, n);
    for (Index t = 0; t < n; ++t)
      for (Index j = 0; j < m; ++j) root_r(j, t) = std::sqrt(pb.turns[t].r + pb.cells[j].u);
    g.assign(h + 1, MatrixXcd());
  }

  void add(const MatrixXcd& u, const MatrixXcd& lu, bool is_whole) {
    Index k0 = k(), size = u.size();
    w.conservativeResize(size, k0 + 1);
    lw.conservativeResize(size, k0 + 1);
    w.col(k0) = Eigen::Map<const VectorXcd>(u.data(), size);
    lw.col(k0) = Eigen::Map<const VectorXcd>(lu.data(), size);
    whole.push_back(is_whole);
    VectorXcd row = w.transpose() * lw.col(k0);
    wlw.conservativeResize(k0 + 1, k0 + 1);
    wlw.col(k0) = row;
    wlw.row(k0) = row.transpose();
    alpha.push_back(modes.transpose().cast<cplx>() * root_r.cast<cplx>().cwiseProduct(u));
    for (size_t q = 0; q < g.size(); ++q) {
      g[q].conservativeResize(k0 + 1, k0 + 1);
      for (Index i = 0; i <= k0; ++i) {
        cplx v = (alpha[i].row(2 * q).array() * alpha[k0].row(2 * q).array()).sum() +
                 (alpha[i].row(2 * q + 1).array() * alpha[k0].row(2 * q + 1).array()).sum();
        g[q](i, k0) = g[q](k0, i) = v;
      }
    }
  }

  // The best combination at pb's frequency (its classes prepared) in `u`;
  // false, with the correction it leaves in `corr`, when it does not pass.
  bool project(const problem& pb, level_result& lr, MatrixXcd& u, MatrixXcd& corr) const {
    const Index kk = k(), m = pb.m();
    std::vector<cplx> zn = mode_impedances(pb.a, pb.f_hz, static_cast<int>(m / 2));
    MatrixXcd wzw = MatrixXcd::Zero(kk, kk);
    for (size_t q = 0; q < g.size(); ++q)
      wzw += g[q] * (zn[q] * ((q == 0 || static_cast<Index>(2 * q) == m ? 1.0 : 2.0) / pb.a));
    MatrixXcd sys = MatrixXcd::Zero(kk + 1, kk + 1);
    sys.topLeftCorner(kk, kk) = wzw + wlw * cplx(0, pb.omega);
    for (Index j = 0; j < kk; ++j) sys(j, kk) = sys(kk, j) = whole[j] ? 1.0 : 0.0;
    VectorXcd rhs = VectorXcd::Zero(kk + 1);
    rhs(kk) = 1;
    // Against a border of ones, an impedance past about 5e7 ohm (omega L of
    // a big winding at high frequency) leaves the border's pivot below the
    // LU's rank threshold, and the combination came out 0: where the rank
    // falls short, the border is scaled to the impedances and solved again.
    const Eigen::FullPivLU<MatrixXcd> lu(sys);
    VectorXcd c;
    if (lu.rank() == kk + 1) {
      c = lu.solve(rhs).head(kk);
    } else {
      const double s = sys.topLeftCorner(kk, kk).cwiseAbs().maxCoeff();
      sys.col(kk) *= s;
      sys.row(kk) *= s;
      rhs(kk) = s;
      c = sys.fullPivLu().solve(rhs).head(kk);
    }
    // A combination that misses the constraint (the winding's current) is
    // none: the frequency is solved in full.
    cplx total = 0;
    for (Index j = 0; j < kk; ++j)
      if (whole[j]) total += c(j);
    if (!(std::abs(total - 1.0) < 1e-6)) {
      corr.resize(0, 0);
      return false;
    }
    VectorXcd uf = w * c;
    VectorXcd luf = lw * c;
    u = Eigen::Map<const MatrixXcd>(uf.data(), m, pb.n());
    MatrixXcd zu =
        apply_z_int(pb, u) + cplx(0, pb.omega) * Eigen::Map<const MatrixXcd>(luf.data(), m, pb.n());
    corr = -apply_k(pb, zu);
    if (corr.norm() > kProjectTol * u.norm()) return false;
    cplx p_r = (c.transpose() * wzw * c).value();
    cplx p_l = (c.transpose() * wlw * c).value();
    lr = from_impedance(pb, p_r, p_l);
    return true;
  }
};

// One frequency of a sweep on the mesh of the sweep's first.
level_result sweep_point(problem& pb, reduced_basis& basis) {
  prepare_classes(pb);
  level_result lr{};
  MatrixXcd u, corr;
  // A full basis is projected on and grows no more.  The full solve below
  // starts from the last combination found, where there is one (a start of
  // no size is none).
  for (int e = 0;; ++e) {
    if (basis.project(pb, lr, u, corr)) return lr;
    if (e == kMaxEnrich || basis.k() >= kMaxBasis || corr.size() == 0) break;
    corr /= corr.norm();
    basis.add(corr, apply_l(pb, corr), false);
    if (basis.k() >= kMaxBasis) break;
  }
  solution s;
  lr = solve_freq(pb, u.size() > 0 ? &u : nullptr, &s);
  if (lr.converged && basis.k() < kMaxBasis) basis.add(s.u, s.lu, true);
  return lr;
}

// A surface solution carried to m1 points a turn: each turn's sheet, as the
// trigonometric polynomial through its points, sampled at the new ones
// (each point's share scaled by the points' spacing, so that every turn's
// current still adds up to the same).  The next mesh starts from it.
MatrixXcd resample_surface(const MatrixXcd& u, Index m1) {
  const Index m0 = u.rows(), h = m0 / 2;
  MatrixXd p = MatrixXd::Zero(m1, m0);
  for (Index i = 0; i < m1; ++i) {
    const double ti = kTwoPi * (static_cast<double>(i) + 0.5) / static_cast<double>(m1);
    for (Index j = 0; j < m0; ++j) {
      const double tj = kTwoPi * (static_cast<double>(j) + 0.5) / static_cast<double>(m0);
      double v = 1.0 / static_cast<double>(m0);
      for (Index n = 1; n <= h; ++n) {
        const double nd = static_cast<double>(n);
        if (2 * n == m0)  // the last mode: only its sine is sampled
          v += std::sin(nd * tj) * std::sin(nd * ti) / static_cast<double>(m0);
        else
          v += 2 * std::cos(nd * (ti - tj)) / static_cast<double>(m0);
      }
      p(i, j) = v * static_cast<double>(m0) / static_cast<double>(m1);
    }
  }
  return p.cast<cplx>() * u;
}

level_result solve_level(problem& pb, layout& lo, const MatrixXcd* guess = nullptr,
                         solution* keep = nullptr) {
  build_operator(pb, lo);
  level_result lr = solve_freq(pb, guess, keep);
  lo.groups = std::move(pb.groups);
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
    for (Index t = 0; t < n; ++t) {
      if (s == t) {
        double r = pb.turns[s].r;
        sys.block(s * m, s * m, m, m) =
            self_block(pb, r).cast<cplx>() * cplx(0, pb.omega) + own_impedance(pb, r);
        continue;
      }
      for (Index k = 0; k < m; ++k)
        for (Index l = 0; l < m; ++l) {
          const cell& ck = pb.cells[k];
          const cell& cl = pb.cells[l];
          double rk = pb.turns[s].r + ck.u, rl = pb.turns[t].r + cl.u;
          double lkl =
              loops_l_mut(rk, rl, std::fabs(pb.turns[t].x + cl.v - (pb.turns[s].x + ck.v)));
          sys(s * m + k, t * m + l) = cplx(0, pb.omega * lkl);
        }
    }
  for (Index s = 0; s < n; ++s) {
    for (Index k = 0; k < m; ++k) {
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

using namespace field_detail;

// The surface model from this many skin depths per copper diameter; below
// it the filaments, which carry the DC distribution of a ring exactly.  The
// surface model takes over below it as well when the filaments would not
// fit the budget (it is exact for straight wires at any frequency and off by
// terms of order (a / R)^2 on rings).
constexpr double kSurfaceFrom = 4;
// Points round each turn: the sheet current on two round wires whose
// centres are D apart falls off round the section like exp(-mu n) in its
// modes n, cosh mu = D / 2a (it crowds towards the neighbour, the more the
// closer); the copper itself cuts the modes off past about a / delta.
// Level 0 carries the modes down to kModeTail, each level half as many
// points again.
constexpr double kModeTail = 1e-3;
constexpr int kMinPoints = 16;
constexpr int kMaxPoints = 480;
constexpr double kSettle = 0.005;

int surface_count(double min_d_over_a, double a_over_delta, int level) {
  double mu = std::max(std::acosh(std::max(min_d_over_a / 2, 1.0)), 1 / a_over_delta);
  double n0 = std::min(2 * std::log(1 / kModeTail) / mu, 1e4);
  int n =
      8 * static_cast<int>(std::ceil(std::max(n0, 1.0 * kMinPoints) * std::pow(1.5, level) / 8));
  return std::min(n, kMaxPoints);
}

// Whether the surface model is the better one where both fit.  Its one
// approximation is the copper's own impedance, taken from a straight wire:
// on a ring of radius R it is off by about 0.3 (a / R)^2 (delta / a) (a
// quarter of (a / R)^2 at DC, where a ring's current leans inwards), so the
// filaments stay below kSurfaceFrom and on fat rings while that is over
// kSurfaceError.
constexpr double kSurfaceError = 1e-3;
bool prefer_surface(double r_min, double a, double a_over_delta) {
  double ar = a / r_min;
  double err = std::min(0.3 * ar * ar / a_over_delta, 0.25 * ar * ar);
  return 2 * a_over_delta >= kSurfaceFrom && err <= kSurfaceError;
}

// Where the method holds.
//
// The copper's impedance is that of its bulk conductivity, a local law that
// holds while the copper and the layer the current flows in are both many
// mean free paths of copper's conduction electrons (39 nm at room
// temperature) thick: from ten of them, 0.4 um, for the diameter and for the
// skin depth (the skin depth reaches it at about 28 GHz).  Thinner copper
// conducts worse than its bulk, and faster fields see the anomalous skin
// effect.
constexpr double kMinCopperM = 4e-7;
// A copper diameter of a metre is no longer a wire; the bound keeps every
// product of four lengths in the kernel (turn radii up to kMaxROverA
// copper radii) far from overflow.
constexpr double kMaxCopperM = 1;
// The field is checked (tools/validate: the round wire's exact solution,
// the finite elements and their own high-frequency law) up to 1,000 skin
// depths a copper diameter.  Beyond, the resistance is an ever smaller part
// of an impedance that the iteration holds to a fixed residual (R / omega L
// falls as delta / d) and nothing has been set against it; 1 % over leaves
// room for a frequency worked out for 1,000 and typed to three digits.
constexpr double kMaxDOverDelta = 1010;
// Neighbouring filaments and surface points lie a small fraction of the
// copper radius apart, and the coaxial-ring formula between rings of radius
// R a distance d apart keeps 1e-8 of its value up to R / d of about 3e5 and
// loses it fast past 1e6 (its modulus is then within rounding of 1): a
// ring's R_ac keeps 1e-5 up to a radius of 1e5 copper radii, is off by 1e-3
// at 1e6 and comes out negative from 1e7.
constexpr double kMaxROverA = 1e5;
// Axial places are differenced: within 1e9 copper radii of the origin their
// rounding stays below the millionth of a copper radius that the shared
// blocks are keyed by, and every key within an int64_t.
constexpr double kMaxXOverA = 1e9;

// Why the turns and the copper cannot be solved at any frequency, or "";
// the copper radius is a positive number.
std::string geometry_refusal(std::span<const field_turn> turns, double cond_r) {
  for (const field_turn& t : turns)
    if (!(t.r > cond_r) || !std::isfinite(t.x) || !std::isfinite(t.r))
      return "not solved: a turn does not lie off the axis";
  if (static_cast<int64_t>(turns.size()) > kMaxTurns)
    return "not solved: " + std::to_string(turns.size()) + " turns (the field is solved up to " +
           std::to_string(kMaxTurns) + ")";
  const double cond_d = 2 * cond_r;
  if (cond_d < kMinCopperM)
    return "not solved: copper " + fmt_g(cond_d, 0, 2) + " m across (the field is solved from " +
           fmt_g(kMinCopperM, 0, 2) + " m, where copper keeps its bulk resistivity)";
  if (cond_d > kMaxCopperM)
    return "not solved: copper " + fmt_g(cond_d, 0, 2) + " m across (the field is solved up to " +
           fmt_g(kMaxCopperM, 0, 2) + " m)";
  double r_max = 0, x_max = 0;
  for (const field_turn& t : turns) {
    r_max = std::max(r_max, t.r);
    x_max = std::max(x_max, std::fabs(t.x));
  }
  if (r_max / cond_r > kMaxROverA)
    return "not solved: a turn's radius is " + fmt_g(r_max / cond_r, 0, 2) +
           " copper radii (the field is solved up to " + fmt_g(kMaxROverA, 0, 2) +
           ", where the inductances within the copper keep their precision)";
  if (x_max / cond_r > kMaxXOverA)
    return "not solved: a turn lies " + fmt_g(x_max / cond_r, 0, 2) +
           " copper radii along the axis (the field is solved within " + fmt_g(kMaxXOverA, 0, 2) +
           ")";
  return "";
}

// Why copper of radius cond_r cannot be solved at f_hz (a finite number,
// not below 0), or "".
std::string frequency_refusal(double cond_r, double f_hz) {
  if (!(f_hz > 0)) return "";
  if (f_hz < std::numeric_limits<double>::min())
    return "not solved: a frequency of " + fmt_g(f_hz, 0, 2) +
           " Hz, too small to compute with (0 Hz gives the DC values)";
  const double cond_d = 2 * cond_r, delta = skin_delta(f_hz);
  if (cond_d / delta > kMaxDOverDelta)
    return "not solved: at " + fmt_g(f_hz, 0, 3) + " Hz the copper is " +
           fmt_g(cond_d / delta, 0, 4) + " skin depths across (the field is solved up to " +
           fmt_g(kMaxDOverDelta, 0, 4) + ")";
  if (delta < kMinCopperM)
    return "not solved: at " + fmt_g(f_hz, 0, 3) + " Hz the skin depth is " + fmt_g(delta, 0, 2) +
           " m (the field is solved from " + fmt_g(kMinCopperM, 0, 2) +
           " m, where copper keeps its bulk resistivity)";
  return "";
}

// Why a winding cannot be solved at all, or "".  `geometry`, where given,
// is geometry_refusal's answer for these turns, worked out once for a sweep.
std::string refusal(std::span<const field_turn> turns, double cond_r, double f_hz,
                    const std::string* geometry = nullptr) {
  if (turns.empty()) return "not solved: no turns";
  if (!(cond_r > 0) || !(f_hz >= 0) || !std::isfinite(f_hz))
    return "not solved: no valid copper radius or frequency";
  std::string why = geometry ? *geometry : geometry_refusal(turns, cond_r);
  return why.empty() ? frequency_refusal(cond_r, f_hz) : why;
}

// Why a mesh's figures are no answer, or "": the solve lost its precision
// (negative, zero or no number), which no refinement mends.
std::string unsound(double r_ac, double l) {
  if (!(r_ac > 0) || !std::isfinite(r_ac))
    return "not solved: R_ac came out at " + fmt_g(r_ac, 0, 2) +
           " ohm, the solve having lost its precision";
  if (!(l > 0) || !std::isfinite(l))
    return "not solved: L came out at " + fmt_g(l, 0, 2) +
           " H, the solve having lost its precision";
  return "";
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

double a_over_delta(double cond_r, double f_hz) { return f_hz > 0 ? cond_r / skin_delta(f_hz) : 0; }

constexpr double kLightMPerS = 299792458.0;
constexpr double kQuasiStaticWaves = 0.1;

// What the note says of a solved winding.
void describe(field_result& res, double cond_r, std::span<const field_turn> turns, double f_hz) {
  std::string settled = ", R_ac settled to " + fmt_g(100 * res.last_change, 0, 2) + " %";
  if (res.model == field_model::surface)
    res.method = "surface-impedance model of the copper: " +
                 fmt_v(res.filaments / static_cast<int64_t>(turns.size())) +
                 " points round each turn" + settled;
  else
    res.method = "partial-element model of the copper: " + fmt_v(res.filaments) +
                 " ring filaments" + settled;
  if (res.r_ac_ohm < res.r_dc_ohm) {
    double r_min = turns[0].r;
    for (const field_turn& t : turns) r_min = std::min(r_min, t.r);
    res.method +=
        "; below dcr_ohm, as a ring's own DC resistance is: rho l / A overstates it by "
        "about a^2 / 4 R^2 (" +
        fmt_g(100 * cond_r * cond_r / (4 * r_min * r_min), 0, 2) + " % at most here)";
  }
  // The model is quasi-static: one current all round every turn, which
  // holds while a turn is short against the wavelength (the turn model stops
  // at a tenth of one).  The copper's own impedance, the skin and proximity
  // effect per length, holds further, and the checks against the round
  // wire's exact solution reach 70 wavelengths round a turn; the note says
  // where the winding's figures are past that tenth.
  double r_max = 0;
  for (const field_turn& t : turns) r_max = std::max(r_max, t.r);
  const double waves = kTwoPi * r_max * f_hz / kLightMPerS;
  if (waves > kQuasiStaticWaves)
    res.method += "; a turn is " + fmt_g(waves, 0, 2) +
                  " wavelengths round at this frequency: the model's one current all round it "
                  "holds to a tenth of one";
}

problem make_problem(std::span<const field_turn> turns, double cond_r, double f_hz, bool surface,
                     int size_or_level) {
  problem pb;
  pb.a = cond_r;
  pb.f_hz = f_hz;
  pb.omega = kTwoPi * f_hz;
  pb.surface = surface;
  if (surface) {
    pb.cells = surface_points(cond_r, size_or_level);
  } else {
    double delta = f_hz > 0 ? skin_delta(f_hz) : std::numeric_limits<double>::infinity();
    pb.cells = cross_section(cond_r, level_h(cond_r, delta, size_or_level),
                             level_t_max(cond_r, size_or_level));
  }
  pb.turns.assign(turns.begin(), turns.end());
  return pb;
}

int64_t filament_count(double cond_r, double f_hz, int level) {
  double delta = f_hz > 0 ? skin_delta(f_hz) : std::numeric_limits<double>::infinity();
  return static_cast<int64_t>(
      cross_section(cond_r, level_h(cond_r, delta, level), level_t_max(cond_r, level)).size());
}

// The model for a winding: the filaments where the surface model is not
// the better one and they fit the budget, the surface otherwise; `seconds`
// receives the filaments' estimate for their first two meshes where they
// are taken.
bool filaments_first(const layout& lo, double cond_r, double f_hz, int64_t n,
                     double* seconds = nullptr) {
  if (prefer_surface(lo.r_min, cond_r, a_over_delta(cond_r, f_hz))) return false;
  const double s = estimate(lo, filament_count(cond_r, f_hz, 0), n).seconds +
                   estimate(lo, filament_count(cond_r, f_hz, 1), n).seconds;
  if (seconds) *seconds = s;
  return s <= budget_s();
}

// Refines until R_ac settles, each mesh estimated before it is started.
// `solve(level, m)` solves on a mesh of m unknowns per turn.
template <typename Size, typename Solve>
void refine(field_result& res, const layout& lo, int64_t n, Size size, Solve solve,
            std::chrono::steady_clock::time_point t_start) {
  // What stops a winding: the work or the memory estimated for its next
  // mesh, the note says which and how much.
  const std::string turns_word = "not solved: " + std::to_string(n) + " turns, ";
  const double budget = budget_s();
  const std::string within = " (the field is solved within about " + fmt_g(budget, 0, 3) + " s)";
  auto memory = [&](const cost& c) {
    return turns_word + "about " + fmt_g(c.bytes / 1e9, 0, 2) +
           " GB of memory (the field is solved within " + fmt_g(kMemBytes / 1e9, 0, 2) + " GB)";
  };
  cost c0 = estimate(lo, size(0), n), c1 = estimate(lo, size(1), n, lo.surface);
  if (c1.bytes > kMemBytes) {
    res.note = memory(c1);
    return;
  }
  if (c0.seconds + c1.seconds > budget) {
    res.note = turns_word + "about " + fmt_g(c0.seconds + c1.seconds, 0, 2) +
               " s of work estimated for its first two meshes" + within;
    return;
  }
  double prev = 0;
  int64_t prev_m = 0;
  // The estimates of the meshes solved: a finer mesh's estimate is scaled
  // by how the time spent compared with theirs (within a factor of two).
  double estimated = c0.seconds + c1.seconds;
  for (int level = 0; level <= kMaxLevel; ++level) {
    int64_t m = size(level);
    if (m == prev_m) break;
    if (level >= 2) {
      cost c = estimate(lo, m, n, lo.surface);
      if (c.bytes > kMemBytes) {
        res.note = memory(c);
        return;
      }
      const double spent = seconds_since(t_start);
      const double next = c.seconds * std::clamp(spent / estimated, 0.5, 2.0);
      if (spent + next > budget) {
        res.note = turns_word + "R_ac still moving by " + fmt_g(100 * res.last_change, 0, 2) +
                   " % after " + fmt_g(spent, 0, 2) + " s, and a finer mesh estimated at " +
                   fmt_g(next, 0, 2) + " s" + within;
        return;
      }
      estimated += c.seconds;
    }
    level_result lr = solve(level);
    if (!lr.converged) {
      res.note = "not solved: the iteration did not converge";
      return;
    }
    res.r_ac_ohm = lr.r_ac;
    res.l_h = lr.l;
    res.filaments = m * n;
    res.levels = level + 1;
    if (std::string why = unsound(lr.r_ac, lr.l); !why.empty()) {
      // The note gives the figure; none is handed on.
      res.note = std::move(why);
      res.r_ac_ohm = res.l_h = 0;
      return;
    }
    if (level > 0) {
      const double before = res.last_change;
      res.last_change = std::fabs(lr.r_ac - prev) / lr.r_ac;
      if (res.last_change < kSettle) {
        res.solved = true;
        return;
      }
      // A finer mesh should move R_ac less than the one before did; one
      // that moves it more is not converging, and finer ones will not mend
      // it.
      if (level > 1 && res.last_change > before) {
        res.note = "not solved: the refinement moves away, R_ac changing by " +
                   fmt_g(100 * before, 0, 2) + " % and then by " +
                   fmt_g(100 * res.last_change, 0, 2) + " %";
        return;
      }
    }
    prev = lr.r_ac;
    prev_m = m;
  }
  res.note = "not solved: the mesh did not settle";
}

// The work of a sweep's `points` further frequencies on the surface
// model's mesh of m points a turn, once its top frequency is solved: at
// each, every turn class's LU (prepare_classes) and the projection's
// products over the whole winding (K and the copper's impedance, the
// basis's combinations); and for the basis's growth, up to kMaxBasis
// products of L in the whole sweep.
double sweep_seconds(const layout& lo, int64_t m, int64_t n, size_t points) {
  if (points == 0) return 0;
  const mesh_work w = work_of(lo, m, n, true);
  const double md = static_cast<double>(m), nd = static_cast<double>(n);
  const double per_point = w.setup + 16 * md * md * nd + 16 * md * nd * kMaxBasis;
  const double grown = static_cast<double>(std::min<size_t>(points, kMaxBasis));
  return (static_cast<double>(points) * per_point + grown * w.apply) / kSurfaceFlopsPerS;
}

field_result field_solve(std::span<const field_turn> turns, double cond_r, double f_hz,
                         field_model model, int fixed, bool dense) {
  auto t_start = std::chrono::steady_clock::now();
  field_result res;
  res.r_dc_ohm = dc_resistance(turns, cond_r);
  res.note = refusal(turns, cond_r, f_hz);
  if (!res.note.empty()) return res;
  const int64_t n = static_cast<int64_t>(turns.size());
  const double ad = a_over_delta(cond_r, f_hz);
  // Where the surface model is the better one anyway, the filaments' layout
  // (for their cost) is not needed: the pairs are listed once.
  double r_min = turns[0].r;
  for (const field_turn& t : turns) r_min = std::min(r_min, t.r);
  if (model == field_model::automatic && prefer_surface(r_min, cond_r, ad))
    model = field_model::surface;
  layout lo = build_layout(turns, cond_r, model == field_model::surface);
  if (lo.overlap) {
    res.note = "not solved: turns overlap";
    return res;
  }
  if (model == field_model::automatic) {
    model = filaments_first(lo, cond_r, f_hz, n) ? field_model::filaments : field_model::surface;
  }
  const bool surface = model == field_model::surface;
  if (surface && !lo.surface) lo = build_layout(turns, cond_r, true);
  res.model = model;
  if (fixed >= 0) {
    problem pb = make_problem(turns, cond_r, f_hz, surface, fixed);
    level_result lr = dense ? solve_dense(pb) : solve_level(pb, lo);
    res.note = unsound(lr.r_ac, lr.l);
    res.solved = lr.converged && res.note.empty();
    res.r_ac_ohm = res.note.empty() ? lr.r_ac : 0;
    res.l_h = res.note.empty() ? lr.l : 0;
    res.filaments = static_cast<int64_t>(pb.cells.size()) * n;
    res.levels = 1;
    return res;
  }
  auto size = [&](int level) {
    return surface ? surface_count(lo.min_d_over_a, ad, level)
                   : filament_count(cond_r, f_hz, level);
  };
  // Each finer surface mesh starts from the coarser one's solution.
  solution last;
  refine(
      res, lo, n, size,
      [&](int level) {
        problem pb = make_problem(turns, cond_r, f_hz, surface,
                                  surface ? static_cast<int>(size(level)) : level);
        if (!surface) return solve_level(pb, lo);
        if (last.u.size() == 0) return solve_level(pb, lo, nullptr, &last);
        const MatrixXcd guess = resample_surface(last.u, pb.m());
        return solve_level(pb, lo, &guess, &last);
      },
      t_start);
  if (res.solved) describe(res, cond_r, turns, f_hz);
  return res;
}

}  // namespace

field_result winding_field(std::span<const field_turn> turns, double cond_r, double f_hz) {
  return field_solve(turns, cond_r, f_hz, field_model::automatic, -1, false);
}

field_result winding_field_mesh(std::span<const field_turn> turns, double cond_r, double f_hz,
                                int level, bool dense) {
  return field_solve(turns, cond_r, f_hz, field_model::filaments, level, dense);
}

field_result winding_field_surface(std::span<const field_turn> turns, double cond_r, double f_hz,
                                   int points, bool dense) {
  return field_solve(turns, cond_r, f_hz, field_model::surface, std::max(points, 4), dense);
}

std::vector<field_result> winding_field_sweep(std::span<const field_turn> turns, double cond_r,
                                              std::span<const double> f_hz) {
  std::vector<field_result> out(f_hz.size());
  // The filaments' meshes follow the skin depth: their frequencies are
  // solved one by one.  The surface model's blocks do not depend on the
  // frequency: its meshes are built once, and its frequencies share the
  // distributions already solved (reduced_basis).
  const int64_t n = static_cast<int64_t>(turns.size());
  const double r_dc = dc_resistance(turns, cond_r);
  double f_top = -1;
  std::vector<size_t> on_surface, on_filaments;
  layout lo;
  bool laid_out = false;
  // The work of the whole sweep, estimated before any of it: the
  // filaments' first two meshes at each of their frequencies, and the
  // surface model's below.  Estimating costs tens of microseconds a
  // frequency: past kEstimated frequencies of a sweep already over its
  // budget the others are only counted.
  constexpr size_t kEstimated = 10000;
  double estimated = 0;
  size_t unestimated = 0;
  std::optional<std::string> geometry;
  for (size_t i = 0; i < f_hz.size(); ++i) {
    const double f = f_hz[i];
    if (!geometry && !turns.empty() && cond_r > 0) geometry = geometry_refusal(turns, cond_r);
    std::string why =
        refusal(turns, cond_r, std::isfinite(f) ? f : -1, geometry ? &*geometry : nullptr);
    if (why.empty() && !laid_out) {
      lo = build_layout(turns, cond_r);
      laid_out = true;
    }
    if (why.empty() && lo.overlap) why = "not solved: turns overlap";
    if (!why.empty()) {
      out[i].note = why;
      out[i].r_dc_ohm = r_dc;
      continue;
    }
    if (on_filaments.size() + on_surface.size() >= kEstimated && estimated > budget_s()) {
      on_filaments.push_back(i);
      ++unestimated;
      continue;
    }
    double seconds = 0;
    if (filaments_first(lo, cond_r, f, n, &seconds)) {
      on_filaments.push_back(i);
      estimated += seconds;
      continue;
    }
    on_surface.push_back(i);
    f_top = std::max(f_top, f);
  }
  layout lo_surface;
  const double ad = a_over_delta(cond_r, f_top);
  auto size = [&](int level) { return surface_count(lo_surface.min_d_over_a, ad, level); };
  if (!on_surface.empty() && unestimated == 0) {
    lo_surface = build_layout(turns, cond_r, true);
    estimated += estimate(lo_surface, size(0), n).seconds +
                 estimate(lo_surface, size(1), n, true).seconds +
                 sweep_seconds(lo_surface, size(1), n, on_surface.size() - 1);
  }
  // A sweep is refused as a whole, at once, where its work would pass the
  // budget: a single frequency is left to the winding's own refusal, which
  // says which mesh would take too long.
  const size_t asked = on_filaments.size() + on_surface.size();
  if (asked > 1 && estimated > budget_s()) {
    const std::string note = "not solved: a sweep of " + std::to_string(asked) + " frequencies, " +
                             (unestimated > 0 ? "over " : "about ") + fmt_g(estimated, 0, 2) +
                             " s of work estimated (the field is solved within about " +
                             fmt_g(budget_s(), 0, 3) + " s)";
    for (size_t i : on_filaments) out[i].note = note;
    for (size_t i : on_surface) out[i].note = note;
    for (field_result& r : out) r.r_dc_ohm = r_dc;
    return out;
  }
  for (size_t i : on_filaments) out[i] = winding_field(turns, cond_r, f_hz[i]);
  if (on_surface.empty()) return out;
  // The highest frequency first, refined as a single point is: it needs the
  // most points (the others need no more), and its solution starts the
  // basis.  The others are solved on its finest mesh, from the top down.
  std::sort(on_surface.begin(), on_surface.end(),
            [&](size_t i, size_t j) { return f_hz[i] > f_hz[j]; });
  std::vector<problem> meshes;
  std::optional<reduced_basis> basis;
  const field_result* top = nullptr;
  for (size_t i : on_surface) {
    field_result& res = out[i];
    if (top && !top->solved) {
      res = winding_field(turns, cond_r, f_hz[i]);
      continue;
    }
    res.r_dc_ohm = r_dc;
    res.model = field_model::surface;
    if (!top) {
      solution first;
      refine(
          res, lo_surface, n, size,
          [&](int level) {
            meshes.push_back(
                make_problem(turns, cond_r, f_hz[i], true, static_cast<int>(size(level))));
            build_operator(meshes.back(), lo_surface);
            std::optional<MatrixXcd> guess;
            if (first.u.size() > 0) guess = resample_surface(first.u, meshes.back().m());
            level_result lr = solve_freq(meshes.back(), guess ? &*guess : nullptr, &first);
            lo_surface.groups = meshes.back().groups;
            return lr;
          },
          std::chrono::steady_clock::now());
      top = &res;
      if (res.solved) {
        basis.emplace(meshes.back());
        basis->add(first.u, first.lu, true);
        describe(res, cond_r, turns, f_hz[i]);
      }
      continue;
    }
    problem& pb = meshes.back();
    pb.f_hz = f_hz[i];
    pb.omega = kTwoPi * f_hz[i];
    level_result lr = sweep_point(pb, *basis);
    if (!lr.converged) {
      res.note = "not solved: the iteration did not converge";
      continue;
    }
    res.note = unsound(lr.r_ac, lr.l);
    if (!res.note.empty()) continue;
    res.r_ac_ohm = lr.r_ac;
    res.l_h = lr.l;
    res.solved = true;
    res.filaments = top->filaments;
    res.levels = top->levels;
    res.last_change = top->last_change;
    describe(res, cond_r, turns, f_hz[i]);
  }
  return out;
}

#endif

}  // namespace zorim
