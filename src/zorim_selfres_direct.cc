// The impedance of a winding's turns solved directly at each frequency: the
// branch impedances R + j w L of the sections and the nodal capacitance in
// one complex system per point.  Slow against the modes (a dense LU per
// frequency) and kept apart from them, so that the program, which never
// calls it, does not carry it: it is the reference the modes are tested
// against.

#include <complex>

#include "zorim_calcs.h"
#include "zorim_selfres.h"
#include "zorim_selfres_circuit.h"

namespace zorim {

#ifndef ZORIM_HAVE_EIGEN

std::vector<z_point> winding_impedance_direct(const winding_spec&, std::span<const double>) {
  return {};
}

double c_self_with(const winding_spec&, std::span<const double>) { return 0; }

std::vector<double> turn_capacitance(const winding_spec&) { return {}; }

#else

std::vector<z_point> winding_impedance_direct(const winding_spec& spec,
                                              std::span<const double> f_hz) {
  winding_modes m;
  circuit c;
  std::vector<z_point> z;
  if (!build_circuit(spec, &m, &c)) return z;
  using Eigen::MatrixXcd;
  const std::complex<double> j(0, 1);
  const double s_ref = skin_factor(spec.cond_r, spec.f_ref_hz);
  for (double f : f_hz) {
    const double w = kTwoPi * f;
    const double s = skin_factor(spec.cond_r, f) / s_ref;
    MatrixXcd zb = j * w * c.L.cast<std::complex<double> >();
    zb.diagonal() += (s * c.R).cast<std::complex<double> >();
    const MatrixXcd yb = zb.partialPivLu().solve(c.B.cast<std::complex<double> >());
    const MatrixXcd yn = c.B.transpose().cast<std::complex<double> >() * yb +
                         j * w * c.Cn.cast<std::complex<double> >();
    Eigen::VectorXcd e = Eigen::VectorXcd::Zero(yn.rows());
    e(0) = 1;
    const std::complex<double> v = yn.partialPivLu().solve(e)(0);
    z.push_back({f, v.real(), v.imag()});
  }
  return z;
}

double c_self_with(const winding_spec& spec, std::span<const double> c_turns) {
  winding_modes m;
  circuit c;
  const Eigen::Index n = static_cast<Eigen::Index>(spec.turns.size());
  if (static_cast<Eigen::Index>(c_turns.size()) != n * n || !build_circuit(spec, &m, &c) ||
      c.B.rows() != n || !spec.grounded_end || !spec.floating.empty()) {
    return 0;
  }
  const Eigen::MatrixXd ct = Eigen::Map<const Eigen::MatrixXd>(c_turns.data(), n, n);
  // A turn's potential is the mean of its two nodes, as in the model.
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(n, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    a(i, i) = 0.5;
    if (i + 1 < n) a(i, i + 1) = 0.5;
  }
  const Eigen::MatrixXd cn = a.transpose() * 0.5 * (ct + ct.transpose()) * a;
  const Eigen::MatrixXd gamma = c.B.transpose() * c.L.llt().solve(c.B);
  Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> es(cn, gamma);
  if (es.info() != Eigen::Success) return 0;
  const double w2 = 1 / es.eigenvalues().maxCoeff();
  return 1 / (w2 * c.L.sum());
}

std::vector<double> turn_capacitance(const winding_spec& spec) {
  // The circuit's nodal capacitance is A^T C A, A taking each turn's
  // potential as the mean of its two nodes (the last turn's end held):
  // A is invertible, so C follows from it.
  const Eigen::Index n = static_cast<Eigen::Index>(spec.turns.size());
  if (n < 2 || n > 2000 || !spec.floating.empty()) return {};
  winding_spec one = spec;
  one.grounded_end = true;
  one.max_sections = static_cast<int>(n);
  winding_modes m;
  circuit c;
  if (!build_circuit(one, &m, &c) || c.Cn.rows() != n) return {};
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(n, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    a(i, i) = 0.5;
    if (i + 1 < n) a(i, i + 1) = 0.5;
  }
  const Eigen::MatrixXd a_inv =
      a.triangularView<Eigen::Upper>().solve(Eigen::MatrixXd::Identity(n, n));
  const Eigen::MatrixXd ct = a_inv.transpose() * c.Cn * a_inv;
  std::vector<double> out(static_cast<size_t>(n * n));
  for (Eigen::Index i = 0; i < n; ++i) {
    for (Eigen::Index j = 0; j < n; ++j) out[static_cast<size_t>(i * n + j)] = ct(i, j);
  }
  return out;
}

#endif

}  // namespace zorim
