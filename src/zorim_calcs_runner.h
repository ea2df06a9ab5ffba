// The two-core runner of the fast sums.  An exact sum is one chain of
// dependent additions and must stay on one thread in its order; what can be
// shared is producing the terms.  The calling thread adds finished blocks of
// terms strictly in order while it and one helper thread produce the blocks
// ahead of it.  When no second core or no thread can be had, the calling
// thread does everything in the same order, with the same results.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "zorim_calcs_pool.h"

namespace zorim::fast {

// Up to two threads share the work: the calling one (0) and a helper (1).
constexpr int kThreads = 2;

// Whether a second core is there to share the work.
bool two_cores();

// A caller that runs the sums for someone who may give up on them (a
// Python user's Ctrl-C, a sweep that is cancelled) hands them a flag for
// the time of a scope; the sums look at it between blocks of terms and
// throw run_cancelled once it is set.  Without a scope nothing is checked.
struct run_cancelled {};
class cancel_scope {
 public:
  explicit cancel_scope(const std::atomic<bool>* flag);
  ~cancel_scope();
  cancel_scope(const cancel_scope&) = delete;
  cancel_scope& operator=(const cancel_scope&) = delete;

 private:
  const std::atomic<bool>* prev_;
};
bool cancel_requested();
// The flag of this thread's innermost scope (nullptr without one).
const std::atomic<bool>* cancel_flag();
// Throws run_cancelled when the flag of this thread's scope is set.
void check_cancel();

// The first thing every helper thread does.  A throw needs the C++
// runtime's per-thread exception data, which a module loaded late (the
// Python module) gets only when the thread first asks for it; a helper that
// first asks while throwing bad_alloc, when the address space is spent,
// cannot have it and the process aborts.  Asked at the start, it is had
// while memory is still there, and the helper's failures can then be
// handed back to the caller as any other.
void prepare_helper_thread() noexcept;

// Runs work(0) on the calling thread and work(1) on a helper, when there
// are two cores and the work is worth a thread; else work(0), then work(1).
template <class Work>
void on_both_cores(bool worth_it, Work work) {
  if (!worth_it || !two_cores()) {
    work(0);
    work(1);
    return;
  }
  // The helper looks at the caller's cancel flag too; whatever either half
  // throws (a cancelled run) leaves only after both threads are done.
  const std::atomic<bool>* flag = cancel_flag();
  std::exception_ptr helper_error;
  std::thread helper;
  try {
    helper = std::thread([&] {
      prepare_helper_thread();
      const cancel_scope scope(flag);
      try {
        work(1);
      } catch (...) {
        helper_error = std::current_exception();
      }
    });
  } catch (const std::exception&) {
    // No thread to be had: the calling thread does both halves.
    work(0);
    work(1);
    return;
  }
  try {
    work(0);
  } catch (...) {
    helper.join();
    throw;
  }
  helper.join();
  if (helper_error) std::rethrow_exception(helper_error);
}
// Below this many terms a pass runs on the calling thread alone.
constexpr size_t kThreadedTerms = size_t{1} << 17;
// Terms per block handed between the threads.
constexpr size_t kBlockTerms = size_t{1} << 13;
// Blocks in flight.
constexpr size_t kSlots = 16;

// Waiting for the other thread: a short spin, then the core is offered to
// others.
void spin_wait(unsigned* count);

// Runs blocks 0 .. n_blocks - 1 of `width` doubles each: `produce(b, buf,
// tid)` fills block b on either thread, at most kSlots blocks ahead of the
// calling thread, and `consume(b, buf)` uses the blocks strictly in order
// on the calling thread.  With `threaded` false, or without a second core
// or thread, the calling thread produces and consumes each block in turn.
// The buffers are leased before the first block: a failed lease throws
// before anything is consumed.
template <class Produce, class Consume>
void run_blocks(size_t n_blocks, size_t width, bool threaded, Produce produce, Consume consume) {
  if (!threaded || !two_cores() || n_blocks < 2) {
    pool_lease buf(width * sizeof(double));
    for (size_t b = 0; b < n_blocks; ++b) {
      produce(b, buf.as<double>(), 0);
      consume(b, buf.as<double>());
      check_cancel();
    }
    return;
  }

  pool_lease slot_lease(kSlots * width * sizeof(double));
  double* const slots = slot_lease.as<double>();
  std::atomic<size_t> claimed{0};
  std::atomic<size_t> consumed{0};
  std::array<std::atomic<size_t>, kSlots> ready{};  // block + 1 now in the slot
  auto try_claim = [&](size_t limit) -> std::optional<size_t> {
    size_t b = claimed.load(std::memory_order_relaxed);
    while (b < limit) {
      if (claimed.compare_exchange_weak(b, b + 1, std::memory_order_relaxed)) return b;
    }
    return std::nullopt;
  };
  auto make = [&](size_t b, int tid) {
    produce(b, slots + (b % kSlots) * width, tid);
    ready[b % kSlots].store(b + 1, std::memory_order_release);
  };

  std::thread helper;
  // What the helper threw (a block that could not be made): no block is
  // claimed any more, and the calling thread, which may be waiting for
  // that block, stops and throws it once the helper has left.
  std::exception_ptr helper_error;
  std::atomic<bool> helper_failed{false};
  auto help = [&] {
    prepare_helper_thread();
    unsigned idle = 0;
    try {
      for (;;) {
        size_t limit = std::min(n_blocks, consumed.load(std::memory_order_acquire) + kSlots);
        if (std::optional<size_t> b = try_claim(limit)) {
          make(*b, 1);
          idle = 0;
        } else if (claimed.load(std::memory_order_relaxed) >= n_blocks) {
          return;
        } else {
          spin_wait(&idle);
        }
      }
    } catch (...) {
      helper_error = std::current_exception();
      claimed.store(n_blocks, std::memory_order_relaxed);
      helper_failed.store(true, std::memory_order_release);
    }
  };
  try {
    helper = std::thread(help);
  } catch (const std::exception&) {
    // No thread to be had: the calling thread produces every block itself.
  }
  unsigned idle = 0;
  bool cancelled = false;
  // Whatever the calling thread throws while the helper works (a mark that
  // finds the run cancelled) leaves only after the helper has stopped.
  try {
    for (size_t c = 0; c < n_blocks;) {
      if (helper_failed.load(std::memory_order_acquire)) break;
      if (ready[c % kSlots].load(std::memory_order_acquire) == c + 1) {
        consume(c, slots + (c % kSlots) * width);
        ++c;
        consumed.store(c, std::memory_order_release);
        idle = 0;
        if (cancel_requested()) {
          // No block is claimed any more; the helper finishes the one it is
          // making, if any, and leaves.
          claimed.store(n_blocks, std::memory_order_relaxed);
          cancelled = true;
          break;
        }
      } else if (std::optional<size_t> b = try_claim(std::min(n_blocks, c + kSlots))) {
        make(*b, 0);
        idle = 0;
      } else {
        spin_wait(&idle);
      }
    }
  } catch (...) {
    claimed.store(n_blocks, std::memory_order_relaxed);
    if (helper.joinable()) helper.join();
    throw;
  }
  if (helper.joinable()) helper.join();
  if (helper_error) std::rethrow_exception(helper_error);
  if (cancelled) throw run_cancelled{};
}

// Runs rows 0 .. n_rows - 1: `fill(i, out, tid)` writes the terms of row i
// (row_len(i) of them) and `take(i, terms)` adds them, strictly in row
// order and on the calling thread.  Rows are grouped into blocks of about
// kBlockTerms terms, handed out by run_blocks.
template <class Len, class Fill, class Take>
void run_rows(int64_t n_rows, Len row_len, Fill fill, Take take) {
  std::vector<int64_t> starts;  // first row of each block, then n_rows
  size_t total = 0;
  size_t widest = 0;
  size_t in_block = 0;
  for (int64_t i = 0; i < n_rows; ++i) {
    if (in_block == 0) starts.push_back(i);
    size_t len = row_len(i);
    in_block += len;
    total += len;
    if (in_block >= kBlockTerms) {
      widest = std::max(widest, in_block);
      in_block = 0;
    }
  }
  widest = std::max(widest, in_block);
  starts.push_back(n_rows);

  run_blocks(
      starts.size() - 1, widest, total >= kThreadedTerms,
      [&](size_t b, double* buf, int tid) {
        for (int64_t i = starts[b]; i < starts[b + 1]; ++i) {
          fill(i, buf, tid);
          buf += row_len(i);
        }
      },
      [&](size_t b, const double* buf) {
        for (int64_t i = starts[b]; i < starts[b + 1]; ++i) {
          take(i, buf);
          buf += row_len(i);
        }
      });
}

}  // namespace zorim::fast
