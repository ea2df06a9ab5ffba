// The memory of the fast sums, kept for the whole run.
//
// A fresh page costs the first thread that touches it a fault, and on
// virtual machines whose memory the host backs on first touch a fault
// costs as much as hundreds of pair terms.  A command runs several sums
// over the same winding (the trials of the turn solver, the inductance,
// the proximity factor, the clearance), each needing tables and buffers of
// about the same size; the buffers are therefore leased from one pool and
// given back to it, so that a run pays for its fresh pages once and not
// once per sum.  The pool keeps a few free buffers only, so its memory is
// bounded by what the largest sums lease at once.
//
// Every lease may fail with std::bad_alloc; the sums are written so that
// they lease everything before their first progress mark and fall back to
// an evaluation without per-turn memory when a lease fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorim::fast {

class pool_lease {
 public:
  pool_lease() = default;
  // At least `bytes` bytes, aligned to a cache line; contents unspecified.
  explicit pool_lease(size_t bytes);
  ~pool_lease();
  pool_lease(pool_lease&& other) noexcept;
  pool_lease& operator=(pool_lease&& other) noexcept;
  pool_lease(const pool_lease&) = delete;
  pool_lease& operator=(const pool_lease&) = delete;

  template <class T>
  T* as() const {
    return static_cast<T*>(data_);
  }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

// Gives every kept free buffer back to the system.  Called once the sums of
// a run are done, so that what comes after them (the report, the model
// text) has the memory the pool was holding on to.  Leases still out are
// not touched, and later leases simply allocate afresh.
void pool_trim();

// Throws std::bad_alloc when a lease would fail now: called before the
// per-turn arrays of a sum are allocated, which are plain vectors but must
// fail as leases do.
void check_lease();

// A per-turn array of n values, allocated after check_lease().
template <class T>
std::vector<T> turn_array(size_t n) {
  check_lease();
  return std::vector<T>(n);
}

// For the tests: after `after` more leases (and turn arrays) succeed, every
// one fails with std::bad_alloc, as when a winding is too large for the
// memory of the machine; a negative `after` lets them all succeed again.
void fail_leases_for_test(int64_t after);

}  // namespace zorim::fast
