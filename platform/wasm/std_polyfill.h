// The two C++20 library pieces the system's emscripten lacks (its C++ library predates
// them): std::bit_cast and std::atomic_ref, both from what the compiler offers. The
// WebAssembly build includes this ahead of every file; a library that has them keeps
// its own.
#pragma once
#include <atomic>
#include <bit>
#include <type_traits>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

#if !defined(__cpp_lib_atomic_ref)
// The operations the library uses, on an object of a size the processor handles at once.
template <class T>
  requires(is_trivially_copyable_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8))
class atomic_ref {
 public:
  explicit atomic_ref(T& object) noexcept : object_(&object) {}
  atomic_ref(const atomic_ref&) noexcept = default;
  atomic_ref& operator=(const atomic_ref&) = delete;

  T load(memory_order order = memory_order_seq_cst) const noexcept {
    return __atomic_load_n(object_, Order(order));
  }
  void store(T value, memory_order order = memory_order_seq_cst) const noexcept {
    __atomic_store_n(object_, value, Order(order));
  }
  T exchange(T value, memory_order order = memory_order_seq_cst) const noexcept {
    return __atomic_exchange_n(object_, value, Order(order));
  }
  T fetch_add(T value, memory_order order = memory_order_seq_cst) const noexcept
    requires is_integral_v<T>
  {
    return __atomic_fetch_add(object_, value, Order(order));
  }
  T fetch_sub(T value, memory_order order = memory_order_seq_cst) const noexcept
    requires is_integral_v<T>
  {
    return __atomic_fetch_sub(object_, value, Order(order));
  }
  bool compare_exchange_strong(T& expected, T desired, memory_order order = memory_order_seq_cst) const noexcept {
    return __atomic_compare_exchange_n(object_, &expected, desired, false, Order(order), FailureOrder(order));
  }

 private:
  static constexpr int Order(memory_order order) noexcept {
    switch (order) {
      case memory_order_relaxed: return __ATOMIC_RELAXED;
      case memory_order_consume: return __ATOMIC_CONSUME;
      case memory_order_acquire: return __ATOMIC_ACQUIRE;
      case memory_order_release: return __ATOMIC_RELEASE;
      case memory_order_acq_rel: return __ATOMIC_ACQ_REL;
      default: return __ATOMIC_SEQ_CST;
    }
  }
  // A failed exchange only reads: no release part.
  static constexpr int FailureOrder(memory_order order) noexcept {
    switch (order) {
      case memory_order_release: return __ATOMIC_RELAXED;
      case memory_order_acq_rel: return __ATOMIC_ACQUIRE;
      default: return Order(order);
    }
  }
  T* object_;
};
#endif

}  // namespace std
