// Prints the bits of exp, log and pow, and of sin, cos, atan, hypot and
// log1p, which the field solver and the turn model call, for a million
// seeded random arguments,
// one line each, so that the C library of the native build and that of the
// WebAssembly module can be compared call by call:
//
//   g++ -O2 -ffp-contract=off web/tests/libm_compare.cc -o /tmp/libm_native
//   em++ -O2 -ffp-contract=off -sSINGLE_FILE web/tests/libm_compare.cc -o /tmp/libm_wasm.js
//   /tmp/libm_native > /tmp/native.txt; node /tmp/libm_wasm.js > /tmp/wasm.txt
//   GLIBC_TUNABLES=glibc.cpu.hwcaps=-FMA,-AVX2 /tmp/libm_native > /tmp/plain.txt
//
// and count the differing columns (e.g. with paste and awk).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

namespace {
unsigned long long bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
}  // namespace

int main() {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> ux(-20, 20), up(0.001, 100), uy(-3, 3);
  for (int i = 0; i < 1000000; ++i) {
    // volatile: every call is made at run time, none folded by the compiler
    volatile double x = ux(rng), p = up(rng), y = uy(rng);
    std::printf("%016llx %016llx %016llx %016llx %016llx %016llx %016llx %016llx\n",
                bits(std::exp(x)), bits(std::log(p)), bits(std::pow(p, y)), bits(std::sin(x)),
                bits(std::cos(x)), bits(std::atan(y)), bits(std::hypot(x, p)), bits(std::log1p(p)));
  }
}
