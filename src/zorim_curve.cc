#include "zorim_curve.h"

#include <algorithm>

#include "zorim_calcs.h"
#include "zorim_calcs_runner.h"

namespace zorim {

std::vector<double> donut_l_by_turns(double loop_r, double wire_r, double cond_r, int64_t ow,
                                     int64_t n) {
  std::vector<double> l;
  if (n <= 0) return l;
  l.reserve(static_cast<size_t>(n));
  const int64_t per = ow > 0 && ow < n ? ow : n;
  const int64_t layers = (n - 1) / per + 1;
  const double od = wire_r + wire_r;
  // prefix[d]: the mutual inductances between a turn of one layer and the
  // turns of another at axial distances 0..d wire diameters (within a
  // layer, the turn itself left out).
  std::vector<double> prefix(static_cast<size_t>(per));
  // row[p]: the mutual inductances of the current layer's turn p with every
  // turn wound before it.
  std::vector<double> row(static_cast<size_t>(per));
  double total = 0;
  for (int64_t a = 0; a < layers; ++a) {
    const double ra = loop_r + static_cast<double>(a) * od;
    const int64_t in_layer = std::min(per, n - a * per);
    std::fill(row.begin(), row.end(), 0.0);
    for (int64_t b = 0; b <= a; ++b) {
      fast::check_cancel();
      const double rb = loop_r + static_cast<double>(b) * od;
      // An earlier layer is whole: its turns at every place; the current
      // one holds the turns before p.
      const int64_t reach = b < a ? per : in_layer;
      double sum = 0;
      for (int64_t d = 0; d < reach; ++d) {
        if (b < a || d > 0) sum += loops_l_mut(ra, rb, static_cast<double>(d) * od);
        prefix[static_cast<size_t>(d)] = sum;
      }
      for (int64_t p = 0; p < in_layer; ++p) {
        const auto at = [&](int64_t d) { return prefix[static_cast<size_t>(d)]; };
        row[static_cast<size_t>(p)] += b < a ? at(p) + at(per - 1 - p) - at(0) : at(p);
      }
    }
    const double self = loop_l_self(ra, cond_r);
    for (int64_t p = 0; p < in_layer; ++p) {
      total += self + 2 * row[static_cast<size_t>(p)];
      l.push_back(total);
    }
  }
  return l;
}

}  // namespace zorim
