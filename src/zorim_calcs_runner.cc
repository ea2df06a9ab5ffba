// The two-core runner; see zorim_calcs_runner.h.

#include "zorim_calcs_runner.h"

#include <sched.h>

#include <exception>

#include "zorim_calcs_kernels.h"  // the processor guard

namespace zorim::fast {

// The processors this process may run on (its CPU set, as taskset or a
// container's limit gives it), not the machine's: on one of them a helper
// thread only takes turns with the calling one.
bool two_cores() {
  static const bool two = [] {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) >= 2;
#endif
    return std::thread::hardware_concurrency() >= 2;
  }();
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

namespace {
// The flag of the innermost cancel_scope on this thread.  Initial-exec TLS
// (see CMakeLists.txt): a thread of a Python process may run us in a module
// loaded late, and must not need memory for its thread data then.
thread_local const std::atomic<bool>* g_cancel = nullptr;
}  // namespace

cancel_scope::cancel_scope(const std::atomic<bool>* flag) : prev_(g_cancel) { g_cancel = flag; }
cancel_scope::~cancel_scope() { g_cancel = prev_; }

void prepare_helper_thread() noexcept {
  // std::uncaught_exceptions() reads the runtime's per-thread exception
  // data, which makes it exist.
  static_cast<void>(std::uncaught_exceptions());
}

const std::atomic<bool>* cancel_flag() { return g_cancel; }

bool cancel_requested() { return g_cancel != nullptr && g_cancel->load(std::memory_order_relaxed); }

void check_cancel() {
  if (cancel_requested()) throw run_cancelled{};
}

}  // namespace zorim::fast
