// Copper magnet wire: gauge, copper and outside diameters, resistance, mass
// and skin frequency.
#pragma once

#include <cstdint>

namespace zorim {

inline constexpr double CU_DENSITY = 8960;  // kg per cubic metre

double awg_to_wcd(double awg);
double wcd_to_awg(double wcd_mm);
// Outside diameter over `build` coats (0, 1 or 2); another build ends the
// run with "Build out of range [1:2]".
double build_dia(double wcd_mm, int64_t build);
double dcr_per_m(double wcr_m);
double kg_per_m(double wcr_m);
double skin_freq(double wcr_m);

}  // namespace zorim
