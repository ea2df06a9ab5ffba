#include "zorim_wire.h"

#include <algorithm>
#include <cmath>

#include "zorim_calcs.h"
#include "zorim_out.h"

namespace zorim {
namespace {

// 0.4879 * pi * mu0: the skin depth equals the copper radius at
// rho / (K * r * r).
constexpr double kSkinK = 1.9261519949165993e-6;

struct insulation {
  double slope, a, b, c;
};
constexpr insulation kBuild1{0.0045, 0.072, -0.113, 0.059};
constexpr insulation kBuild2{0.009, 0.131, -0.218, 0.1253};

}  // namespace

// Gauge 36 is 0.127 mm and every 39 gauges the diameter grows 92 times.
double awg_to_wcd(double awg) { return std::pow(92.0, (36 - awg) / 39) * 0.127; }

double wcd_to_awg(double wcd_mm) { return 36 - (39 * std::log(wcd_mm / 0.127)) / std::log(92.0); }

// The insulation thickness per side is a cubic fit up to 0.5 mm of copper,
// continued linearly above it.
double build_dia(double wcd_mm, int64_t build) {
  if (build == 0) return wcd_mm;
  insulation k;
  if (build == 1) {
    k = kBuild1;
  } else if (build == 2) {
    k = kBuild2;
  } else {
    error_exit("Build out of range [1:2]");
  }
  const double dia_lim = 0.5;
  double dia = std::min(wcd_mm, dia_lim);
  double linear = k.slope * std::max(0.0, wcd_mm - dia_lim);
  double poly = ((k.c * dia + k.b) * dia + k.a) * dia;
  return (linear + poly) * 2 + wcd_mm;
}

double dcr_per_m(double wcr_m) {
  double area = kPi * wcr_m * wcr_m;
  return kRhoCu / area;
}

double kg_per_m(double wcr_m) {
  double area = kPi * wcr_m * wcr_m;
  return CU_DENSITY * area;
}

double skin_freq(double wcr_m) { return kRhoCu / (kSkinK * wcr_m * wcr_m); }

}  // namespace zorim
