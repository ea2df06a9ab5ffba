// The two-core runner; see zorim_calcs_runner.h.

#include "zorim_calcs_runner.h"

#include "zorim_calcs_kernels.h"  // the processor guard

namespace zorim::fast {

bool two_cores() {
  static const bool two = std::thread::hardware_concurrency() >= 2;
  return two;
}

// Waiting for the other thread: a short spin, then the core is offered to
// others.
void spin_wait(unsigned* count) {
  if (++*count < 2000) {
#ifdef ZORIM_X86_SIMD
    _mm_pause();
#endif
  } else {
    std::this_thread::yield();
  }
}

}  // namespace zorim::fast
