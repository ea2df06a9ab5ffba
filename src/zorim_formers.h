// Schedule 40 PVC pipe sizes, usable as coil formers.
#pragma once

#include <array>
#include <string>

namespace zorim {

struct pvc_t {
  double sz;  // nominal size, inches
  double od;  // outside diameter, inches
  double id;  // inside diameter, inches
};

extern const std::array<pvc_t, 16> pvc_params;

// The table with a header, in millimetres or, with `inches`, in inches.
std::string pvc_table(bool inches);

}  // namespace zorim
