// Included ahead of every source of the WebAssembly build (cmake/web.cmake).
// emscripten 3.1.6's libc++ has no std::atomic_ref, which the fast model
// uses for its shared term table.  That build has no threads, so the plain
// load and store of the compiler's atomic builtins are all it needs.  Only
// the members the model uses are given.
#pragma once

#include <atomic>
#include <version>

#if !defined(__cpp_lib_atomic_ref)
namespace std {
template <class T>
struct atomic_ref {
  explicit atomic_ref(T& obj) : p_(&obj) {}
  T load(memory_order = memory_order_seq_cst) const {
    return __atomic_load_n(p_, __ATOMIC_SEQ_CST);
  }
  void store(T v, memory_order = memory_order_seq_cst) const {
    __atomic_store_n(p_, v, __ATOMIC_SEQ_CST);
  }

 private:
  T* p_;
};
}  // namespace std
#endif
