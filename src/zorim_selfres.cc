// The winding as its turns, solved for its modes.
//
// Inductance: the matrix of the turns' coaxial-loop mutual inductances, each
// turn's own from its copper radius, as the engine sums them.
//
// Capacitance: every turn is a ring of charge spread evenly round it; the
// potential coefficients of coaxial rings (complete elliptic integral) give
// the capacitances among the turns and to the surroundings at infinity.  A
// ring's own potential is that of its wire: the enamel of thickness t and
// permittivity e makes a copper ring of radius c inside radius a behave
// like a bare ring of radius a (c/a)^(1/e).  Rings stand for thin lines;
// the charge that crowds into the gaps between neighbouring wires, and the
// screening of one turn from another by the wires between them, come from
// each wire's multipoles among its neighbours (see add_multipoles).  The
// former is taken as air: its permittivity is left out.
//
// Big windings: neighbouring turns in series order are grouped into at most
// max_sections sections, each a ring bundle at one potential.  The pair
// sums between sections that touch, or come closer than three times the
// extent a representative stands for, are exact; between the others each
// section is represented by up to six rings, each at the middle of a run of
// its turns and standing for their count.  (Taken at one of its turns, off
// the middle of its run, a representative was wrong to first order, by up
// to 1.4 % where a section spans a layer's end: enough to leave the
// potential matrix of a big winding short of positive definite, so that a
// 3,000-turn Brooks coil had no figure.)
//
// Circuit: sections in series from node 0 (the terminal) to node S (the
// other terminal, held at the potential of the surroundings, or floating
// with the whole winding, whose charges then add up to zero); a section's
// potential is the mean of its two nodes.  With the nodal capacitance C and
// Gamma = B^T L^-1 B (B: the sections' node incidence), the modes solve
// Gamma phi = w^2 C phi (Eigen's generalized self-adjoint solver) and
//   Z(w) = sum_k phi_k(0)^2 (j w + g_k) / (w_k^2 - w^2 + j w g_k),
// each mode a tank circuit whose loss rate g_k comes from the branch
// resistances on that mode's currents.  The resistance that the modes leave
// out at low frequency is put back in series, so that Z(0) is the winding's
// resistance.

#include "zorim_selfres.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <map>
#include <new>
#include <unordered_map>

#include "zorim_calcs.h"
#include "zorim_calcs_runner.h"

#ifdef ZORIM_HAVE_EIGEN
#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>

#include "zorim_selfres_circuit.h"
#endif

namespace zorim {

namespace {

constexpr double kEps0 = 8.8541878128e-12;
constexpr double kLight = 299792458.0;

// Radius of the bare ring that holds a charge at the potential of the
// enamelled one.
double effective_r(double wire_r, double cond_r, double eps) {
  return wire_r * std::pow(cond_r / wire_r, 1 / eps);
}

// Potential on a ring of radius b, axially z from a ring of radius a that
// holds a unit charge (V/C).
double ring_potential(double a, double b, double z) {
  const double s = (a + b) * (a + b) + z * z;
  const double k = std::sqrt(4 * a * b / s);
  return elliptic_K_E(k).K / (2 * kPi * kPi * kEps0 * std::sqrt(s));
}

}  // namespace

winding_spec winding_spec_of(const coil_winding& w, double cond_r, double r_ref_ohm,
                             double f_ref_hz) {
  winding_spec spec;
  spec.wire_r = w.wire_r;
  spec.cond_r = cond_r;
  spec.r_ref_ohm = r_ref_ohm;
  spec.f_ref_hz = f_ref_hz;
  if (w.n > kSelfResMaxTurns) {
    // Refused by winding_solve from the count alone, without the walk.
    spec.turns.resize(static_cast<size_t>(kSelfResMaxTurns) + 1);
    return spec;
  }
  for_each_turn(w, [&](const design_turn& t) { spec.turns.push_back({t.r_m, t.x_m}); });
  return spec;
}

winding_spec winding_spec_of(const xfmr_winding& w, int winding, double cond_r, double cond2_r,
                             double r_ref_ohm, double f_ref_hz) {
  winding_spec spec;
  spec.wire_r = winding == 0 ? w.wire_r : w.wire2_r;
  spec.cond_r = winding == 0 ? cond_r : cond2_r;
  spec.floating_wire_r = winding == 0 ? w.wire2_r : w.wire_r;
  spec.floating_cond_r = winding == 0 ? cond2_r : cond_r;
  spec.r_ref_ohm = r_ref_ohm;
  spec.f_ref_hz = f_ref_hz;
  if (w.n > kSelfResMaxTurns || w.n2 > kSelfResMaxTurns) {
    spec.turns.resize(static_cast<size_t>(kSelfResMaxTurns) + 1);
    return spec;
  }
  for_each_turn(w, [&](const design_turn& t) {
    (t.winding == winding ? spec.turns : spec.floating).push_back({t.r_m, t.x_m});
  });
  return spec;
}

std::vector<double> log_sweep(double f_lo, double f_hi, int points) {
  std::vector<double> f;
  if (points < 1) return f;
  f.reserve(static_cast<size_t>(points));
  for (int i = 0; i < points; ++i) {
    const double w = points == 1 ? 0 : static_cast<double>(i) / (points - 1);
    f.push_back(f_lo * std::pow(f_hi / f_lo, w));
  }
  return f;
}

std::vector<z_point> winding_impedance(const winding_modes& m, std::span<const double> f_hz) {
  std::vector<z_point> z;
  z.reserve(f_hz.size());
  const double s_ref = skin_factor(m.cond_r, m.f_ref_hz);
  for (double f : f_hz) {
    const double s = skin_factor(m.cond_r, f) / s_ref;
    const double w = kTwoPi * f;
    std::complex<double> sum(s * m.r_rest_ohm, 0);
    for (size_t k = 0; k < m.w2.size(); ++k) {
      const double g = s * m.damping[k];
      sum +=
          m.weight[k] * std::complex<double>(g, w) / std::complex<double>(m.w2[k] - w * w, w * g);
    }
    z.push_back({f, sum.real(), sum.imag()});
  }
  return z;
}

double winding_z_stop_hz(const winding_modes& m) { return kLight / m.turn_len_m / 10; }

#ifndef ZORIM_HAVE_EIGEN

winding_modes winding_solve(const winding_spec& spec) {
  winding_modes m;
  m.turns = static_cast<int64_t>(spec.turns.size());
  m.note = "no estimate: built without Eigen";
  return m;
}

#else

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

struct turn_all {
  double r, x;
  double l_self;  // H
  double p_self;  // V/C
  double wire_r, cond_r;
  int conductor;
};

struct section {
  std::vector<int> turns;
  double r_lo = 0, r_hi = 0, x_lo = 0, x_hi = 0;
  double rep_span = 0;  // the widest extent a representative stands for
  // Up to six representative rings, each at the middle of its turns, and
  // the number of turns each stands for.
  std::vector<turn_all> rep;
  std::vector<double> rep_w;
};

void split(int first, int count, int groups, int conductor0, std::vector<section>* out,
           std::vector<turn_all>* all) {
  const int per = (count + groups - 1) / groups;
  for (int s = 0; s * per < count; ++s) {
    section sec;
    for (int i = s * per; i < std::min(count, (s + 1) * per); ++i) {
      sec.turns.push_back(first + i);
      (*all)[static_cast<size_t>(first + i)].conductor = conductor0 + s;
    }
    out->push_back(std::move(sec));
  }
}

void bound(section* s, const std::vector<turn_all>& all) {
  s->r_lo = s->x_lo = INFINITY;
  s->r_hi = s->x_hi = -INFINITY;
  for (int i : s->turns) {
    const turn_all& t = all[static_cast<size_t>(i)];
    s->r_lo = std::min(s->r_lo, t.r);
    s->r_hi = std::max(s->r_hi, t.r);
    s->x_lo = std::min(s->x_lo, t.x);
    s->x_hi = std::max(s->x_hi, t.x);
  }
  const int n = static_cast<int>(s->turns.size());
  const int m = std::min(n, 6);
  s->rep_span = 0;
  for (int b = 0; b < m; ++b) {
    const int lo = b * n / m, hi = (b + 1) * n / m;
    double r = 0, x = 0, r_lo = INFINITY, r_hi = -INFINITY, x_lo = INFINITY, x_hi = -INFINITY;
    for (int k = lo; k < hi; ++k) {
      const turn_all& t = all[static_cast<size_t>(s->turns[static_cast<size_t>(k)])];
      r += t.r;
      x += t.x;
      r_lo = std::min(r_lo, t.r);
      r_hi = std::max(r_hi, t.r);
      x_lo = std::min(x_lo, t.x);
      x_hi = std::max(x_hi, t.x);
    }
    // Far pairs read only a ring's place.
    turn_all rep = all[static_cast<size_t>(s->turns[static_cast<size_t>(lo)])];
    rep.r = r / (hi - lo);
    rep.x = x / (hi - lo);
    s->rep.push_back(rep);
    s->rep_w.push_back(hi - lo);
    s->rep_span = std::max({s->rep_span, r_hi - r_lo, x_hi - x_lo});
  }
}

// How far apart, in the widest extent a representative stands for, two
// sections must be for their representatives.  A ring at the middle of its
// turns is right to first order; what it leaves out falls with the square
// of extent over distance, a few parts in 1e4 at three extents.
constexpr double kFarExtents = 3;

// Sections too close for their representatives: within `reach` of each
// other, or of kFarExtents times the extent a representative stands for.
bool touching(const section& a, const section& b, double reach) {
  const double gr = std::max({0.0, a.r_lo - b.r_hi, b.r_lo - a.r_hi});
  const double gx = std::max({0.0, a.x_lo - b.x_hi, b.x_lo - a.x_hi});
  return std::hypot(gr, gx) <= reach + kFarExtents * std::max(a.rep_span, b.rep_span);
}

// The pair sums of every two sections: f(i, j) over their turns, exact for
// sections that touch, through the representatives otherwise.  `self` gives
// a turn's own term.
template <class F, class G>
MatrixXd section_sums(const std::vector<section>& secs, const std::vector<turn_all>& all,
                      double reach, F pair, G self) {
  const Eigen::Index n = static_cast<Eigen::Index>(secs.size());
  MatrixXd m(n, n);
  for (Eigen::Index s = 0; s < n; ++s) {
    fast::check_cancel();
    for (Eigen::Index t = s; t < n; ++t) {
      const section& a = secs[static_cast<size_t>(s)];
      const section& b = secs[static_cast<size_t>(t)];
      double sum = 0;
      if (s == t || touching(a, b, reach)) {
        for (int i : a.turns) {
          for (int j : b.turns) {
            sum += i == j ? self(all[static_cast<size_t>(i)])
                          : pair(all[static_cast<size_t>(i)], all[static_cast<size_t>(j)]);
          }
        }
      } else {
        for (size_t p = 0; p < a.rep.size(); ++p) {
          for (size_t q = 0; q < b.rep.size(); ++q) {
            sum += a.rep_w[p] * b.rep_w[q] * pair(a.rep[p], b.rep[q]);
          }
        }
      }
      m(s, t) = sum;
      m(t, s) = sum;
    }
  }
  return m;
}

// The pair sums of a coefficient f(r_a, r_b, z) between coaxial rings (a
// potential or a mutual inductance), with `self` for a ring's own; over a
// conducting plane at plane_x each ring has an image of the opposite sign.
template <class F, class G>
MatrixXd coaxial_sums(const std::vector<section>& secs, const std::vector<turn_all>& all,
                      double reach, double plane_x, F f, G self) {
  if (!std::isfinite(plane_x)) {
    return section_sums(
        secs, all, reach,
        [&f](const turn_all& a, const turn_all& b) { return f(a.r, b.r, a.x - b.x); }, self);
  }
  const double xp2 = 2 * plane_x;
  return section_sums(
      secs, all, reach,
      [&f, xp2](const turn_all& a, const turn_all& b) {
        return f(a.r, b.r, a.x - b.x) - f(a.r, b.r, a.x + b.x - xp2);
      },
      [&f, &self, xp2](const turn_all& a) { return self(a) - f(a.r, a.r, 2 * a.x - xp2); });
}

turn_all turn_of(const ring& t, double wire_r, double cond_r, double eps) {
  const double rho = effective_r(wire_r, cond_r, eps);
  return {t.r, t.x, loop_l_self(t.r, cond_r), ring_potential(t.r, t.r, rho), wire_r, cond_r, 0};
}

// Near a wire, the rings of charge of its neighbours are not enough: the
// wire's charge crowds towards them, and a wire between two others screens
// them from each other.  Across a wire the winding is all but flat (the
// wire is thin against the turn's radius), so the charge round each wire is
// solved in the winding's plane section, as parallel round conductors in
// their enamel: each wire holds its line charge and multipoles (cos and sin
// of m theta, m = 1 .. kHarmonics next to the turn, fewer further out) and
// answers the field of the others exactly as copper in a coaxial dielectric
// layer does (the reflection of each harmonic, below); its potential is
// that of its copper.  The wires
// within kClusterRadii wire radii of a turn are solved twice, with their
// multipoles and as line charges alone, the turn at 1 V and the others at
// 0 V (their charges adding up to zero, or over a conducting plane with
// the images of the turns); the difference of the charges is the turn's
// coupling to each neighbour that the rings leave out.  Each pair is taken
// half from either end, so the correction is symmetric, and without a
// plane it changes no charge to infinity.  Multipoles fall off fast and a turn's neighbours
// screen the rest, so the couplings beyond the cluster are the rings'.
// Windings are regular, and turns that see the same neighbours at the same
// places share one solution.
constexpr int kHarmonics = 8;
constexpr double kClusterRadii = 12;
// The harmonics a wire of the cluster carries: the most where the gap to
// the turn is narrowest (a touching neighbour), fewer further out, where
// they only screen.
int harmonics_at(double distance_radii) {
  return distance_radii <= 2.5 ? kHarmonics : distance_radii <= 4.5 ? 4 : 2;
}
// Harmonic m of the outgoing field of copper of radius c in enamel of
// permittivity eps out to radius a, per unit incident harmonic, at r = a.
double reflection(int m, double a, double c, double eps) {
  const double u = std::pow(c / a, 2 * m);
  return ((1 - u) - eps * (1 + u)) / ((1 - u) + eps * (1 + u));
}

struct wire2d {
  std::complex<double> z;  // axial position + i radius, in units of a wire radius
  double a, c;             // outside and copper radius, same units
  double volts;
  int harmonics;
};

// The line charges (times 1 / (2 pi eps0)) of the wires at their
// potentials, with `harmonics` multipoles each (none: line charges alone).
// Floating, the wires' potentials are taken against a common one and their
// charges add up to zero; otherwise against the plane of their images.
// `work` holds the system, kept between clusters: a fresh matrix of a few
// megabytes for every turn cost as much in page faults as a fifth of its
// factoring.
VectorXd cluster_charges(const std::vector<wire2d>& w, double eps, bool multipoles, bool floating,
                         std::vector<double>* work) {
  static const auto binom = [] {
    std::array<std::array<double, 2 * kHarmonics + 1>, 2 * kHarmonics + 1> b{};
    for (int n = 0; n <= 2 * kHarmonics; ++n) {
      b[n][0] = 1;
      for (int k = 1; k <= n; ++k) b[n][k] = b[n - 1][k - 1] + (k < n ? b[n - 1][k] : 0);
    }
    return b;
  }();
  const int k = static_cast<int>(w.size());
  // Each wire's multipoles: 2 M unknowns (cos and sin) from offset[p].
  std::vector<Eigen::Index> offset(static_cast<size_t>(k) + 1);
  offset[0] = k;
  for (int p = 0; p < k; ++p) {
    offset[static_cast<size_t>(p) + 1] =
        offset[static_cast<size_t>(p)] + (multipoles ? 2 * w[static_cast<size_t>(p)].harmonics : 0);
  }
  const Eigen::Index size = offset[static_cast<size_t>(k)] + 1;
  const Eigen::Index free = size - 1;  // the common potential
  const size_t cells = static_cast<size_t>(size) * static_cast<size_t>(size);
  if (work->size() < cells) work->resize(cells);
  Eigen::Map<MatrixXd> A(work->data(), size, size);
  A.setZero();
  VectorXd rhs = VectorXd::Zero(size);
  if (!floating) A(free, free) = 1;
  auto order = [&](int p) { return multipoles ? w[static_cast<size_t>(p)].harmonics : 0; };
  std::array<std::complex<double>, 2 * kHarmonics + 1> dpow;
  for (int p = 0; p < k; ++p) {
    const wire2d& wp = w[static_cast<size_t>(p)];
    const int M = order(p);
    const Eigen::Index op = offset[static_cast<size_t>(p)];
    A(p, p) = -std::log(wp.a * std::pow(wp.c / wp.a, 1 / eps));
    A(p, free) = floating ? 1 : 0;
    A(free, p) = floating ? 1 : 0;
    rhs(p) = wp.volts;
    std::array<double, kHarmonics + 1> g{};
    for (int m = 1; m <= M; ++m) {
      g[m] = reflection(m, wp.a, wp.c, eps) * std::pow(wp.a, 2 * m);
      A(op + m - 1, op + m - 1) = 1;
      A(op + M + m - 1, op + M + m - 1) = 1;
    }
    for (int q = 0; q < k; ++q) {
      if (q == p) continue;
      const int N = order(q);
      const Eigen::Index oq = offset[static_cast<size_t>(q)];
      const std::complex<double> d = wp.z - w[static_cast<size_t>(q)].z;
      A(p, q) = -std::log(std::abs(d));
      dpow[0] = 1;
      for (int e = 1; e <= M + N; ++e) dpow[e] = dpow[e - 1] / d;
      for (int n = 1; n <= N; ++n) {
        A(p, oq + n - 1) += dpow[n].real();
        A(p, oq + N + n - 1) -= dpow[n].imag();
      }
      for (int m = 1; m <= M; ++m) {
        const Eigen::Index ru = op + m - 1, rv = ru + M;
        const double sign = m % 2 ? -1 : 1;
        const std::complex<double> h = sign / m * dpow[m];
        A(ru, q) -= g[m] * h.real();
        A(rv, q) += g[m] * h.imag();
        for (int n = 1; n <= N; ++n) {
          const std::complex<double> t = sign * binom[n + m - 1][m] * dpow[n + m];
          const Eigen::Index cu = oq + n - 1, cv = cu + N;
          A(ru, cu) -= g[m] * t.real();
          A(ru, cv) += g[m] * t.imag();
          A(rv, cu) += g[m] * t.imag();
          A(rv, cv) += g[m] * t.real();
        }
      }
    }
  }
  const Eigen::PartialPivLU<Eigen::Ref<MatrixXd> > lu(A);  // in place
  return lu.solve(rhs).head(k);
}

double widest_wire_r(const std::vector<turn_all>& all) {
  double widest = 0;
  for (const turn_all& t : all) widest = std::max(widest, t.wire_r);
  return widest;
}

// The turns in square cells of the winding's section, to find each turn's
// neighbours among thousands: those in the nine cells round its place.
class turn_grid {
 public:
  turn_grid(const std::vector<turn_all>& all, double cell_size) : size_(cell_size) {
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
      const turn_all& t = all[static_cast<size_t>(i)];
      cells_[key(index(t.r), index(t.x))].push_back(i);
    }
  }
  // Calls each(j) for the turns of the nine cells round (r, x), cell by
  // cell, each cell's turns in their order.
  template <class Each>
  void near(double r, double x, Each&& each) const {
    const int64_t ir = index(r), ix = index(x);
    for (int64_t di = -1; di <= 1; ++di) {
      for (int64_t dj = -1; dj <= 1; ++dj) {
        auto it = cells_.find(key(ir + di, ix + dj));
        if (it == cells_.end()) continue;
        for (int j : it->second) each(j);
      }
    }
  }

 private:
  // Clamped, and the key wraps: a wire of a fuzzer's gauge (AWG 299,
  // 1e-20 m across) puts a turn's cell past what int64_t holds.  Cells
  // that share a key only bring in turns the callers' distances leave out.
  int64_t index(double v) const {
    const double i = std::floor(v / size_);
    return std::isnan(i) ? 0 : static_cast<int64_t>(std::clamp(i, -0x1p62, 0x1p62));
  }
  static uint64_t key(int64_t ir, int64_t ix) {
    return static_cast<uint64_t>(ir) * 2000003u + static_cast<uint64_t>(ix);
  }
  double size_;
  std::unordered_map<uint64_t, std::vector<int> > cells_;
};

// Adds to the sections' capacitance matrix C (F) the couplings between
// neighbouring turns that their multipoles make, over a conducting plane at
// plane_x (where finite) with the turns' images.  The clusters solved are
// kept in `cache` (one of the call's own where null).
void add_multipoles(const std::vector<turn_all>& all, double eps, double plane_x,
                    cluster_cache* cache, MatrixXd* C) {
  const turn_grid grid(all, kClusterRadii * widest_wire_r(all));
  const bool plane = std::isfinite(plane_x);
  using key_t = cluster_cache::key;
  struct member {
    key_t key;
    int turn;  // -1 - turn for an image
  };
  // The place of a neighbour turned by one of the square's eight
  // symmetries (bit 2: axial and radial swapped; bits 0, 1: mirrored).
  auto oriented = [](const key_t& k, int turn) {
    int64_t x = k[0], r = k[1];
    if (turn & 4) std::swap(x, r);
    if (turn & 1) x = -x;
    if (turn & 2) r = -r;
    return key_t{x, r, k[2], k[3], k[4]};
  };
  cluster_cache own;
  if (!cache) cache = &own;
  // The places are in units of a wire radius and the plane problem does
  // not change with its scale; the enamel's permittivity does.
  if (cache->eps != eps) {
    cache->solved.clear();
    cache->eps = eps;
  }
  auto& solved = cache->solved;
  std::vector<member> near;
  std::vector<key_t> key;
  std::vector<std::pair<key_t, size_t> > ordered, least_ordered;
  std::vector<double> work;
  for (int i = 0; i < static_cast<int>(all.size()); ++i) {
    // At every turn: where neighbourhoods do not repeat (a Brooks coil's
    // edges), each turn solves a cluster of a few milliseconds, and 256 of
    // them kept a Ctrl-C waiting for a second.
    fast::check_cancel();
    const turn_all& a = all[static_cast<size_t>(i)];
    // The cluster's places in units of its turn's wire radius: the plane
    // problem is the same at any scale.
    const double own = a.wire_r;
    near.clear();
    for (int image = 0; image <= (plane ? 1 : 0); ++image) {
      const double xs = image ? 2 * plane_x - a.x : a.x;
      grid.near(a.r, xs, [&](int j) {
        const turn_all& b = all[static_cast<size_t>(j)];
        const double dx = (image ? 2 * plane_x - b.x : b.x) - a.x, dr = b.r - a.r;
        // Two wires are neighbours within kClusterRadii of the thinner
        // one's radius, seen alike from either end (a thin winding beside
        // a thick one would otherwise take hundreds of its turns into each
        // cluster: 26 s for 400 turns of AWG 30 beside AWG 24, 0.8 s with
        // one wire).
        if (std::hypot(dx, dr) > kClusterRadii * std::min(a.wire_r, b.wire_r)) return;
        const int64_t volts = j == i ? (image ? -1 : 1) : 0;
        near.push_back(
            {{std::llround(dx / own * 1e6), std::llround(dr / own * 1e6),
              std::llround(b.wire_r / own * 1e6), std::llround(b.cond_r / own * 1e6), volts},
             image ? -1 - j : j});
      });
    }
    if (near.size() < 2) continue;
    std::sort(near.begin(), near.end(),
              [](const member& p, const member& q) { return p.key < q.key; });
    key.clear();
    for (const member& p : near) key.push_back(p.key);
    auto it = solved.find(key);
    if (it == solved.end()) {
      // A cluster is a plane problem: turned or mirrored it has the same
      // charges.  Of a cluster's eight orientations that keep the winding's
      // square grid, the least by its sorted places is solved; the others
      // are read from it (a rectangular winding's corners, edges and
      // faces are solved once for all, a quarter to an eighth of the work
      // where no neighbourhood repeats).
      for (int turn = 0; turn < 8; ++turn) {
        ordered.clear();
        for (size_t k = 0; k < near.size(); ++k) {
          ordered.push_back({oriented(near[k].key, turn), k});
        }
        std::sort(ordered.begin(), ordered.end());
        if (turn > 0 &&
            !std::lexicographical_compare(
                ordered.begin(), ordered.end(), least_ordered.begin(), least_ordered.end(),
                [](const auto& p, const auto& q) { return p.first < q.first; })) {
          continue;
        }
        least_ordered = ordered;
      }
      // least[j] is near[least_ordered[j].second] turned.
      std::vector<key_t> least;
      for (const auto& p : least_ordered) least.push_back(p.first);
      auto canonical = solved.find(least);
      if (canonical == solved.end()) {
        std::vector<wire2d> w;
        for (const key_t& k : least) {
          w.push_back(
              {std::complex<double>(static_cast<double>(k[0]) * 1e-6,
                                    static_cast<double>(k[1]) * 1e-6),
               static_cast<double>(k[2]) * 1e-6, static_cast<double>(k[3]) * 1e-6,
               static_cast<double>(k[4]),
               harmonics_at(std::hypot(static_cast<double>(k[0]), static_cast<double>(k[1])) *
                            1e-6)});
        }
        // Near the plane, the potentials are the plane's (the turn's image
        // in the cluster at -1 V); elsewhere the cluster floats.
        const bool floating =
            std::none_of(least.begin(), least.end(), [](const key_t& k) { return k[4] < 0; });
        const VectorXd dq = cluster_charges(w, eps, true, floating, &work) -
                            cluster_charges(w, eps, false, floating, &work);
        canonical = solved.emplace(least, std::vector<double>(dq.begin(), dq.end())).first;
      }
      std::vector<double> mine(near.size());
      for (size_t j = 0; j < least.size(); ++j)
        mine[least_ordered[j].second] = canonical->second[j];
      it = solved.emplace(key, std::move(mine)).first;
    }
    // Line charge per metre to charge on the ring, 2 pi eps0 to farads.
    const double scale = kTwoPi * kEps0 * kTwoPi * a.r;
    const Eigen::Index s = a.conductor;
    double ground = 0;
    for (size_t k = 0; k < near.size(); ++k) {
      if (near[k].turn < 0) continue;
      const double dq = scale * it->second[k];
      ground += dq;
      if (near[k].turn == i) continue;
      // The coupling to the neighbour, half of it from this end.
      const Eigen::Index t = all[static_cast<size_t>(near[k].turn)].conductor;
      const double c = -0.5 * dq;
      (*C)(s, s) += c;
      (*C)(t, t) += c;
      (*C)(s, t) -= c;
      (*C)(t, s) -= c;
    }
    // What is left is the turn's coupling to the plane.
    (*C)(s, s) += ground;
  }
}

// The Maxwell capacitance matrix of the sections (charge on section s with
// section t at 1 V and the others at 0 V), or an empty matrix where the
// potential coefficients cannot be inverted.
MatrixXd section_capacitance(const std::vector<section>& secs, const std::vector<turn_all>& all,
                             double reach, double eps, double plane_x, cluster_cache* cache) {
  const int total = static_cast<int>(secs.size());
  const MatrixXd P = coaxial_sums(
      secs, all, reach, plane_x,
      [](double ra, double rb, double z) { return ring_potential(ra, rb, z); },
      [](const turn_all& a) { return a.p_self; });
  // Each section's charge is spread over its turns: the mean potential of
  // its turns per unit charge of the section.
  MatrixXd Pm = P;
  for (int s = 0; s < total; ++s) {
    for (int t = 0; t < total; ++t) {
      Pm(s, t) /= static_cast<double>(secs[static_cast<size_t>(s)].turns.size()) *
                  static_cast<double>(secs[static_cast<size_t>(t)].turns.size());
    }
  }
  Eigen::LLT<MatrixXd> p_llt(Pm);
  if (p_llt.info() != Eigen::Success) return MatrixXd();
  MatrixXd C = p_llt.solve(MatrixXd::Identity(total, total));
  add_multipoles(all, eps, plane_x, cache, &C);
  return C;
}

// Whether two turns' wires overlap (rings of charge that close have no
// capacitance to give): why a winding's capacitances could not be solved.
bool turns_overlap(const std::vector<turn_all>& all) {
  const double widest = widest_wire_r(all);
  if (!(widest > 0)) return false;
  const turn_grid grid(all, 2 * widest);
  for (int i = 0; i < static_cast<int>(all.size()); ++i) {
    const turn_all& a = all[static_cast<size_t>(i)];
    bool overlap = false;
    grid.near(a.r, a.x, [&](int j) {
      const turn_all& b = all[static_cast<size_t>(j)];
      overlap = overlap ||
                (j != i && std::hypot(a.r - b.r, a.x - b.x) < (a.wire_r + b.wire_r) * (1 - 1e-9));
    });
    if (overlap) return true;
  }
  return false;
}

}  // namespace

bool build_circuit(const winding_spec& spec, winding_modes* mp, circuit* out) {
  winding_modes& m = *mp;
  const int64_t n_turns = static_cast<int64_t>(spec.turns.size());
  m.turns = n_turns;
  m.f_ref_hz = spec.f_ref_hz;
  m.cond_r = spec.cond_r;
  if (n_turns < 2) {
    m.note = "no estimate: fewer than two turns";
    return false;
  }
  if (n_turns > kSelfResMaxTurns || static_cast<int64_t>(spec.floating.size()) > kSelfResMaxTurns) {
    m.note = "no estimate: a winding of more than 20000 turns is too big for the turn model";
    return false;
  }
  const double eps = spec.eps_enamel;
  std::vector<turn_all> all;
  for (const ring& t : spec.turns) all.push_back(turn_of(t, spec.wire_r, spec.cond_r, eps));
  for (const ring& t : spec.floating) {
    all.push_back(turn_of(t, spec.floating_wire_r, spec.floating_cond_r, eps));
  }
  for (const turn_all& t : all) m.turn_len_m = std::max(m.turn_len_m, kTwoPi * t.r);

  const int n = static_cast<int>(n_turns);
  const int nf = static_cast<int>(spec.floating.size());
  const int max_sec = std::max(spec.max_sections, 2);
  std::vector<section> secs;
  split(0, n, std::min(n, max_sec), 0, &secs, &all);
  const int S = static_cast<int>(secs.size());
  if (nf > 0) split(n, nf, std::min(nf, std::max(max_sec / 2, 1)), S, &secs, &all);
  const int total = static_cast<int>(secs.size());
  for (section& s : secs) bound(&s, all);
  m.sections = S;
  m.turns_per_section = static_cast<int64_t>(secs[0].turns.size());

  const double wire_max = std::max(spec.wire_r, spec.floating_wire_r);
  const double reach = 4 * wire_max;

  // Inductance of the driven sections (the open winding carries no current).
  std::vector<section> driven(secs.begin(), secs.begin() + S);
  const MatrixXd L = coaxial_sums(
      driven, all, reach, spec.plane_x,
      [](double ra, double rb, double z) { return loops_l_mut(ra, rb, z); },
      [](const turn_all& a) { return a.l_self; });

  // Capacitance of every section, driven and floating.
  const MatrixXd C = section_capacitance(secs, all, reach, eps, spec.plane_x, spec.clusters);
  if (C.size() == 0) {
    m.note = turns_overlap(all) ? "no estimate: turns overlap"
                                : "no estimate: the turns' capacitances could not be solved";
    return false;
  }

  // The open winding as one floating conductor without net charge.
  MatrixXd Cd = C.topLeftCorner(S, S);
  if (nf > 0) {
    const VectorXd cdf = C.topRightCorner(S, total - S).rowwise().sum();
    const double cff = C.bottomRightCorner(total - S, total - S).sum();
    Cd -= cdf * cdf.transpose() / cff;
  }

  // Nodes 0 .. S-1, potentials against node S.
  MatrixXd A = MatrixXd::Zero(S, S);
  MatrixXd B = MatrixXd::Zero(S, S);
  for (int s = 0; s < S; ++s) {
    A(s, s) = 0.5;
    B(s, s) = 1;
    if (s + 1 < S) {
      A(s, s + 1) = 0.5;
      B(s, s + 1) = -1;
    }
  }
  // Unless one terminal is held at the surroundings' potential, the winding
  // floats: its charges add up to zero.
  if (!spec.grounded_end) {
    const VectorXd c1 = Cd.rowwise().sum();
    Cd -= c1 * c1.transpose() / c1.sum();
  }
  out->Cn = A.transpose() * Cd * A;
  out->B = std::move(B);
  out->L = L;
  // Resistance of each section at f_ref, by its length.
  VectorXd R(S);
  double len_total = 0;
  for (int s = 0; s < S; ++s) {
    double len = 0;
    for (int i : secs[static_cast<size_t>(s)].turns) len += kTwoPi * all[static_cast<size_t>(i)].r;
    R(s) = len;
    len_total += len;
  }
  R *= spec.r_ref_ohm / len_total;
  out->R = std::move(R);
  return true;
}

namespace {

winding_modes solve_modes(const winding_spec& spec) {
  winding_modes m;
  circuit c;
  if (!build_circuit(spec, &m, &c)) return m;
  const MatrixXd& L = c.L;
  const MatrixXd& B = c.B;
  const MatrixXd& Cn = c.Cn;
  const VectorXd& R = c.R;
  const int S = static_cast<int>(B.rows());
  Eigen::LLT<MatrixXd> l_llt(L);
  if (l_llt.info() != Eigen::Success) {
    m.note = "no estimate: the turns' inductances could not be solved";
    return m;
  }
  const MatrixXd LinvB = l_llt.solve(B);
  const MatrixXd Gamma = B.transpose() * LinvB;
  // Cn psi = mu Gamma psi with psi^T Gamma psi = 1: Gamma is positive
  // definite, Cn only semi-definite when the winding floats.  A mode
  // resonates at w^2 = 1/mu; phi = psi / sqrt(mu) is normalized to Cn.
  Eigen::GeneralizedSelfAdjointEigenSolver<MatrixXd> es(Cn, Gamma);
  if (es.info() != Eigen::Success) {
    m.note = "no estimate: the winding's modes could not be solved";
    return m;
  }
  const VectorXd& mu = es.eigenvalues();
  const double mu_max = mu.maxCoeff();
  std::vector<int> keep;  // modes in rising frequency
  for (int k = S - 1; k >= 0; --k) {
    if (mu(k) > 1e-12 * mu_max) keep.push_back(k);
  }
  const int K = static_cast<int>(keep.size());
  VectorXd lam(K);
  MatrixXd phi(S, K);
  for (int q = 0; q < K; ++q) {
    const int k = keep[static_cast<size_t>(q)];
    lam(q) = 1 / mu(k);
    phi.col(q) = es.eigenvectors().col(k) / std::sqrt(mu(k));
  }
  const MatrixXd cur = LinvB * phi;  // branch currents of each mode

  m.w2.resize(static_cast<size_t>(K));
  m.weight.resize(static_cast<size_t>(K));
  m.damping.resize(static_cast<size_t>(K));
  double l_lf = 0, r_modes = 0;
  for (int k = 0; k < K; ++k) {
    const double a = phi(0, k) * phi(0, k);
    const double g = cur.col(k).cwiseAbs2().dot(R) / lam(k);
    m.w2[static_cast<size_t>(k)] = lam(k);
    m.weight[static_cast<size_t>(k)] = a;
    m.damping[static_cast<size_t>(k)] = g;
    l_lf += a / lam(k);
    r_modes += a * g / lam(k);
  }
  m.l_lf_h = l_lf;
  m.r_rest_ohm = spec.r_ref_ohm - r_modes;
  for (int k = 0; k < K; ++k) {
    if (m.weight[static_cast<size_t>(k)] / lam(k) >= 1e-4 * l_lf) {
      m.f_sr_hz = std::sqrt(lam(k)) / kTwoPi;
      break;
    }
  }
  if (!(m.f_sr_hz > 0)) {
    m.note = "no estimate: no resonance found";
    return m;
  }
  m.c_self_f = 1 / ((kTwoPi * m.f_sr_hz) * (kTwoPi * m.f_sr_hz) * l_lf);
  // A single large loop of the model resonates where its turn is about
  // 0.15 wavelengths, a real one near half a wavelength: past a tenth the
  // currents along a turn are no longer one.
  if (m.turn_len_m > kLight / m.f_sr_hz / 10) {
    m.note =
        "no estimate: a turn is longer than a tenth of a wavelength at the first resonance, where "
        "the turn model stops";
    return m;
  }
  m.solved = true;
  return m;
}

}  // namespace

// The matrices of a big winding may not fit where memory is short: that is
// a winding without an estimate, not a failed run.
winding_modes winding_solve(const winding_spec& spec) {
  try {
    return solve_modes(spec);
  } catch (const std::bad_alloc&) {
    winding_modes m;
    m.turns = static_cast<int64_t>(spec.turns.size());
    m.note = "no estimate: not enough memory for the turn model";
    return m;
  }
}

#endif

}  // namespace zorim
