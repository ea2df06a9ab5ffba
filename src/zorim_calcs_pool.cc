// The run's pool of buffers for the fast sums; see zorim_calcs_pool.h.

#include "zorim_calcs_pool.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace zorim::fast {

namespace {

constexpr std::align_val_t kAlign{64};
// Free buffers kept for later leases: enough for the tables and buffers of
// one sum, and no more than a table and a half of the largest size.
constexpr size_t kKeep = 6;
constexpr size_t kKeepBytes = size_t{96} << 20;

struct block {
  void* data;
  size_t size;
};

// Leases that may still succeed; negative: all of them.
std::atomic<int64_t> leases_left{-1};

std::mutex& pool_mutex() {
  static std::mutex m;
  return m;
}

// Never destroyed: the buffers are the process's until it ends or
// pool_trim() gives them back.
std::vector<block>& free_blocks() {
  static auto* blocks = new std::vector<block>();
  return *blocks;
}

}  // namespace

void check_lease() {
  int64_t left = leases_left.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (left == 0) throw std::bad_alloc();
    if (leases_left.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return;
  }
}

pool_lease::pool_lease(size_t bytes) {
  check_lease();
  bytes = std::max<size_t>(bytes, 64);
  {
    std::lock_guard<std::mutex> lock(pool_mutex());
    std::vector<block>& blocks = free_blocks();
    // The smallest free buffer that is large enough.
    auto best = blocks.end();
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
      if (it->size >= bytes && (best == blocks.end() || it->size < best->size)) best = it;
    }
    if (best != blocks.end()) {
      data_ = best->data;
      size_ = best->size;
      blocks.erase(best);
      return;
    }
  }
  data_ = ::operator new(bytes, kAlign);
  size_ = bytes;
}

pool_lease::~pool_lease() {
  if (data_ == nullptr) return;
  std::lock_guard<std::mutex> lock(pool_mutex());
  std::vector<block>& blocks = free_blocks();
  try {
    blocks.push_back({data_, size_});
  } catch (const std::bad_alloc&) {
    ::operator delete(data_, kAlign);
    return;
  }
  // Give back the smallest: the large ones are the dear ones to fault in.
  auto kept = [&] {
    size_t bytes = 0;
    for (const block& b : blocks) bytes += b.size;
    return bytes;
  };
  while (blocks.size() > kKeep || (blocks.size() > 1 && kept() > kKeepBytes)) {
    auto smallest =
        std::min_element(blocks.begin(), blocks.end(),
                         [](const block& a, const block& b) { return a.size < b.size; });
    ::operator delete(smallest->data, kAlign);
    blocks.erase(smallest);
  }
}

void pool_trim() {
  std::lock_guard<std::mutex> lock(pool_mutex());
  std::vector<block>& blocks = free_blocks();
  for (const block& b : blocks) ::operator delete(b.data, kAlign);
  std::vector<block>().swap(blocks);
}

pool_lease::pool_lease(pool_lease&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

pool_lease& pool_lease::operator=(pool_lease&& other) noexcept {
  if (this != &other) {
    pool_lease old(std::move(*this));
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void fail_leases_for_test(int64_t after) {
  leases_left.store(after < 0 ? -1 : after, std::memory_order_relaxed);
}

}  // namespace zorim::fast
