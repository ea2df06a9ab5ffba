// The circuit of a winding's turns, for the turn model (zorim_selfres.cc)
// and its reference, the direct solve (zorim_selfres_direct.cc).  Only
// where Eigen is available.
#pragma once

#ifdef ZORIM_HAVE_EIGEN

#include <Eigen/Dense>

#include "zorim_selfres.h"

namespace zorim {

// The winding's circuit: inductance L, nodal capacitance Cn (node S, the
// last turn's end, is the reference), incidence B and resistance R (at
// f_ref) of its sections.
struct circuit {
  Eigen::MatrixXd L, Cn, B;
  Eigen::VectorXd R;
};

// False, with the reason in m->note, where there is no circuit; m also
// gets the turns, the sections and the longest turn.
bool build_circuit(const winding_spec& spec, winding_modes* m, circuit* out);

}  // namespace zorim

#endif
